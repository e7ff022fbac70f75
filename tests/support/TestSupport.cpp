/*
 * Gives tests their folders, file reading, command running and PNG output. Most failures come back
 * as values, such as an empty string, false or an exit code of -1, so callers have to check them.
 */
#include "tests/support/TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace orvex::test {

std::filesystem::path tempDir() {
    if (const char* dir = std::getenv("ORVEX_TEST_TMP"); dir && *dir) return dir;
    // Made once per process, so repeated calls share one folder; if mkdtemp fails, /tmp itself is
    // used.
    static std::filesystem::path fallback = [] {
        char pattern[] = "/tmp/orvex-test.XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::filesystem::path(made ? made : "/tmp");
    }();
    return fallback;
}

std::filesystem::path sourcePath(const std::string& relative) {
    const char* root = std::getenv("ORVEX_SOURCE_DIR");
    // A non-empty environment variable wins over the root compiled in under the same name. An
    // absolute argument replaces the root entirely.
    return std::filesystem::path(root && *root ? root : ORVEX_SOURCE_DIR) / relative;
}

std::filesystem::path binaryPath(const std::string& relative) {
    const char* root = std::getenv("ORVEX_BINARY_DIR");
    return std::filesystem::path(root && *root ? root : ORVEX_BINARY_DIR) / relative;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string runtimeErrorOf(const std::function<void()>& fn) {
    try {
        // Exceptions of other types pass through to the caller.
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

RunResult run(const std::string& commandLine) {
    RunResult result;
    // The redirection binds to the last command of the line, so in a list such as "a; b" the
    // errors of a are not captured.
    const std::string full = commandLine + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell ended by a signal yields -1, as does a failed popen; a command the shell cannot find
    // yields 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba) {
    // Wraps the caller's pixels without copying; cvtColor only reads them, which makes the
    // const_cast acceptable.
    cv::Mat image(height, width, CV_8UC4, const_cast<uint8_t*>(rgba));
    cv::Mat bgra;
    cv::cvtColor(image, bgra, cv::COLOR_RGBA2BGRA);
    return cv::imwrite(path.string(), bgra);
}

bool writePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (rgba.size() < size_t(width) * size_t(height) * 4) return false;
    return writePng(path, width, height, rgba.data());
}

std::vector<std::string> temporariesBeside(const std::filesystem::path& path) {
    std::vector<std::string> found;
    const std::string name = path.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string other = entry.path().filename().string();
        // For out.mp4 this finds out.mp4.tmp but not out.mp4 itself.
        if (other != name && other.rfind(name, 0) == 0) found.push_back(other);
    }
    return found;
}

}  // namespace orvex::test
