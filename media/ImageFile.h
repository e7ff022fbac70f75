#pragma once
// Reading a picture file by its UTF-8 path.
#include <opencv2/core/mat.hpp>

#include <string>

// cv::imread by a UTF-8 path with OpenCV's read flags; an empty image when the file cannot be
// read or decoded.
cv::Mat imreadUtf8(const std::string& path, int flags);
