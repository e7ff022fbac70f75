#pragma once
// The detector tests' frames: a generator scene as the AI-tracking client hands it to the
// library (red, green, blue, alpha) and the band view a detection pass gives the network.
#include <opencv2/imgproc.hpp>

#include "PeopleScene.h"

namespace orvex::test {

inline cv::Mat clientFrame(const peoplegen::Frame& frame) {
    cv::Mat rgba;
    cv::cvtColor(frame.image, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

// The unrolled pass's crop (x from 0.1 for 0.8 of the width, y from 0.15 for 0.7), squeezed.
inline cv::Mat bandView(const cv::Mat& image) {
    const cv::Rect band(int(image.cols * 0.099999994), int(image.rows * 0.15), int(image.cols * 0.8),
                        int(image.rows * 0.7));
    cv::Mat out;
    cv::resize(image(band).clone(), out, cv::Size(256, 256), 0, 0, cv::INTER_LINEAR);
    return out;
}

}  // namespace orvex::test
