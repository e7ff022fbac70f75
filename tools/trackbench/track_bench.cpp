// Measures the tracking library as its client calls it, on the caller's thread: one two-pass
// detection of a 1024 x 512 four-channel frame (the detector on OpenCV's pool of 8 threads), and
// one tracking step of the deep tracker (one backbone and one head run on a 256 x 256 search
// image the render callback hands back at once, so its own rendering is not counted). It also
// reports the best Siamese score of each step and the highest score of a candidate on the
// background, which say how the networks sit against the thresholds 0.96 and 0.998.
//
//   track_bench [detector.onnx backbone.onnx head.onnx] [repeats]
//
// Without file names it runs the contract models (rows detector, colour head), which measure the
// library's own work around the networks rather than a trained network.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tracker/QmzCalls.h"
#include "tracker/SiameseTracker.h"
#include "tracker/TrackerContext.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A dark panorama with a figure bright in its third channel at (480, 200), 48 x 96 pixels.
cv::Mat scene() {
    cv::Mat image(512, 1024, CV_8UC4);
    cv::randu(image, cv::Scalar(10, 20, 10, 255), cv::Scalar(60, 70, 50, 256));
    image(cv::Rect(487, 219, 34, 77)).setTo(cv::Scalar(60, 60, 240, 255));
    image(cv::Rect(480, 223, 48, 30)).setTo(cv::Scalar(60, 60, 240, 255));
    cv::circle(image, cv::Point(504, 210), 9, cv::Scalar(60, 60, 240, 255), cv::FILLED);
    return image;
}

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-34s median %8.3f ms   min %8.3f ms   max %8.3f ms\n", what, times[times.size() / 2],
                times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(8);  // the library leaves OpenCV's thread count to its caller
    std::string detectorPath = TRACKMODELS_DIR "/detector_rows.onnx";
    std::string backbonePath = TRACKMODELS_DIR "/tracker_backbone.onnx";
    std::string headPath = TRACKMODELS_DIR "/tracker_head_colour.onnx";
    int repeats = 20;
    if (argc >= 4) {
        detectorPath = argv[1];
        backbonePath = argv[2];
        headPath = argv[3];
    }
    if (argc == 2 || argc == 5) repeats = std::max(1, std::atoi(argv[argc - 1]));
    const auto detector = readFile(detectorPath), backbone = readFile(backbonePath),
               head = readFile(headPath);
    if (detector.empty() || backbone.empty() || head.empty()) {
        std::fprintf(stderr, "cannot read the models\n");
        return 1;
    }
    const SiameseNetworks networks{backbone.data(), backbone.size(), head.data(), head.size()};
    std::printf("models: %s (%zu bytes), %s (%zu), %s (%zu); %d repeats\n", detectorPath.c_str(),
                detector.size(), backbonePath.c_str(), backbone.size(), headPath.c_str(), head.size(),
                repeats);

    void* handle = nullptr;
    if (const int32_t code =
            qmz::init(&handle, true, false, modelSeam(detector.data(), detector.size(), networks))) {
        std::fprintf(stderr, "qmzInit: %d\n", code);
        qmz::release(handle);
        return 1;
    }
    const cv::Mat frame = scene();
    std::vector<double> detection;
    size_t found = 0;
    for (int i = 0; i <= repeats; ++i) {
        const auto start = Clock::now();
        qmz::detection(handle, i, frame,
                       [&](std::vector<gf::Detection::ObjectInfo>& list) { found = list.size(); });
        if (i > 0) detection.push_back(millis(Clock::now() - start));  // the first run warms up
    }

    const gf::Detection::ObjectInfo box{480 / 1024.0f, 200 / 512.0f, 48 / 1024.0f, 96 / 512.0f, 1};
    // The figure's search square as the tracker asks for it (side 286 for 48 x 96), four channels.
    const cv::Mat search =
        SiameseTracker::cropSquare(frame, cv::Point2f(504, 248), 256, 286, cv::mean(frame));
    const QmzRenderView render = [&](float a, float, float, float) { return a <= 0 ? frame : search; };
    gf::Detection::ObjectInfo result{};
    qmz::tracking(handle, render, &box, &result);  // starts the tracker
    std::vector<double> steps;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        qmz::tracking(handle, render, &box, &result);
        steps.push_back(millis(Clock::now() - start));
    }
    qmz::release(handle);

    // Scores straight from a Siamese tracker: the figure's own search square, and candidates on
    // the background around it.
    SiameseTracker tracker(networks);
    cv::Mat frame3;
    cv::cvtColor(frame, frame3, cv::COLOR_BGRA2BGR);
    tracker.init(frame, 480, 200, 48, 96);
    int good = 0;
    for (int i = 0; i < repeats; ++i) {
        tracker.update(render);
        if (tracker.lastScore() >= SiameseTracker::kLowScore) ++good;
    }
    float background = 0;
    for (int x = 0; x + 48 <= 1024; x += 64)
        for (int y = 100; y + 96 <= 420; y += 80)
            if (std::abs(x - 480) > 96)
                background = std::max(background, tracker.scoreCandidate(frame3, x, y, 48, 96));

    std::printf("people found in the frame: %zu\n", found);
    report("detection, two passes, per frame", detection);
    report("tracking step (deep tracker)", steps);
    std::printf("frames on the target scoring >= 0.96: %d of %d\n", good, repeats);
    std::printf("highest background candidate score: %.6f (re-find needs > 0.998)\n", background);
    return 0;
}
