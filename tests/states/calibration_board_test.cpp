// The calibration state's chessboard measurement on synthetic crops of a 4 by 4 square board
// drawn at known heights, fractional ones included.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "states/CalibrationBoard.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 360;
constexpr int kSuper = 8;  // drawn this much finer, then averaged down, for fractional offsets

// A board of 4 by 4 squares of `square` pixels whose top-left corner lies at (left, top) in crop
// pixels, on white; RGBA. The centre corner's height in pixel-centre coordinates is
// top + 2 * square - 0.5.
cv::Mat boardCrop(double left, double top, int square) {
    cv::Mat fine(kHeight * kSuper, kWidth * kSuper, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            if ((row + col) % 2) continue;
            const int x = static_cast<int>(std::lround((left + col * square) * kSuper));
            const int y = static_cast<int>(std::lround((top + row * square) * kSuper));
            cv::rectangle(fine, cv::Rect(x, y, square * kSuper, square * kSuper), cv::Scalar(0, 0, 0, 255), cv::FILLED);
        }
    cv::Mat crop;
    cv::resize(fine, crop, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
    return crop;
}

TEST(StatesCalibrationBoard, CentreCornerHeightWithinHalfAPixel) {
    const struct {
        double left, top;
        int square;
    } cases[] = {{300, 100, 30}, {320, 40.25, 30}, {250, 150.5, 40}, {100, 200.75, 25}, {500, 10.125, 20}};
    for (const auto& c : cases) {
        cv::Mat crop = boardCrop(c.left, c.top, c.square);
        const float y = Editor::measureBoardYInCrop(crop);
        EXPECT_NEAR(y, c.top + 2 * c.square - 0.5, 0.5) << "top " << c.top << " square " << c.square;
    }
}

TEST(StatesCalibrationBoard, NoBoardGivesMinusOne) {
    cv::Mat white(kHeight, kWidth, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    EXPECT_EQ(Editor::measureBoardYInCrop(white), Editor::kBoardNotFound);
    // A board cut by the crop's edge is no board either.
    cv::Mat cut = boardCrop(300, -50, 40);
    EXPECT_EQ(Editor::measureBoardYInCrop(cut), Editor::kBoardNotFound);
}

TEST(StatesCalibrationBoard, FoundCornersAreDrawnIntoTheCrop) {
    cv::Mat crop = boardCrop(300, 100, 30);
    const cv::Mat before = crop.clone();
    ASSERT_GT(Editor::measureBoardYInCrop(crop), 0);
    cv::Mat diff;
    cv::absdiff(crop, before, diff);
    EXPECT_GT(cv::countNonZero(diff.reshape(1)), 0);
}

}  // namespace
