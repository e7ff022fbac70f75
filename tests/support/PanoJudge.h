#pragma once
// Judges a stitched panorama of the synthetic camera's still scene against the scene's own
// equirectangular truth: the masked WS-PSNR of chosen frames (decoded by ffmpeg, which reads the
// file's range and matrix) at the quarter turn of longitude that fits best.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SynthCamera.h"
#include "SynthScene.h"
#include "tests/support/ImageMetrics.h"

namespace orvex::test {

namespace pano_judge_detail {
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace pano_judge_detail

// Which pixels of a width x height panorama the measure counts: all but a cap around each lens
// axis that holds the frame-index mark (the mark's corners, one degree wider).
inline cv::Mat measureMask(const synthcam::SynthCamera& camera, int lens, int width, int height) {
    const int cell = std::max(8, (lens / 32) & ~1);
    const int left = (lens / 2 - 2 * cell) & ~1, top = (lens / 2 - 5 * cell / 2) & ~1;
    synthcam::Vec3 axes[2];
    double caps[2];
    for (int i = 0; i < 2; ++i) {
        axes[i] = camera.lens(i).axis();
        caps[i] = 0;
        for (const int cx : {left, left + 4 * cell})
            for (const int cy : {top, top + 5 * cell}) {
                synthcam::Vec3 d;
                if (!camera.lens(i).direction(double(cx) / lens, double(cy) / lens, d)) continue;
                const double dot = d[0] * axes[i][0] + d[1] * axes[i][1] + d[2] * axes[i][2];
                caps[i] = std::max(caps[i], std::acos(std::clamp(dot, -1.0, 1.0)));
            }
        caps[i] += M_PI / 180.0;
    }
    cv::Mat mask(height, width, CV_8U);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const synthcam::Vec3 d =
                synthcam::worldDirection((x + 0.5) / width * 360.0, (y + 0.5) / height * 180.0);
            bool inside = false;
            for (int i = 0; i < 2; ++i) {
                const double dot = d[0] * axes[i][0] + d[1] * axes[i][1] + d[2] * axes[i][2];
                inside = inside || std::acos(std::clamp(dot, -1.0, 1.0)) < caps[i];
            }
            mask.at<uchar>(y, x) = inside ? 0 : 255;
        }
    return mask;
}

// Frames `indices` of a video as BGR pictures (ffmpeg's decoder and colour conversion, which
// read the file's range and matrix).
inline std::vector<cv::Mat> decodeFrames(const std::filesystem::path& video, const std::vector<int>& indices, int w, int h,
                                  const std::filesystem::path& scratch) {
    std::string select;
    for (int i : indices)
        select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(i) + ")";
    const std::string command = "ffmpeg -nostdin -v error -y -i " + pano_judge_detail::quoted(video.string()) + " -vf " +
                                pano_judge_detail::quoted("select=" + select) + " -vsync 0 -pix_fmt bgr24 -f rawvideo " +
                                pano_judge_detail::quoted(scratch.string());
    std::vector<cv::Mat> out;
    if (std::system(command.c_str()) != 0) return out;
    std::ifstream f(scratch, std::ios::binary);
    for (size_t i = 0; i < indices.size(); ++i) {
        cv::Mat m(h, w, CV_8UC3);
        if (!f.read(reinterpret_cast<char*>(m.data), std::streamsize(size_t(w) * h * 3))) break;
        out.push_back(m);
    }
    std::error_code error;
    std::filesystem::remove(scratch, error);
    return out;
}

inline cv::Mat turned(const cv::Mat& pano, int quarter) {
    const int shift = quarter * pano.cols / 4;
    if (shift == 0) return pano;
    cv::Mat out;
    cv::hconcat(pano(cv::Rect(shift, 0, pano.cols - shift, pano.rows)),
                pano(cv::Rect(0, 0, shift, pano.rows)), out);
    return out;
}

struct Quality {
    double db = 0;  // mean over the judged frames
    int turn = 0;   // degrees of longitude the output is turned by against the truth
    int judged = 0;
    bool upsideDown = false;  // the frames fit the truth best turned upside down
};

// The masked WS-PSNR of the judged frames against the truth, at the quarter turn of longitude
// that fits the first one best (v360 and the camera need not agree where longitude 0 is).
// A picture whose rows run from the bottom up fits best upside down; the figure then says what
// the upright picture scores, and the report says it was upside down.
inline Quality judge(const std::vector<cv::Mat>& frames, const cv::Mat& truth, const cv::Mat& mask) {
    Quality q;
    if (frames.empty()) return q;
    const auto oriented = [&](const cv::Mat& f, int quarter, bool flip) {
        cv::Mat m = turned(f, quarter);
        if (flip) cv::flip(m, m, 0);
        return m;
    };
    double best = -1;
    for (const bool flip : {false, true})
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double db = wsPsnr(oriented(frames[0], quarter, flip), truth, mask);
            if (db > best) {
                best = db;
                q.turn = quarter;
                q.upsideDown = flip;
            }
        }
    double sum = 0;
    for (const cv::Mat& f : frames)
        sum += wsPsnr(oriented(f, q.turn, q.upsideDown), truth, mask);
    q.judged = int(frames.size());
    q.db = sum / frames.size();
    q.turn *= 90;
    return q;
}

}  // namespace orvex::test
