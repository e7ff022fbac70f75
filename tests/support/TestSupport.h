#pragma once
// Helpers every test may use: the private folders the test runner sets up, paths into the
// source and build trees, running a command line, and writing an image to look at.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvex::test {

// The test's private temporary folder (ORVEX_TEST_TMP, else a fresh folder under /tmp).
std::filesystem::path tempDir();
// A path below the repository root.
std::filesystem::path sourcePath(const std::string& relative);
// A path below the build root (tools land in "tools/").
std::filesystem::path binaryPath(const std::string& relative);

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// The message of the std::runtime_error that fn throws; empty when it throws none.
std::string runtimeErrorOf(const std::function<void()>& fn);

struct RunResult {
    int exitCode = -1;   // the program's exit status, or -1 when it did not exit normally
    std::string output;  // standard output and standard error together
};
// Runs a shell command line and collects what it printed.
RunResult run(const std::string& commandLine);

// Writes tightly packed 8-bit RGBA rows (top row first) as a PNG file.
bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba);
bool writePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);

// Names in the folder of `path` other than its own that begin with its name: temporaries left
// beside a file that was replaced.
std::vector<std::string> temporariesBeside(const std::filesystem::path& path);

}  // namespace orvex::test
