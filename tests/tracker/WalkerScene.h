#pragma once
// A synthetic tracking scene and the AI-tracking client's way of driving the library, on the CPU.
//
// The scene is a 1024 x 512 four-channel panorama: a dark, gently varying background and
// figures (a body and a head) of a known box, bright in channel 2 for the walker that is
// followed, bright in channel 1 for a bystander. A figure on the seam is drawn on both sides.
//
// The client rolls the panorama so that the target's centre sits at u = 0.5, hands the tracker
// the box centred there, and renders crops of the rolled panorama as its GL renderer does: a view
// (a, b, c, d) shows the panorama region of half-extent (a, b) in device units centred on
// (-c, -d), bilinear, wrapping horizontally and clamped vertically, row 0 at the top.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tracker/ObjectInfo.h"

namespace orvex::test {

using gf::Detection::ObjectInfo;

struct Figure {
    cv::Rect2f box;  // pixels of the panorama; x may run past 1024
    int channel;     // the bright channel: 2 the walker, 1 a bystander
};

inline cv::Mat walkerScene(const std::vector<Figure>& figures) {
    cv::Mat image(512, 1024, CV_8UC4);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x)
            image.at<cv::Vec4b>(y, x) = {uint8_t(40 + 20 * std::sin(x * 0.05)),
                                         uint8_t(50 + (y / 32) % 3 * 10),
                                         uint8_t(25 + 15 * std::cos(y * 0.07 + x * 0.01)), 255};
    for (const Figure& f : figures) {
        cv::Scalar colour(60, 60, 60, 255);
        colour[f.channel] = 240;
        for (const float shift : {0.0f, -1024.0f, 1024.0f}) {
            const float x = f.box.x + shift, w = f.box.width, h = f.box.height;
            const float head = h * 0.2f;
            cv::rectangle(image,
                          cv::Rect(cv::Point(int(x + w * 0.15f), int(f.box.y + head)),
                                   cv::Point(int(x + w * 0.85f), int(f.box.y + h))),
                          colour, cv::FILLED);
            cv::rectangle(image,
                          cv::Rect(cv::Point(int(x), int(f.box.y + head * 1.2f)),
                                   cv::Point(int(x + w), int(f.box.y + h * 0.55f))),
                          colour, cv::FILLED);
            cv::circle(image, cv::Point(int(x + w / 2), int(f.box.y + head / 2)), int(head / 2), colour,
                       cv::FILLED);
        }
    }
    return image;
}

// The client's renderer on `panorama` rolled by `shift` (texture u read at u - shift).
inline cv::Mat renderShifted(const cv::Mat& panorama, float shift, float a, float b, float c, float d) {
    const bool whole = a <= 0;
    const int cols = whole ? panorama.cols : 256, rows = whole ? panorama.rows : 256;
    cv::Mat mapX(rows, cols, CV_32F), mapY(rows, cols, CV_32F);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            double u = (i + 0.5) / cols, v = (j + 0.5) / rows;
            if (!whole) {
                u = ((2 * u - 1) * a - c + 1) / 2;
                v = ((2 * v - 1) * b - d + 1) / 2;
            }
            double x = (u - shift) * panorama.cols - 0.5;
            x -= std::floor(x / panorama.cols) * panorama.cols;
            mapX.at<float>(j, i) = float(x);
            mapY.at<float>(j, i) = float(std::clamp(v * panorama.rows - 0.5, 0.0, panorama.rows - 1.0));
        }
    // One wrapped column on the right lets the bilinear filter cross the seam.
    cv::Mat wrapped;
    cv::hconcat(panorama, panorama.col(0), wrapped);
    cv::Mat out;
    cv::remap(wrapped, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// Intersection over union of two panorama boxes on the 360-degree strip.
inline float seamIoU(const ObjectInfo& a, const ObjectInfo& b) {
    float best = 0;
    for (const float shift : {-1.0f, 0.0f, 1.0f}) {
        const float iw = std::min(a.x + a.w, b.x + shift + b.w) - std::max(a.x, b.x + shift);
        const float ih = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
        if (iw <= 0 || ih <= 0) continue;
        best = std::max(best, iw * ih / (a.w * a.h + b.w * b.h - iw * ih));
    }
    return best;
}

inline ObjectInfo fractions(const cv::Rect2f& box) {
    float x = box.x / 1024;
    x -= std::floor(x);
    return {x, box.y / 512, box.width / 1024, box.height / 512, 1};
}

struct RenderCount {
    int whole = 0;
    int crops = 0;
    int views = 0;  // the central re-detection view
};

// One tracking step as the client runs it: roll, centred box, the call, unroll.
class TrackingClient {
public:
    using Step = std::function<int32_t(const std::function<cv::Mat(float, float, float, float)>&,
                                       const ObjectInfo*, ObjectInfo*)>;

    TrackingClient(Step step, ObjectInfo target) : mStep(std::move(step)), mTarget(target) {}

    int32_t step(const cv::Mat& panorama, RenderCount* count = nullptr) {
        float shift = std::fmod(0.5f - (mTarget.x + mTarget.w * 0.5f), 1.0f);
        if (shift < 0) shift += 1;
        ObjectInfo box = mTarget;
        box.x = 0.5f - box.w * 0.5f;
        if (box.y + box.h > 1) box.y = 1 - box.h;
        ObjectInfo result{0, 0, 1, 1, 0};
        const auto render = [&](float a, float b, float c, float d) {
            if (count) {
                if (a <= 0)
                    ++count->whole;
                else if (a == 0.6f && b == 0.8f)
                    ++count->views;
                else
                    ++count->crops;
            }
            return renderShifted(panorama, shift, a, b, c, d);
        };
        const int32_t code = mStep(render, &box, &result);
        if (code == 0) {
            float x = result.x - shift;
            if (x < 0) x += 1;
            if (x + box.w > 1) x -= 1;
            result.x = x;
            if (double(result.y) > 0.97) result.y = 0;
            mTarget = result;
        }
        return code;
    }
    const ObjectInfo& target() const { return mTarget; }

private:
    Step mStep;
    ObjectInfo mTarget;
};

}  // namespace orvex::test
