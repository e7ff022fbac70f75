#pragma once
// A screenshot of an SDL window from the X screen (ImageMagick's import), kept as
// screenshots/<name>.png in the build folder for a look by hand.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "tests/support/TestSupport.h"

namespace orvex::test {

// The width x height area at (x, y) of the X screen as a BGR image (empty when it cannot be
// taken); also for the window of another process.
inline cv::Mat screenShot(int x, int y, int width, int height, const std::string& name) {
    const std::string path = (tempDir() / (name + ".png")).string();
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
                             "+" + std::to_string(y);
    const auto r = run("import -window root -crop " + crop + " +repage " + path);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::filesystem::path kept =
        std::filesystem::path(std::getenv("ORVEX_BINARY_DIR")) / "screenshots" / (name + ".png");
    std::error_code ec;
    std::filesystem::create_directories(kept.parent_path(), ec);
    std::filesystem::copy_file(path, kept, std::filesystem::copy_options::overwrite_existing, ec);
    std::printf("screenshot: %s\n", ec ? path.c_str() : kept.c_str());
    cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    EXPECT_EQ(image.cols, width);
    EXPECT_EQ(image.rows, height);
    return image;
}

// The window's width x height area of the X screen as a BGR image (empty when it cannot be taken).
inline cv::Mat windowShot(SDL_Window* window, int width, int height, const std::string& name) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    return screenShot(x, y, width, height, name);
}

}  // namespace orvex::test
