// The program's exit code after a window-less export ("--console" with "--export_pano" or
// "--export_plane"): 0 only for a complete file; every other end is non-zero, says why in one
// error line and leaves no output file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/shell/OrvexProcess.h"
#include "tests/support/TestSupport.h"

using orvex::test::OrvexProcess;

namespace {

struct FailedExport {
    const char* name;
    std::vector<std::string> args;  // "<out>" is filled in
};

}  // namespace

TEST(ConsoleExport, ExportsThatCannotRunEndNonZeroWithOneErrorLine) {
    const std::filesystem::path dir = orvex::test::tempDir();
    const FailedExport cases[] = {
        {"missing input",
         {"--console", "--export_pano", "-i", (dir / "nothing-here").string(), "-o", "<out>"}},
        {"no input", {"--console", "--export_plane", "-o", "<out>"}},
    };
    for (const FailedExport& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path out = dir / (std::string(c.name) + ".mp4");
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            args.push_back(a == "<out>" ? out.string() : a);
        }
        OrvexProcess orvex(args, {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"}, "console-export");
        const int code = orvex.wait(30);
        const std::string log = orvex.output();
        EXPECT_EQ(code, 1) << log;
        EXPECT_EQ(orvex::test::linesStartingWith(log, "console export"), 1u) << log;
        EXPECT_FALSE(std::filesystem::exists(out)) << log;
    }
}
