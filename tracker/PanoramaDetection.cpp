/*
 * Cuts the middle band out of a frame, runs the detector on it and turns its byte rows into boxes,
 * which change units on the way: fractions of the detector input, then of the frame given, then of
 * the unrolled panorama. Boxes are thinned at each stage, by score while decoding, by area within
 * a pass, and by score again when the two passes are joined. The passes are independent, so one
 * that fails or finds nobody leaves the other's boxes standing.
 */
#include "tracker/PanoramaDetection.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/Log.h"
#include "tracker/TrackerContext.h"

namespace {

// The band leaves out x from 0.9 across the seam to 0.1; rolled by half the width, that strip lies
// between 0.4 and 0.6, well inside the band.
constexpr float kPassShifts[] = {0.0f, 0.5f};
// The band given to the detector, in fractions of the frame.
constexpr float kBandLeft = 0.099999994f;
constexpr float kBandWidth = 0.8f;
constexpr float kBandTop = 0.15f;
constexpr float kBandHeight = 0.7f;
// The detector's output bytes: value = (byte - 6) * scale.
constexpr float kOutputScale = 0.010751248f;
constexpr int kOutputZeroPoint = 6;
// Rows between this score and kBandMinScore are decoded and grouped, then dropped in detectBand.
// In bytes, 44 is the first to pass here and 53 the first to pass there.
constexpr float kRowScore = 0.4f;
constexpr float kGroupingOverlap = 0.5f;
// Measured on the box as a fraction of the band; kMinArea and the pass limits below are measured
// on fractions of the frame.
constexpr float kBandMaxArea = 0.9f;
constexpr float kBandMinScore = 0.5f;
constexpr float kMinArea = 0.001f;
constexpr float kMaxAspect = 1.1f;
constexpr float kOverlapSuppression = 0.3f;
constexpr float kContainmentSuppression = 0.9f;
constexpr float kPassMinArea = 0.004f;
constexpr float kPassMaxArea = 0.5f;
constexpr float kMergeOverlap = 0.5f;

float intersection(const ObjectBox& a, const ObjectBox& b) {
    const float ox = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float oy = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    // Both extents are tested because two negative ones would multiply to a positive area.
    return ox > 0 && oy > 0 ? ox * oy : 0.0f;
}

// Byte 6 is 0 and byte 99 about 1.0; bytes below 6 come out negative, so a decoded size can be
// negative too.
float value(uint8_t byte) {
    return float(int(byte) - kOutputZeroPoint) * kOutputScale;
}

// Back into [0, 1] by one turn, as a fraction of the 360-degree panorama.
float wrapOnce(float v) {
    if (v > 1) return v - 1;
    if (v < 0) return v + 1;
    return v;
}

// Works on its own copy of the list. A dropped box drops no others: if A overlaps B and B overlaps
// C, but A and C lie apart, both A and C are kept.
template <typename Measure>
std::vector<ObjectBox> greedyByScore(std::vector<ObjectBox> boxes, float threshold, Measure measure) {
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const ObjectBox& a, const ObjectBox& b) { return a.score > b.score; });
    std::vector<bool> dropped(boxes.size(), false);
    std::vector<ObjectBox> kept;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (dropped[i]) continue;
        kept.push_back(boxes[i]);
        for (size_t k = i + 1; k < boxes.size(); ++k)
            if (!dropped[k] && measure(boxes[i], boxes[k]) > threshold) dropped[k] = true;
    }
    return kept;
}

template <typename Measure>
void suppressByArea(std::vector<ObjectBox>& boxes, float threshold, Measure measure) {
    std::vector<bool> marked(boxes.size(), false);
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list. With areas
    // 0.02, 0.05 and 0.01 all overlapping, the first box is marked by the second, still marks the
    // third, and only the second remains.
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        if (marked[i]) continue;
        // i is checked once: marked during its own walk, it still meets the later boxes.
        for (size_t k = i + 1; k < boxes.size(); ++k) {
            if (measure(boxes[i], boxes[k]) <= threshold) continue;
            if (boxes[i].w * boxes[i].h > boxes[k].w * boxes[k].h)
                marked[k] = true;
            else
                marked[i] = true;
        }
    }
    // Closes the gaps in place; `next` never runs ahead of i, so no box is overwritten before it
    // is read.
    size_t next = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!marked[i]) boxes[next++] = boxes[i];
    boxes.resize(next);
}

}  // namespace

float intersectionOverUnion(const ObjectBox& a, const ObjectBox& b) {
    const float inter = intersection(a, b);
    const float uni = a.w * a.h + b.w * b.h - inter;
    return inter > 0 && uni > 0 ? inter / uni : 0.0f;
}

// Finds a small box inside a large one, which the union measure hardly notices: 0.1 x 0.1 within
// 0.4 x 0.4 gives 1 here but 0.0625 there.
float intersectionOverSmaller(const ObjectBox& a, const ObjectBox& b) {
    const float inter = intersection(a, b);
    const float smaller = std::min(std::fabs(a.w * a.h), std::fabs(b.w * b.h));
    return inter > 0 && smaller > 0 ? inter / smaller : 0.0f;
}

std::vector<ObjectBox> nmsByIoU(std::vector<ObjectBox> boxes, float threshold) {
    return greedyByScore(std::move(boxes), threshold, intersectionOverUnion);
}

std::vector<ObjectBox> mergeByOverlap(std::vector<ObjectBox> boxes, float threshold) {
    return greedyByScore(std::move(boxes), threshold, intersectionOverSmaller);
}

void suppressOverlaps(std::vector<ObjectBox>& boxes, float threshold) {
    suppressByArea(boxes, threshold, intersectionOverUnion);
}

void suppressContained(std::vector<ObjectBox>& boxes, float threshold) {
    suppressByArea(boxes, threshold, intersectionOverSmaller);
}

void decodeOutput(const cv::Mat& output, std::vector<ObjectBox>& boxes, int width, int height) {
    boxes.clear();
    if (output.cols != 6 || output.type() != CV_8UC1) return;
    const float W = float(width);
    const float H = float(height);
    std::vector<ObjectBox> found;
    for (int r = 0; r < output.rows; ++r) {
        const uint8_t* row = output.ptr<uint8_t>(r);
        const float score = value(row[4]);
        if (score < kRowScore) continue;
        const float cx = value(row[0]) * W;
        const float cy = value(row[1]) * H;
        const float wp = value(row[2]) * W;
        const float hp = value(row[3]) * H;
        ObjectBox box;
        // Clamping moves the left or top edge only; the size is still the decoded one, held to one
        // pixel less than the input.
        box.x = std::max(0.0f, cx - wp / 2) / W;
        box.y = std::max(0.0f, cy - hp / 2) / H;
        box.w = std::min(wp, W - 1) / W;
        box.h = std::min(hp, H - 1) / H;
        box.score = score;
        box.label = 1;  // single-class detector: the class byte is not read
        found.push_back(box);
    }
    boxes = nmsByIoU(std::move(found), kGroupingOverlap);
}

cv::Mat rollImage(const cv::Mat& image, float fraction) {
    if (image.empty()) return image.clone();
    const int columns = image.cols;
    // The second modulo makes negative shifts positive: 1024 columns and -0.25 give -256, then
    // 768. The empty image has already returned, so the divisor is not 0.
    const int d = ((int(float(columns) * fraction) % columns) + columns) % columns;
    cv::Mat rolled(image.size(), image.type());
    if (d == 0) {
        image.copyTo(rolled);
        return rolled;
    }
    // The last d columns wrap round to the front; at 1024 columns and 0.5 the two halves change
    // places.
    image.colRange(0, columns - d).copyTo(rolled.colRange(d, columns));
    image.colRange(columns - d, columns).copyTo(rolled.colRange(0, d));
    return rolled;
}

int32_t detectBand(TrackerContext& context, const cv::Mat& image, std::vector<ObjectBox>& out) {
    context.discardTracker();
    DetectorEngine* engine = context.engineA();
    if (!engine) return 2;
    const auto shape = engine->shapes().find("images");
    if (shape == engine->shapes().end() || shape->second.size() != 4) return 2;
    const int inputHeight = shape->second[2];
    const int inputWidth = shape->second[3];

    const int columns = image.cols;
    const int rows = image.rows;
    // Truncated to whole pixels: a 1024 x 512 frame gives x 102, y 76, 819 x 358, which stays
    // inside the image.
    const cv::Rect band(int(float(columns) * kBandLeft), int(float(rows) * kBandTop),
                        int(float(columns) * kBandWidth), int(float(rows) * kBandHeight));
    if (image.empty() || band.width < 1 || band.height < 1 || inputWidth < 1 || inputHeight < 1) return 2;

    DetectorOutputs outputs;
    try {
        cv::Mat input;
        // The two axes are scaled separately; as the boxes are decoded as fractions of the input,
        // this stretch needs no correction later.
        cv::resize(image(band).clone(), input, cv::Size(inputWidth, inputHeight), 0, 0, cv::INTER_LINEAR);
        if (const int32_t code = engine->forward(input, outputs)) return code;
    } catch (const cv::Exception& error) {
        logError("qmz detection band failed: %s", error.what());
        return 2;
    }
    const auto output = outputs.find("output0");
    if (output == outputs.end()) return 2;

    std::vector<ObjectBox> decoded;
    decodeOutput(output->second, decoded, inputWidth, inputHeight);
    std::vector<ObjectBox> boxes;
    for (const ObjectBox& b : decoded) {
        if (!(b.w * b.h < kBandMaxArea && b.score > kBandMinScore)) continue;
        ObjectBox box;
        // From band to frame: 0.25 across the band becomes 0.25 * 0.8 + 0.1 = 0.3.
        box.x = wrapOnce(b.x * kBandWidth + kBandLeft);
        box.y = wrapOnce(b.y * kBandHeight + kBandTop);
        box.w = std::clamp(b.w * kBandWidth, 0.0f, 1.0f);
        box.h = std::clamp(b.h * kBandHeight, 0.0f, 1.0f);
        box.score = b.score;
        box.label = 1;
        // A size that was negative is 0 by now and fails the area test first, so the ratio is
        // never taken with a zero height. The ratio is one of fractions: on a 2:1 panorama, 1.1
        // means 2.2 times as wide as tall in pixels.
        if (box.w * box.h < kMinArea || box.w / box.h > kMaxAspect) continue;
        boxes.push_back(box);
    }
    suppressOverlaps(boxes, kOverlapSuppression);
    suppressContained(boxes, kContainmentSuppression);
    out.insert(out.end(), boxes.begin(), boxes.end());
    // Looks at this pass's boxes, not at `out`, which may already hold others.
    return boxes.empty() ? 12 : 0;
}

int32_t detectPanorama(TrackerContext& context, int32_t frameIndex, const cv::Mat& image,
                       std::vector<gf::Detection::ObjectInfo>& out) {
    std::vector<ObjectBox> candidates;
    for (const float shift : kPassShifts) {
        std::vector<ObjectBox> boxes;
        int32_t code;
        try {
            // The unshifted pass shares the caller's pixels; only the rolled one makes a new
            // image.
            code = detectBand(context, shift == 0 ? image : rollImage(image, shift), boxes);
        } catch (const std::exception& error) {
            logError("qmz detection band failed: %s", error.what());
            code = 2;
        }
        if (code != 0) {
            logError("qmz detection index[%d] (%.2f) error [%d]", frameIndex, shift, code);
            continue;
        }
        logInfo("qmz detection (%.2f) count:%d", shift, int(boxes.size()));
        for (ObjectBox box : boxes) {
            // Undoes the roll: a left edge at 0.45 in the rolled frame becomes -0.05, then 0.95,
            // and a box 0.1 wide runs on to 1.05.
            box.x -= shift;
            if (box.x < 0) box.x += 1;
            const float area = box.w * box.h;
            if (area > kPassMaxArea || area < kPassMinArea) {
                logWarning("qmz detection index[%d] (%.2f) ignore %d area:%f [%f,%f,%f,%f]", frameIndex,
                           shift, box.label, area, box.x, box.y, box.w, box.h);
                continue;
            }
            logInfo("qmz detection index[%d] (%.2f) area:%f [%f,%f,%f,%f]", frameIndex, shift, area, box.x,
                    box.y, box.w, box.h);
            candidates.push_back(box);
        }
    }
    // A person found by both passes is kept once, with the higher score; at equal scores the
    // unrolled pass wins, since its boxes come first and the sort is stable.
    for (const ObjectBox& box : mergeByOverlap(std::move(candidates), kMergeOverlap))
        out.push_back({box.x, box.y, box.w, box.h, box.label});
    return 0;
}
