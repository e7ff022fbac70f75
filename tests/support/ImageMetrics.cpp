/*
 * Measures how far two pictures differ, in decibels. Both measures add up squared channel errors
 * and the matching weights, then share one conversion; one counts pixels equally, the other by row
 * latitude. Loops follow the size of the first picture, so the second and any mask must cover it.
 */
#include "tests/support/ImageMetrics.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace orvex::test {

namespace {

double psnrOf(double squaredErrorSum, double weightSum) {
    // The empty case is tested first, because its error sum is zero too and would otherwise count
    // as a perfect match.
    if (weightSum <= 0) return 0.0;
    if (squaredErrorSum <= 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / (squaredErrorSum / weightSum));
}

double squaredError(const cv::Vec3b& p, const cv::Vec3b& q) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
        const double d = double(p[k]) - double(q[k]);
        sum += d * d;
    }
    return sum;
}

}  // namespace

double maskedPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, double* coverage) {
    double sum = 0, n = 0;
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x) {
            if (!mask.at<uchar>(y, x)) continue;
            sum += squaredError(a.at<cv::Vec3b>(y, x), b.at<cv::Vec3b>(y, x));
            // Counts channel samples, not pixels, hence the division by 3 for the coverage.
            n += 3;
        }
    if (coverage) *coverage = n / 3.0 / (double(a.rows) * a.cols);
    return psnrOf(sum, n);
}

double wsPsnr(const cv::Mat& a, const cv::Mat& b) {
    return wsPsnr(a, b, cv::Mat());
}

double wsPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
    double sum = 0, weights = 0;
    for (int y = 0; y < a.rows; ++y) {
        // With 4 rows, row 0 lies at -67.5 degrees and weighs about 0.38, row 1 at -22.5 degrees
        // about 0.92.
        const double w = std::cos((y + 0.5 - a.rows / 2.0) * std::numbers::pi / a.rows);
        int counted = 0;
        for (int x = 0; x < a.cols; ++x) {
            if (!mask.empty() && !mask.at<uchar>(y, x)) continue;
            sum += w * squaredError(a.at<cv::Vec3b>(y, x), b.at<cv::Vec3b>(y, x));
            ++counted;
        }
        weights += 3 * w * counted;
    }
    return psnrOf(sum, weights);
}

}  // namespace orvex::test
