// The test runner's promises: a private per-user folder and a fixed environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

// Checks the environment the tests inherit, then that a shell command's output and exit status
// both come back.
TEST(Harness, RunsWithPrivateFolders) {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset name gives null, which std::string must not be built from; empty text fails the
        // checks below instead.
        return std::string(value ? value : "");
    };
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        EXPECT_NE(variable(name).find("orvex-test."), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::is_directory(variable(name))) << name;
    }
    EXPECT_EQ(variable("SDL_AUDIODRIVER"), "dummy");
    EXPECT_EQ(variable("LANG"), "C.UTF-8");
    EXPECT_EQ(variable("MESA_SHADER_CACHE_DISABLE"), "true");
    // Paths compare by spelling, so a symlinked route to the same folder would fail.
    EXPECT_EQ(orvex::test::tempDir(), std::filesystem::current_path());
}

TEST(Harness, RunCollectsOutputAndExitCode) {
    const auto result = orvex::test::run("echo hello; exit 3");
    EXPECT_EQ(result.exitCode, 3);
    // The newline that echo adds is kept.
    EXPECT_EQ(result.output, "hello\n");
}
