/*
 * Passes the path through utf8ToAnsi for OpenCV and answers a cv::Exception with a logged error
 * and an empty image.
 */
#include "media/ImageFile.h"

#include <opencv2/imgcodecs.hpp>

#include "base/Log.h"
#include "base/PlatformUtils.h"

cv::Mat imreadUtf8(const std::string& path, int flags) {
    try {
        return cv::imread(utf8ToAnsi(path.c_str()), flags);
    } catch (const cv::Exception& e) {
        logError("imreadUtf8 %s : %s", path.c_str(), e.what());
        return cv::Mat();
    }
}
