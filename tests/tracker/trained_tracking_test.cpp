// The shipped libQMZ.Windows.so with its trained detector and Siamese networks, driven as the
// AI-tracking client drives it (roll to the target, the centred box, the client's crops): a
// generator walker followed across the seam for 150 frames; a hidden walker lost after the
// low-score limit; in the mode with re-detection a walker followed by the detector, removed while
// away from the central view and re-found by its Siamese score when it comes back. The Siamese
// networks alone see the flat figures they were trained on; where the pretrained detector takes
// part, the figures are shaded as it expects people.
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
using orvex::peoplegen::Look;
using orvex::peoplegen::PeopleScene;

ObjectInfo fractionsOf(const orvex::peoplegen::Box& b) {
    return fractions(cv::Rect2f(b.x, b.y, b.w, b.h));
}

class TrainedTracking : public ::testing::Test {
protected:
    void start(bool mode = true) {
        if (handle) qmzRelease(handle);
        handle = nullptr;
        ASSERT_EQ(qmzInit(&handle, mode, false), 0);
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
        PeopleScene scene(seed, 3, true, Look::Flat);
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
    PeopleScene scene(910011, 1, true, Look::Flat);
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

TEST_F(TrainedTracking, WithRedetectionAWalkerAwayIsRemovedAndRefoundOnItsReturn) {
    for (const uint64_t seed : {910021u, 910022u, 910023u, 910025u, 910026u}) {
        SCOPED_TRACE(seed);
        start(false);
        PeopleScene scene(seed, 2, true);
        // The walker slowly to the right from the middle, a bystander standing 200 pixels to its
        // left: both in the central view the detector looks at.
        auto& walker = scene.people()[0];
        auto& bystander = scene.people()[1];
        walker.footX = 512;
        walker.speed = 1.5f;
        walker.facingLeft = false;
        bystander.footX = 312;
        bystander.speed = 0;
        TrackingClient tracking = client(fractionsOf(scene.render(0).boxes[0]));
        RenderCount count;
        {
            TerminalLog quiet;
            ASSERT_EQ(tracking.step(clientFrame(scene.render(0)), &count), 0);
        }
        int good = 0;
        for (int frame = 1; frame < 30; ++frame) {
            const auto f = scene.render(frame);
            TerminalLog quiet;
            ASSERT_EQ(tracking.step(clientFrame(f), &count), 0) << frame;
            quiet.stop();
            if (seamIoU(tracking.target(), fractionsOf(f.boxes[0])) > 0.5f) ++good;
        }
        // Followed by re-detection: one central view a step, no crop.
        EXPECT_GE(good, 26) << "of 29 frames";
        EXPECT_EQ(count.views, 29);
        EXPECT_EQ(count.crops, 0);
        EXPECT_EQ(count.whole, 1);

        // Away on the far side for 15 frames: lost (12 on the sixth step without a result),
        // removed after more than 10 frames, then each step renders the whole panorama.
        PeopleScene away = scene;
        away.people()[0].footX += 512;
        std::vector<int32_t> codes;
        for (int frame = 30; frame < 45; ++frame) {
            TerminalLog quiet;
            codes.push_back(tracking.step(clientFrame(away.render(frame)), &count));
        }
        EXPECT_EQ(codes[4], 0);
        EXPECT_EQ(codes[5], 12);
        EXPECT_EQ(count.whole, 1 + 15 - 11) << "removed after more than 10 frames";
        const ObjectInfo held = tracking.target();

        // Back 40 pixels further on, clear of the box the client still holds: re-found (not the
        // bystander) and followed again.
        PeopleScene back = scene;
        back.people()[0].footX += 40;
        int refound = -1, after = 0;
        for (int frame = 45; frame < 60; ++frame) {
            const auto f = back.render(frame);
            TerminalLog quiet;
            const int32_t code = tracking.step(clientFrame(f), &count);
            quiet.stop();
            const float iou = seamIoU(tracking.target(), fractionsOf(f.boxes[0]));
            if (code == 0 && iou > 0.5f) {
                if (refound < 0) refound = frame;
                ++after;
            }
            EXPECT_LT(seamIoU(tracking.target(), fractionsOf(f.boxes[1])), 0.5f) << frame;
            if (frame == 45) {
                EXPECT_LT(seamIoU(held, fractionsOf(f.boxes[0])), 0.2f);
            }
        }
        std::printf(
            "seed %llu: followed in %d of 29 frames, re-found on frame %d of its return, then "
            "followed in %d of 15\n",
            (unsigned long long)seed, good, refound - 45, after);
        EXPECT_GE(refound, 45) << "re-found on its return";
        EXPECT_LE(refound, 47) << "within its first three frames back";
        EXPECT_GE(after, 12);
    }
}

}  // namespace
