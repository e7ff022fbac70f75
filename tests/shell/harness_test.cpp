// The test runner's promises: a private per-user folder and a fixed environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

TEST(Harness, RunsWithPrivateFolders) {
    const std::string home = std::getenv("HOME");
    const std::string data = std::getenv("XDG_DATA_HOME");
    EXPECT_NE(home.find("orvex-test."), std::string::npos);
    EXPECT_NE(data.find("orvex-test."), std::string::npos);
    EXPECT_EQ(std::string(std::getenv("SDL_AUDIODRIVER")), "dummy");
    EXPECT_EQ(orvex::test::tempDir(), std::filesystem::current_path());
}

TEST(Harness, RunCollectsOutputAndExitCode) {
    const auto result = orvex::test::run("echo hello; exit 3");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "hello\n");
}
