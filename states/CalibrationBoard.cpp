/*
 * Turns the crop into a black-and-white image, finds the board's inner corners in it and returns
 * the middle one's height, marking the corners in the caller's pixels on success.
 */
#include "states/CalibrationBoard.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "base/Log.h"

namespace Editor {

float measureBoardYInCrop(cv::Mat& crop) {
    if (crop.empty() || crop.type() != CV_8UC4) return kBoardNotFound;
    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGRA2GRAY);
    cv::threshold(grey, grey, 80, 255, cv::THRESH_BINARY);
    const cv::Size pattern(3, 3);
    std::vector<cv::Point2f> corners;
    if (!cv::findChessboardCorners(grey, pattern, corners, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
        return kBoardNotFound;
    try {
        cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.1));
    } catch (const cv::Exception& e) {
        // A failed refinement is only logged; the corners as first found are still used.
        logError("cornerSubPix cv::Exception [%s]", e.what());
    }
    if (corners.size() != 9) return kBoardIncomplete;
    cv::drawChessboardCorners(crop, pattern, corners, true);
    // Corners come row by row, so index 4 of 9 is the middle.
    return corners[4].y;
}

}  // namespace Editor
