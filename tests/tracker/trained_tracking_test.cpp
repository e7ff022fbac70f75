// The shipped libQMZ.Windows.so with its trained detector and Siamese networks, driven as the
// AI-tracking client drives it (roll to the target, the centred box, the client's crops): a
// generator walker followed across the seam for 150 frames; a hidden walker lost after the
// low-score limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "PeopleScene.h"
#include "tests/tracker/DetectorViews.h"
#include "tests/tracker/TerminalLog.h"
#include "tests/tracker/WalkerScene.h"
#include "tracker/QmzApi.h"

namespace {

using gf::Detection::ObjectInfo;
using namespace orvex::test;
using orvex::peoplegen::PeopleScene;

ObjectInfo fractionsOf(const orvex::peoplegen::Box& b) {
    return fractions(cv::Rect2f(b.x, b.y, b.w, b.h));
}

class TrainedTracking : public ::testing::Test {
protected:
    void start() {
        if (handle) qmzRelease(handle);
        handle = nullptr;
        ASSERT_EQ(qmzInit(&handle, true, false), 0);
    }
    void TearDown() override {
        if (handle) qmzRelease(handle);
    }
    TrackingClient client(const ObjectInfo& box) {
        return TrackingClient([this](const auto& render, const ObjectInfo* in,
                                     ObjectInfo* out) { return qmzTracking(handle, render, in, out); },
                              box);
    }
    void* handle = nullptr;
};

TEST_F(TrainedTracking, FollowsAWalkerAcrossTheSeam) {
    for (const uint64_t seed : {910001u, 910002u, 910003u, 910004u, 910005u, 910006u}) {
        SCOPED_TRACE(seed);
        start();
        PeopleScene scene(seed, 3, true);
        // The followed walker crosses the seam near frame 75.
        auto& walker = scene.people()[0];
        walker.speed = walker.speed > 0 ? 2.5f : -2.5f;
        walker.footX = walker.speed > 0 ? 1024 - 75 * 2.5f : 75 * 2.5f;
        TrackingClient tracking = client(fractionsOf(scene.render(0).boxes[0]));
        int good = 0;
        float worst = 1;
        for (int frame = 0; frame < 150; ++frame) {
            const auto f = scene.render(frame);
            TerminalLog quiet;
            const int32_t code = tracking.step(clientFrame(f));
            quiet.stop();
            EXPECT_EQ(code, 0) << frame;
            if (code) break;
            if (frame == 0) continue;
            const float iou = seamIoU(tracking.target(), fractionsOf(f.boxes[0]));
            worst = std::min(worst, iou);
            if (iou > 0.5f) ++good;
        }
        std::printf("seed %llu: IoU above 0.5 in %d of 149 frames, worst %.2f\n", (unsigned long long)seed,
                    good, worst);
        EXPECT_GE(good, 0.9 * 149);
    }
}

TEST_F(TrainedTracking, AfterALongOcclusionTheCropsEndAndTheSixthEmptyStepLosesTheTarget) {
    start();
    PeopleScene scene(910011, 1, true);
    TrackingClient tracking = client(fractionsOf(scene.render(0).boxes[0]));
    RenderCount count;
    for (int frame = 0; frame < 10; ++frame) {
        TerminalLog quiet;
        ASSERT_EQ(tracking.step(clientFrame(scene.render(frame)), &count), 0) << frame;
    }
    ASSERT_EQ(count.crops, 9);
    // The walker is hidden: the background alone scores low, all but a few frames, so the 90th
    // low frame soon ends the crops; from then on the sixth step without a result loses the target.
    cv::Mat empty;
    cv::cvtColor(scene.background(), empty, cv::COLOR_BGR2RGBA);
    std::vector<int32_t> codes;
    for (int step = 0; step < 200 && codes.size() < 6; ++step) {
        const int before = count.crops;
        TerminalLog quiet;
        const int32_t code = tracking.step(empty, &count);
        if (count.crops == before) codes.push_back(code);
    }
    EXPECT_GE(count.crops, 9 + 90);
    EXPECT_LE(count.crops, 9 + 110) << "hardly a frame of the background scores high";
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0, 0, 12, 12}));
}

}  // namespace
