// The SVG files under assets/images/ and assets/hud/ are the output of tools/iconsvg/make_icons.py;
// a change made to one side only would ship images that the next regeneration silently undoes.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

TEST(ImageSources, CommittedSvgFilesMatchTheirGenerator) {
    auto result =
        orvex::test::run("python3 '" + orvex::test::sourcePath("tools/iconsvg/make_icons.py").string() +
                         "' --check --out '" + orvex::test::sourcePath("assets").string() + "'");
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
