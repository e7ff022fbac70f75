// refind_check: how the Siamese networks score re-find candidates against the threshold 0.998.
// For generator walk scenes (three walkers) the template is taken around the first walker in
// frame 0, as a tracker takes it when it starts; the candidates of frame F are the same walker
// (true), the other walkers and boxes of its size on the background (others). It prints the
// scores' logits, how many pass 0.998 today and the logit threshold that separates best.
//
//   refind_check [backbone.onnx head.onnx] [--seed S] [--count N] [--frame F]
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PeopleScene.h"
#include "tracker/SiameseTracker.h"

namespace {

using orvex::peoplegen::Box;
using orvex::peoplegen::PeopleScene;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double logit(float score) {
    const double s = std::clamp(double(score), 1e-9, 1 - 1e-9);
    return std::log(s / (1 - s));
}

bool usable(const Box& b) {
    return b.x + b.w < 1024 && b.w >= 12 && b.h >= 40;
}

bool apart(const Box& a, const Box& b) {
    return a.x + a.w < b.x || b.x + b.w < a.x;
}

}  // namespace

int main(int argc, char** argv) {
    std::string backbonePath = TRACKMODELS_DIR "/siamese_backbone.onnx";
    std::string headPath = TRACKMODELS_DIR "/siamese_head.onnx";
    uint64_t seed = 920000;
    int count = 60, at = 45;
    int i = 1;
    if (argc >= 3 && argv[1][0] != '-') {
        backbonePath = argv[1];
        headPath = argv[2];
        i = 3;
    }
    for (; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (key == "--count")
            count = std::atoi(argv[i + 1]);
        else if (key == "--frame")
            at = std::atoi(argv[i + 1]);
    }
    const auto backbone = readFile(backbonePath), head = readFile(headPath);
    if (backbone.empty() || head.empty()) {
        std::fprintf(stderr, "cannot read the models\n");
        return 1;
    }
    const SiameseNetworks networks{backbone.data(), backbone.size(), head.data(), head.size()};
    std::vector<double> trues, others;
    for (int k = 0; k < count; ++k) {
        PeopleScene scene(seed + k, 3, true, orvex::peoplegen::Look::Flat);  // the networks' training look
        const auto first = scene.render(0), later = scene.render(at);
        if (!usable(first.boxes[0]) || !usable(later.boxes[0])) continue;
        // The client's frames: red, green, blue, alpha; re-finding scores on three channels.
        cv::Mat rgba, later3;
        cv::cvtColor(first.image, rgba, cv::COLOR_BGR2RGBA);
        cv::cvtColor(later.image, later3, cv::COLOR_BGR2RGB);
        SiameseTracker tracker(networks);
        const Box& t = first.boxes[0];
        tracker.init(rgba, t.x, t.y, t.w, t.h);
        const auto scoreOf = [&](const Box& b) {
            return tracker.scoreCandidate(later3, int32_t(b.x), int32_t(b.y), int32_t(b.w), int32_t(b.h));
        };
        trues.push_back(logit(scoreOf(later.boxes[0])));
        for (size_t p = 1; p < later.boxes.size(); ++p)
            if (usable(later.boxes[p]) && apart(later.boxes[p], later.boxes[0]))
                others.push_back(logit(scoreOf(later.boxes[p])));
        const Box& w = later.boxes[0];
        for (const float dx : {-300.0f, 300.0f}) {
            Box b = w;
            b.x = std::fmod(w.x + dx + 1024, 1024.0f);
            bool clear = b.x + b.w < 1024;
            for (const Box& q : later.boxes) clear = clear && apart(b, q);
            if (clear) others.push_back(logit(scoreOf(b)));
        }
    }
    std::sort(trues.begin(), trues.end());
    std::sort(others.begin(), others.end());
    const double today = std::log(0.998 / 0.002);
    const auto above = [](const std::vector<double>& v, double t) {
        return int(v.end() - std::upper_bound(v.begin(), v.end(), t));
    };
    std::printf("true candidates %zu, others %zu (frame %d against frame 0)\n", trues.size(), others.size(),
                at);
    std::printf("above 0.998 (logit %.3f): true %d of %zu, others %d of %zu\n", today, above(trues, today),
                trues.size(), above(others, today), others.size());
    const auto quantiles = [](const char* what, const std::vector<double>& v) {
        std::printf("%s logits: min %.2f  10%% %.2f  median %.2f  90%% %.2f  max %.2f\n", what, v.front(),
                    v[v.size() / 10], v[v.size() / 2], v[v.size() * 9 / 10], v.back());
    };
    if (trues.empty() || others.empty()) return 1;
    quantiles("true  ", trues);
    quantiles("others", others);
    // The threshold with the fewest errors (misses + false re-finds), midway in its gap.
    double best = today;
    int fewest = int(trues.size() + others.size());
    std::vector<double> cuts = trues;
    cuts.insert(cuts.end(), others.begin(), others.end());
    std::sort(cuts.begin(), cuts.end());
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const double t = 0.5 * (cuts[c] + cuts[c + 1]);
        const int errors = int(trues.size()) - above(trues, t) + above(others, t);
        if (errors < fewest) {
            fewest = errors;
            best = t;
        }
    }
    std::printf("fewest errors at logit %.3f: true %d of %zu above, others %d of %zu\n", best,
                above(trues, best), trues.size(), above(others, best), others.size());
    return 0;
}
