#include "DetectionScore.h"

#include <algorithm>
#include <tuple>

namespace orvex::peoplegen {

namespace {

// The rows the band detection is given, in fractions of the panorama's height.
constexpr float kBandTop = 0.15f;
constexpr float kBandBottom = 0.85f;

// The part of `b` inside the band's rows: what the detector sees of a person standing across
// the band's top or bottom edge (possibly nothing).
Box cutToBand(const Box& b) {
    const float H = PeopleScene::kHeight;
    const float top = std::max(b.y, kBandTop * H), bottom = std::min(b.y + b.h, kBandBottom * H);
    return {b.x, top, b.w, std::max(bottom - top, 0.0f)};
}

}  // namespace

bool returnable(const Box& b) {
    const float W = PeopleScene::kWidth, H = PeopleScene::kHeight;
    const float area = (b.w / W) * (b.h / H);
    return b.y >= kBandTop * H && b.y + b.h <= kBandBottom * H && area >= 0.004f && area <= 0.5f &&
           (b.w / W) / (b.h / H) <= 1.1f;
}

float seamIoU(const Box& a, const Box& b) {
    float best = 0;
    for (const float shift : {-float(PeopleScene::kWidth), 0.0f, float(PeopleScene::kWidth)}) {
        const float iw = std::min(a.x + a.w, b.x + shift + b.w) - std::max(a.x, b.x + shift);
        const float ih = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
        if (iw <= 0 || ih <= 0) continue;
        best = std::max(best, iw * ih / (a.w * a.h + b.w * b.h - iw * ih));
    }
    return best;
}

Score score(const std::vector<Box>& truth, const std::vector<Box>& detections) {
    std::vector<std::tuple<float, size_t, size_t>> pairs;
    for (size_t t = 0; t < truth.size(); ++t)
        for (size_t d = 0; d < detections.size(); ++d)
            if (const float iou = seamIoU(truth[t], detections[d]); iou >= 0.5f)
                pairs.emplace_back(iou, t, d);
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::vector<int> truthOf(detections.size(), -1);
    std::vector<bool> taken(truth.size(), false);
    for (const auto& [iou, t, d] : pairs) {
        if (taken[t] || truthOf[d] >= 0) continue;
        taken[t] = true;
        truthOf[d] = int(t);
    }
    Score s;
    for (size_t t = 0; t < truth.size(); ++t)
        if (returnable(truth[t])) {
            ++s.truth;
            if (taken[t]) ++s.found;
        }
    // A detection left over that boxes the part inside the band of a person who is not
    // returnable (and not matched yet) is on that person as the detector sees them: neither
    // right nor wrong, like a detection matching them whole.
    const auto onCutPerson = [&](size_t d) -> bool {
        for (size_t t = 0; t < truth.size(); ++t)
            if (const Box seen = cutToBand(truth[t]);
                !taken[t] && !returnable(truth[t]) && seen.h > 0 && seamIoU(seen, detections[d]) >= 0.5f) {
                taken[t] = true;
                return true;
            }
        return false;
    };
    for (size_t d = 0; d < detections.size(); ++d) {
        if (truthOf[d] >= 0 && !returnable(truth[size_t(truthOf[d])])) continue;
        if (truthOf[d] < 0 && onCutPerson(d)) continue;
        ++s.detections;
        if (truthOf[d] >= 0) ++s.correct;
    }
    return s;
}

}  // namespace orvex::peoplegen
