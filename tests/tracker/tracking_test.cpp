// The tracking step: the output smoothing and the regular tracker's overlap by tables; the
// regular tracker's states from scripted candidates; and whole steps through the context as the
// AI-tracking client drives them, on the contract networks (the colour head follows the walker of
// the synthetic scene) and, for re-detection, an engine that finds the scene's figures.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tracker/ContractModels.h"
#include "tests/tracker/ScriptedEngine.h"
#include "tests/tracker/TerminalLog.h"
#include "tests/tracker/WalkerScene.h"
#include "tracker/BoxSmoothing.h"
#include "tracker/DeepTracker.h"
#include "tracker/QmzCalls.h"
#include "tracker/RegularTracker.h"

namespace {

using namespace orvex::test;

SiameseNetworks colourNetworks() {
    const ModelBytes b = contractModel("backbone"), h = contractModel("head_colour");
    return {b.data, b.size, h.data, h.size};
}

TEST(TrackingStep, SmoothBox) {
    struct Case {
        const char* name;
        ObjectBox next, previous, want;
    };
    const Case cases[] = {
        {"20 % wider: 0.7 previous + 0.3 new, left edge kept",
         {0.5f, 0.4f, 0.12f, 0.2f, 0, 1},
         {0.5f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.5f, 0.4f, 0.106f, 0.2f, 0, 1}},
        {"5 % wider: its own width",
         {0.5f, 0.4f, 0.105f, 0.2f, 0, 1},
         {0.5f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.5f, 0.4f, 0.105f, 0.2f, 0, 1}},
        // Only the left edge moved (and the bottom a little): the top-right corners coincide, so
        // the box is laid out from there with the smoothed width 0.15 - 0.7 * 0.05.
        {"right edge kept",
         {0.45f, 0.4f, 0.15f, 0.21f, 0, 1},
         {0.5f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.6f - 0.115f, 0.4f, 0.115f, 0.21f, 0, 1}},
        {"bottom-left corner kept",
         {0.5f, 0.35f, 0.101f, 0.25f, 0, 1},
         {0.5f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.5f, 0.6f - 0.215f, 0.101f, 0.215f, 0, 1}},
        {"left of the seam comes back at the right",
         {-0.02f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.0f, 0.41f, 0.1f, 0.2f, 0, 1},
         {0.98f, 0.4f, 0.1f, 0.2f, 0, 1}},
        {"no corner strictly nearest: the new corner",
         {0.6f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.5f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.6f, 0.4f, 0.1f, 0.2f, 0, 1}},
        // Both right corners stay put: a tie, so the new box's corner, with the smoothed width.
        {"two corners nearest: the new corner",
         {0.45f, 0.4f, 0.15f, 0.2f, 0, 1},
         {0.5f, 0.4f, 0.1f, 0.2f, 0, 1},
         {0.45f, 0.4f, 0.115f, 0.2f, 0, 1}},
        {"size clamped, label 1",
         {0.5f, 0.2f, 1.5f, 0.2f, 0.9f, 7},
         {0.5f, 0.2f, 1.45f, 0.2f, 0, 1},
         {0.5f, 0.2f, 1.0f, 0.2f, 0, 1}},
    };
    for (const Case& c : cases) {
        const ObjectBox out = smoothBox(c.next, c.previous, 0.3f, 1.0f, 0.1f);
        EXPECT_NEAR(out.x, c.want.x, 1e-6) << c.name;
        EXPECT_NEAR(out.y, c.want.y, 1e-6) << c.name;
        EXPECT_NEAR(out.w, c.want.w, 1e-6) << c.name;
        EXPECT_NEAR(out.h, c.want.h, 1e-6) << c.name;
        EXPECT_EQ(out.score, 0.0f) << c.name;
        EXPECT_EQ(out.label, 1) << c.name;
    }
}

TEST(RegularTracker, OverlapWithTheAddedOne) {
    struct Case {
        const char* name;
        std::array<float, 4> a, b;
        float overlap;
    };
    const Case cases[] = {
        {"identical", {0.2f, 0.3f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.1f, 0.1f}, 1.0f},
        // iw = 1 - 0.05 = 0.95, ih = 1.1: 1.045 / (2 * 1.21 - 1.045).
        {"side by side 0.05 apart", {0.2f, 0.3f, 0.1f, 0.1f}, {0.35f, 0.3f, 0.1f, 0.1f}, 0.76f},
        {"more than one unit apart", {0.0f, 0.0f, 0.1f, 0.1f}, {1.2f, 0.0f, 0.1f, 0.1f}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(regularOverlap(c.a, c.b), c.overlap, 1e-3) << c.name;
    const auto matrix = iouMatrix({cases[0].a, cases[2].a}, {cases[0].b, cases[1].b, cases[2].b});
    ASSERT_EQ(matrix.size(), 2u);
    ASSERT_EQ(matrix[0].size(), 3u);
    EXPECT_NEAR(matrix[0][1], 0.76f, 1e-3);
    TrackRecord target;
    target.box = cases[0].a;
    EXPECT_TRUE(iouDistance(target, {}).empty());
}

TrackRecord candidate(std::array<float, 4> box) {
    TrackRecord c;
    c.box = box;
    return c;
}

// A panorama with the walker at `box` (fractions) for the regular tracker's re-find.
cv::Mat sceneWith(const std::vector<std::pair<std::array<float, 4>, int>>& figures) {
    std::vector<Figure> f;
    for (const auto& [b, channel] : figures)
        f.push_back({{b[0] * 1024, b[1] * 512, b[2] * 1024, b[3] * 512}, channel});
    return walkerScene(f);
}

TEST(RegularTracker, StatesFromScriptedCandidates) {
    const std::array<float, 4> start{0.45f, 0.4f, 0.05f, 0.2f};
    const cv::Mat first = sceneWith({{start, 2}});
    RegularTracker tracker(colourNetworks());
    tracker.init(first, start);
    EXPECT_EQ(tracker.target().state, TrackRecord::kTracked);
    RenderCount count;
    const QmzRenderView render = [&](float a, float, float, float) {
        ++(a <= 0 ? count.whole : count.crops);
        return first;
    };

    // A candidate where the prediction puts the target: overlap 1, updated and reported.
    auto found = tracker.track(render, {candidate(tracker.target().box)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].state, TrackRecord::kTracked);
    EXPECT_NEAR(found[0].box[0], start[0], 1e-4);
    EXPECT_NEAR(tracker.target().mean(0), 0.5f, 1e-6) << "centred for the next frame";

    // No candidate: lost, nothing reported; still lost ten frames after the last update.
    for (int frame = 2; frame <= 11; ++frame) {
        EXPECT_TRUE(tracker.track(render, {}).empty()) << frame;
        EXPECT_EQ(tracker.target().state, TrackRecord::kLost) << frame;
    }
    // Eleven frames after it: removed. No render so far: a lost target uses only overlaps.
    EXPECT_TRUE(tracker.track(render, {}).empty());
    EXPECT_EQ(tracker.target().state, TrackRecord::kRemoved);
    EXPECT_EQ(count.whole + count.crops, 0);

    // Removed: every frame looks at the whole panorama and scores each candidate; a bystander
    // (bright in channel 1) and a dark patch do not pass 0.998.
    const std::array<float, 4> bystander{0.2f, 0.4f, 0.05f, 0.2f}, patch{0.7f, 0.1f, 0.05f, 0.2f};
    const std::array<float, 4> walker{0.6f, 0.35f, 0.05f, 0.2f}, twin{0.3f, 0.5f, 0.05f, 0.2f};
    const cv::Mat second = sceneWith({{bystander, 1}, {walker, 2}, {twin, 2}});
    const QmzRenderView renderSecond = [&](float a, float, float, float) {
        ++(a <= 0 ? count.whole : count.crops);
        return second;
    };
    EXPECT_TRUE(tracker.track(renderSecond, {candidate(bystander), candidate(patch)}).empty());
    EXPECT_EQ(count.whole, 1);
    EXPECT_EQ(tracker.target().state, TrackRecord::kRemoved);
    // The first candidate above 0.998 in list order is taken back, wherever it is.
    found = tracker.track(renderSecond, {candidate(bystander), candidate(walker), candidate(twin)});
    EXPECT_EQ(count.whole, 2);
    EXPECT_EQ(count.crops, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(tracker.target().state, TrackRecord::kTracked);
    EXPECT_EQ(tracker.target().frame, tracker.frameCount());
    EXPECT_GT(found[0].box[0], 0.5f) << "corrected towards the walker at 0.6";
    EXPECT_GT(tracker.target().mean(0), 0.5f) << "the centre is not reset on a re-find";
}

TEST(RegularTracker, ACandidateOverlappingTooLittleLosesTheTarget) {
    const std::array<float, 4> start{0.45f, 0.4f, 0.05f, 0.2f};
    RegularTracker tracker(colourNetworks());
    tracker.init(sceneWith({{start, 2}}), start);
    const QmzRenderView render = [](float, float, float, float) { return cv::Mat(); };
    // 0.3 to the left: below the match limit, matched, but an overlap of about 0.67.
    EXPECT_TRUE(tracker.track(render, {candidate({0.15f, 0.4f, 0.05f, 0.2f})}).empty());
    EXPECT_EQ(tracker.target().state, TrackRecord::kLost);
    // Lost, then a fitting candidate: tracked again.
    EXPECT_EQ(tracker.track(render, {candidate(tracker.target().box)}).size(), 1u);
    EXPECT_EQ(tracker.target().state, TrackRecord::kTracked);
}

// Finds the scene's figures in an image: one detector row per connected region bright in
// channel 1 or 2, in fractions of the 256 x 256 input, objectness 0.9.
class FigureEngine : public DetectorEngine {
public:
    int32_t init(void*) override {
        mShapes = {{"images", {1, 3, 256, 256}}, {"output0", {1, 4080, 6}}};
        return 0;
    }
    int32_t forward(const cv::Mat& image, DetectorOutputs& outputs) override {
        if (image.cols != 256 || image.rows != 256) return 2;
        std::vector<cv::Mat> planes;
        cv::split(image, planes);
        cv::Mat bright = (planes[1] > 150) | (planes[2] > 150);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(bright, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        std::vector<Row> rows;
        for (const auto& contour : contours) {
            const cv::Rect r = cv::boundingRect(contour);
            if (r.area() < 20) continue;
            rows.push_back({(r.x + r.width / 2.0f) / 256, (r.y + r.height / 2.0f) / 256, r.width / 256.0f,
                            r.height / 256.0f, 0.9f});
        }
        outputs.emplace("output0", detectorOutput(rows));
        return 0;
    }
    const DetectorShapes& shapes() const override { return mShapes; }

private:
    DetectorShapes mShapes;
};

class TrackingContext : public testing::Test {
protected:
    void start(bool mode, SiameseNetworks networks) {
        ContextSeam seam;
        seam.makeEngine = [] { return std::make_unique<FigureEngine>(); };
        seam.networks = networks;
        ASSERT_EQ(qmz::init(&mHandle, mode, false, seam), 0);
    }
    void TearDown() override { qmz::release(mHandle); }

    TrackingClient client(const cv::Rect2f& box) {
        return TrackingClient([this](const auto& render, const ObjectInfo* in,
                                     ObjectInfo* out) { return qmz::tracking(mHandle, render, in, out); },
                              fractions(box));
    }

    void* mHandle = nullptr;
};

TEST_F(TrackingContext, WithoutNetworksTheTargetIsLostOnTheSixthStep) {
    TerminalLog log;
    start(true, {});
    const cv::Mat frame = walkerScene({{{500, 200, 48, 96}, 2}});
    const ObjectInfo box{0.3f, 0.4f, 0.05f, 0.2f, 7};
    RenderCount count;
    std::vector<int32_t> codes;
    for (int step = 0; step < 8; ++step) {
        ObjectInfo result{};
        codes.push_back(qmz::tracking(
            mHandle,
            [&](float a, float b, float c, float d) {
                ++(a <= 0 ? count.whole : count.crops);
                return renderShifted(frame, 0, a, b, c, d);
            },
            &box, &result));
        EXPECT_EQ(result.x, box.x);
        EXPECT_EQ(result.w, box.w);
        EXPECT_EQ(result.label, 7);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0, 0, 0, 12, 12, 12}));
    EXPECT_EQ(count.whole, 1);
    EXPECT_EQ(count.crops, 0);
    EXPECT_EQ(linesWith(log.stop(), "red", "pid network load model failed [1]").size(), 1u);
}

TEST_F(TrackingContext, WhatRenderViewThrowsStaysInsideAsAStepWithoutResult) {
    start(true, colourNetworks());
    const ObjectInfo box{0.3f, 0.4f, 0.05f, 0.2f, 3};
    TerminalLog log;
    std::vector<int32_t> codes;
    for (int step = 0; step < 6; ++step) {
        ObjectInfo result{};
        codes.push_back(qmz::tracking(
            mHandle, [](float, float, float, float) -> cv::Mat { throw std::runtime_error("no frame"); },
            &box, &result));
        EXPECT_EQ(result.x, box.x);
        EXPECT_EQ(result.label, 3);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0, 0, 0, 12}));
    // The tracker made by the first step never started, so no later step asks for a crop.
    EXPECT_EQ(linesWith(log.stop(), "red", "qmz tracking step failed: no frame").size(), 1u);
}

TEST_F(TrackingContext, DeepTrackerFollowsAWalkerAcrossTheSeam) {
    start(true, colourNetworks());
    // 48 x 96 pixels, 6 pixels a frame to the right from x 700: over the seam at frame 54.
    const auto truth = [](int frame) { return cv::Rect2f(700.0f + 6 * frame, 200, 48, 96); };
    TrackingClient tracking = client(truth(0));
    int good = 0;
    float worst = 1;
    for (int frame = 0; frame < 150; ++frame) {
        RenderCount count;
        ASSERT_EQ(tracking.step(walkerScene({{truth(frame), 2}, {{200, 220, 40, 80}, 1}}), &count), 0)
            << frame;
        EXPECT_EQ(count.whole, frame == 0 ? 1 : 0);
        EXPECT_EQ(count.crops, frame == 0 ? 0 : 1);
        if (frame == 0) continue;
        const float iou = seamIoU(tracking.target(), fractions(truth(frame)));
        worst = std::min(worst, iou);
        if (iou > 0.5f) ++good;
    }
    EXPECT_GE(good, 0.9 * 149) << "worst IoU " << worst;
}

TEST_F(TrackingContext, AfterALongOcclusionTheCropsEndAndTheSixthEmptyStepLosesTheTarget) {
    start(true, colourNetworks());
    const cv::Rect2f walker(400, 200, 48, 96);
    TrackingClient tracking = client(walker);
    ASSERT_EQ(tracking.step(walkerScene({{walker, 2}})), 0);
    for (int frame = 1; frame < 10; ++frame) ASSERT_EQ(tracking.step(walkerScene({{walker, 2}})), 0);
    // Hidden: every frame scores low; the 90th low frame ends the crops and gives no result.
    const cv::Mat empty = walkerScene({});
    int steps = 0;
    RenderCount count;
    while (count.crops < 90 && steps < 200) {
        ASSERT_EQ(tracking.step(empty, &count), 0);
        ++steps;
    }
    EXPECT_EQ(steps, 90);
    std::vector<int32_t> codes;
    for (int step = 0; step < 6; ++step) codes.push_back(tracking.step(empty, &count));
    EXPECT_EQ(count.crops, 90);
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0, 0, 12, 12}));
}

TEST_F(TrackingContext, RegularTrackerRefindsAWalkerAfterItWasRemoved) {
    start(false, colourNetworks());
    const auto walker = [](int frame) { return cv::Rect2f(480.0f + 2 * frame, 200, 48, 96); };
    const cv::Rect2f bystander(250, 210, 48, 96);
    TrackingClient tracking = client(walker(0));
    RenderCount count;
    int code = tracking.step(walkerScene({{walker(0), 2}, {bystander, 1}}), &count);
    ASSERT_EQ(code, 0);
    // Followed by re-detection: each step one central view, no crop.
    for (int frame = 1; frame < 20; ++frame) {
        ASSERT_EQ(tracking.step(walkerScene({{walker(frame), 2}, {bystander, 1}}), &count), 0) << frame;
        EXPECT_GT(seamIoU(tracking.target(), fractions(walker(frame))), 0.5f) << frame;
    }
    EXPECT_EQ(count.views, 19);
    EXPECT_EQ(count.crops, 0);
    EXPECT_EQ(count.whole, 1);

    // Gone from view for 15 frames: lost (12 after the sixth empty step), removed after more
    // than 10 frames; from then on every step renders the whole panorama to re-find it.
    std::vector<int32_t> codes;
    for (int frame = 20; frame < 35; ++frame)
        codes.push_back(tracking.step(walkerScene({{bystander, 1}}), &count));
    EXPECT_EQ(codes[4], 0);
    EXPECT_EQ(codes[5], 12);
    EXPECT_EQ(count.whole, 1 + 15 - 11);

    // Back, 40 pixels further on: the bystander is passed over, the walker taken back.
    const cv::Rect2f back(walker(19).x + 40, 200, 48, 96);
    code = tracking.step(walkerScene({{back, 2}, {bystander, 1}}), &count);
    EXPECT_EQ(code, 0);
    EXPECT_GT(seamIoU(tracking.target(), fractions(back)), 0.5f);
    for (int frame = 1; frame < 5; ++frame) {
        const cv::Rect2f moved(back.x + 2 * frame, 200, 48, 96);
        EXPECT_EQ(tracking.step(walkerScene({{moved, 2}, {bystander, 1}}), &count), 0);
        EXPECT_GT(seamIoU(tracking.target(), fractions(moved)), 0.5f) << frame;
    }
}

TEST(DeepTracker, ReportsWhileActiveCentredForTheNextFrame) {
    const cv::Mat scene = walkerScene({{{400, 200, 48, 96}, 2}});
    DeepTracker tracker(colourNetworks());
    tracker.init(scene, {400 / 1024.0f, 200 / 512.0f, 48 / 1024.0f, 96 / 512.0f});
    const QmzRenderView render = [&](float a, float b, float c, float d) {
        return renderShifted(scene, 0, a, b, c, d);
    };
    const auto found = tracker.track(render, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].state, TrackRecord::kTracked);
    EXPECT_EQ(found[0].frame, 1);
    EXPECT_NEAR(found[0].mean(0), 424 / 1024.0f, 0.02f);
    EXPECT_EQ(tracker.target().mean(0), 0.5f);
    EXPECT_NEAR(tracker.target().box[0], 0.5f - found[0].box[2] / 2, 1e-6);
}

}  // namespace
