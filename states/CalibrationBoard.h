#pragma once
// The chessboard measurement of the calibration state: the height of a 4 by 4 square board's
// centre corner in the read-back centre block of a rendered frame. Pure OpenCV, any thread.
#include <opencv2/core.hpp>

namespace Editor {

// Failure codes of the measured height.
constexpr float kBoardNotFound = -1.0f;
constexpr float kBoardIncomplete = -2.0f;

// `crop` holds 8-bit RGBA pixels, top row first. The grey image (BGRA order taken as it comes,
// which a black-and-white board does not mind) is thresholded at 80 and searched for 3 by 3
// inner corners; found, the corners are refined and drawn into `crop`, and the y of the centre
// corner (crop pixels from the top) is returned. kBoardNotFound without a board, and
// kBoardIncomplete when the search gives other than 9 corners.
float measureBoardYInCrop(cv::Mat& crop);

}  // namespace Editor
