#pragma once
// Picture comparisons for tests, over 8-bit BGR images of one size. Any thread.
#include <opencv2/core.hpp>

namespace orvex::test {

// PSNR in dB (peak 255, all three channels) over the pixels where mask is non-zero; coverage,
// when given, gets the share of pixels in the mask. 0 for an empty mask, infinity for equal
// pictures.
double maskedPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, double* coverage = nullptr);

// PSNR over the whole picture with each row weighted by the area it covers on the sphere when
// both are equirectangular panoramas: cos of the row centre's latitude from the equator
// (WS-PSNR), so the stretched rows near the poles count as little as the sphere they show.
double wsPsnr(const cv::Mat& a, const cv::Mat& b);
// The same over the pixels where mask (8-bit, one channel) is non-zero; 0 for an empty mask.
double wsPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask);

}  // namespace orvex::test
