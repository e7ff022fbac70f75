// The shipped libQMZ.Windows.so with its trained person detector, driven as the AI-tracking
// client drives it: whole 1024 x 512 generator panoramas in red, green, blue, alpha. Held-out
// scenes (seeds training never saw, people across the seam among them) are found with recall
// and precision of at least 0.9 at IoU 0.5 on the 360-degree strip, counting the people the
// detection can return; empty scenes give empty lists; the same frame gives the same boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "DetectionScore.h"
#include "PeopleScene.h"
#include "tests/tracker/DetectorViews.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/QmzApi.h"

namespace {

using gf::Detection::ObjectInfo;
using orvex::peoplegen::Box;
using orvex::peoplegen::PeopleScene;

constexpr uint64_t kHeldOutSeed = 900100;  // training used seeds below 500000

class TrackerDetectorShipped : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qmzInit(&handle, true, false), 0); }
    void TearDown() override { qmzRelease(handle); }

    std::vector<ObjectInfo> detect(const cv::Mat& rgba, int index = 0) {
        std::vector<ObjectInfo> found;
        bool called = false;
        orvex::test::TerminalLog quiet;  // the per-pass log lines stay out of the test's output
        const int32_t code = qmzDetection(handle, index, rgba, [&](std::vector<ObjectInfo>& list) {
            found = list;
            called = true;
        });
        quiet.stop();
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(called) << "a synchronous context answers inside the call";
        return found;
    }

    static std::vector<Box> pixels(const std::vector<ObjectInfo>& list) {
        std::vector<Box> out;
        for (const auto& o : list) out.push_back({o.x * 1024, o.y * 512, o.w * 1024, o.h * 512});
        return out;
    }

    void* handle = nullptr;
};

TEST_F(TrackerDetectorShipped, HeldOutSceneRecallAndPrecision) {
    orvex::peoplegen::Score all, seam;
    for (int i = 0; i < 100; ++i) {
        const auto frame = PeopleScene(kHeldOutSeed + i).render();
        const auto found = pixels(detect(orvex::test::clientFrame(frame), i));
        all += orvex::peoplegen::score(frame.boxes, found);
        std::vector<Box> onSeam;
        for (const Box& b : frame.boxes)
            if (b.x + b.w > 1024) onSeam.push_back(b);
        const auto s = orvex::peoplegen::score(onSeam, found);
        seam.truth += s.truth, seam.found += s.found;
    }
    std::printf(
        "held-out scenes: %d people, recall %.3f, precision %.3f (%d detections); across the seam: "
        "%d of %d found\n",
        all.truth, all.recall(), all.precision(), all.detections, seam.found, seam.truth);
    EXPECT_GT(all.truth, 150);
    EXPECT_GT(seam.truth, 10) << "the scenes put people across the seam";
    EXPECT_GE(all.recall(), 0.9);
    EXPECT_GE(all.precision(), 0.9);
    EXPECT_GE(seam.found, seam.truth * 0.8);
}

TEST_F(TrackerDetectorShipped, EmptyScenesGiveEmptyLists) {
    int boxes = 0;
    for (int i = 0; i < 20; ++i)
        boxes +=
            int(detect(orvex::test::clientFrame(PeopleScene(kHeldOutSeed + 500 + i, 0).render())).size());
    EXPECT_EQ(boxes, 0);
}

TEST_F(TrackerDetectorShipped, SameFrameSameBoxes) {
    const cv::Mat frame = orvex::test::clientFrame(PeopleScene(kHeldOutSeed + 3).render());
    const auto first = detect(frame), second = detect(frame.clone());
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
        EXPECT_EQ(first[i].w, second[i].w);
        EXPECT_EQ(first[i].h, second[i].h);
        EXPECT_EQ(first[i].label, 1);
    }
}

}  // namespace
