// The Siamese tracker on the contract networks of tools/trackmodels: the load reasons and their
// log line, the fast exponential, the square crop, the window, and the tracking arithmetic with
// heads whose answer is known (a peak at a chosen place, logit 0 everywhere, a colour follower).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tracker/ContractModels.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/SiameseTracker.h"

namespace {

using namespace orvex::test;

SiameseNetworks networks(const std::string& backbone, const std::string& head) {
    const ModelBytes b = contractModel(backbone), h = contractModel(head);
    return {b.data, b.size, h.data, h.size};
}

// A panorama of dark noise-free grey with a block bright in channel 2 (the network's first).
cv::Mat panorama(cv::Rect bright = {}, int channels = 4) {
    cv::Mat image(512, 1024, CV_8UC(channels), cv::Scalar(30, 40, 20, 255));
    if (!bright.empty()) image(bright).setTo(cv::Scalar(30, 40, 250, 255));
    return image;
}

struct RenderCall {
    float a, b, c, d;
};

// A render callback that notes its calls and hands back `view` for every crop.
struct Recorder {
    std::vector<RenderCall> calls;
    cv::Mat view = cv::Mat(256, 256, CV_8UC4, cv::Scalar(30, 40, 20, 255));
    QmzRenderView callback() {
        return [this](float a, float b, float c, float d) {
            calls.push_back({a, b, c, d});
            return view;
        };
    }
};

TEST(SiameseTracker, LoadReasons) {
    static const std::string kGarbage = "7767517 not a network";
    const SiameseNetworks good = networks("backbone", "head_peak");
    const auto* garbage = reinterpret_cast<const uint8_t*>(kGarbage.data());
    struct Case {
        const char* name;
        SiameseNetworks networks;
        int reason;
    };
    const Case cases[] = {
        {"both fit", good, 0},
        {"backbone does not parse", {garbage, kGarbage.size(), good.head, good.headSize}, 1},
        {"no backbone", {nullptr, 0, good.head, good.headSize}, 1},
        {"backbone of 32 channels", networks("backbone_wrong", "head_peak"), 2},
        {"head is a backbone", {good.backbone, good.backboneSize, good.backbone, good.backboneSize}, 4},
        {"head does not parse", {good.backbone, good.backboneSize, garbage, kGarbage.size()}, 3},
        {"head cut short", {good.backbone, good.backboneSize, good.head, good.headSize / 2}, 3},
        {"head of one class", networks("backbone", "head_wrong"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalLog log;
        SiameseTracker tracker(c.networks);
        const auto red = linesWith(log.stop(), "red", "pid network load model failed");
        EXPECT_EQ(tracker.loadFailure(), c.reason);
        if (c.reason == 0) {
            EXPECT_TRUE(red.empty());
            continue;
        }
        ASSERT_EQ(red.size(), 1u);
        EXPECT_EQ(red[0].text, "pid network load model failed [" + std::to_string(c.reason) + "]");
        // Without networks the tracker never starts: no crops are asked for.
        tracker.init(panorama({400, 200, 48, 96}), 400, 200, 48, 96);
        Recorder recorder;
        tracker.update(recorder.callback());
        EXPECT_FALSE(tracker.active());
        EXPECT_TRUE(recorder.calls.empty());
        EXPECT_EQ(tracker.scoreCandidate(panorama(), 400, 200, 48, 96), 0.0f);
    }
}

TEST(SiameseTracker, FastExponential) {
    struct Case {
        float t;
        uint32_t bits;
    };
    // Bit patterns worked out by hand from int((126.934906 + 1.4426950409 t) * 2^23).
    const Case cases[] = {
        {0.0f, 1064807167u},
        {1.0f, 1076909371u},
        {-1.0f, 1052704964u},
        {10.0f, 1185829199u},
        {-10.0f, 943785136u},
        {88.0f, 2129801046u},
        {-87.0f, 11915492u},
        // Beyond the range the argument is clamped: a sure target scores 1, not 0.
        {100.0f, 2129801046u},
        {-100.0f, 11915492u},
        {-88.0f, 11915492u},
        {89.0f, 2129801046u},
    };
    for (const Case& c : cases) {
        const float e = fastExp(c.t);
        uint32_t bits;
        std::memcpy(&bits, &e, sizeof bits);
        EXPECT_EQ(bits, c.bits) << c.t;
    }
    for (float t = -87; t <= 88; t += 0.25f) EXPECT_NEAR(fastExp(t) / std::exp(double(t)), 1.0, 0.062) << t;
    EXPECT_NEAR(1 / (1 + fastExp(-100.0f)), 1.0f, 1e-6);
    EXPECT_NEAR(1 / (1 + fastExp(100.0f)), 0.0f, 1e-6);
}

TEST(SiameseTracker, CropSquare) {
    // A 10 x 10 image whose pixel (x, y) holds x, y and 200 in its three channels.
    cv::Mat image(10, 10, CV_8UC3);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) image.at<cv::Vec3b>(y, x) = {uint8_t(x), uint8_t(y), 200};
    const cv::Scalar fill(77, 88, 99);
    struct Case {
        const char* name;
        cv::Point2f centre;
        int side;
        cv::Point corner;  // image pixel at the crop's top-left; negative: in the border
    };
    const Case cases[] = {
        // c = 2.5: corner round(5 - 2.5) = 3 (halves away from zero).
        {"inside", {5, 5}, 4, {3, 3}},
        {"fraction rounds down", {4.4f, 5.6f}, 4, {2, 3}},
        {"left and top border, halves away from zero", {0, 0}, 4, {-3, -3}},
        {"right and bottom border", {9, 8}, 4, {7, 6}},
        {"odd side", {5, 5}, 3, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat crop = SiameseTracker::cropSquare(image, c.centre, c.side, c.side, fill);
        ASSERT_EQ(crop.size(), cv::Size(c.side, c.side));
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x) {
                const int sx = c.corner.x + x, sy = c.corner.y + y;
                const cv::Vec3b want = sx < 0 || sy < 0 || sx > 9 || sy > 9
                                           ? cv::Vec3b(77, 88, 99)
                                           : cv::Vec3b(uint8_t(sx), uint8_t(sy), 200);
                ASSERT_EQ(crop.at<cv::Vec3b>(y, x), want) << x << "," << y;
            }
    }
    EXPECT_EQ(SiameseTracker::cropSquare(image, {5, 5}, 8, 4, fill).size(), cv::Size(8, 8));
    EXPECT_TRUE(SiameseTracker::cropSquare(image, {5, 5}, 8, 0, fill).empty());
}

TEST(SiameseTracker, WindowAndGrid) {
    const SiameseTracker tracker(networks("backbone", "head_peak"));
    const auto hann = [](int i) { return 0.5 - 0.5 * std::cos(2 * M_PI * i / 15); };
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const int i = r * 16 + c;
            EXPECT_NEAR(tracker.window()[i], hann(r) * hann(c), 1e-6);
            EXPECT_EQ(tracker.gridX()[i], 16.0f * c);
            EXPECT_EQ(tracker.gridY()[i], 16.0f * r);
        }
    EXPECT_EQ(tracker.window()[0], 0.0f);
    EXPECT_NEAR(tracker.window()[7 * 16 + 8], 0.9781 * 0.9781 + 0.0, 0.03);
}

TEST(SiameseTracker, PeakHeadMovesAndResizesAsWorkedOutByHand) {
    // The head peaks (logit 8) at row 5, column 9, the grid point (144, 80), with distances 20,
    // 30, 40, 50 to the edges: box (124, 50)-(184, 130), centre (154, 90) of the 256 search.
    SiameseTracker tracker(networks("backbone", "head_peak"));
    tracker.init(panorama(), 400, 200, 60, 100);
    ASSERT_TRUE(tracker.active());
    EXPECT_EQ(tracker.centre(), (std::array<int32_t, 2>{430, 250}));
    Recorder recorder;
    tracker.update(recorder.callback());
    // p = 80, s_z = sqrt(140 * 180) = 158.745, scale = 0.800025, s_x = s_z + 2 * 64.5 / scale.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_NEAR(recorder.calls[0].a, 319.990f / 1024, 1e-5);
    EXPECT_NEAR(recorder.calls[0].b, 319.990f / 512, 1e-5);
    EXPECT_NEAR(recorder.calls[0].c, 1 - 860.0f / 1024, 1e-6);
    EXPECT_NEAR(recorder.calls[0].d, 1 - 500.0f / 512, 1e-6);
    // cx = int(430 + 26 / scale) = 462, cy = int(250 - 38 / scale) = 202; the learning rate
    // penalty * score * 0.39 = 0.946091 * 0.999660 * 0.39 blends the width 60 / scale = 75 into 60.
    EXPECT_EQ(tracker.centre(), (std::array<int32_t, 2>{462, 202}));
    EXPECT_EQ(tracker.size()[0], 65.0f);
    EXPECT_NEAR(tracker.lastScore(), 0.999660f, 1e-5);

    // The same step through trackCrop, before the integer clamps.
    std::array<int32_t, 2> centre{430, 250};
    std::array<float, 2> size{0.800025f * 60, 0.800025f * 100};
    float score = 0;
    tracker.trackCrop(recorder.view, centre, size, 0.800025f, score);
    EXPECT_EQ(centre, (std::array<int32_t, 2>{462, 202}));
    EXPECT_NEAR(size[0], 65.5319f, 1e-3);
    EXPECT_NEAR(size[1], 99.9989f, 1e-3);
}

TEST(SiameseTracker, SearchSideAndClamps) {
    struct Case {
        const char* name;
        const char* head;
        cv::Rect2f box;
        float side;  // the search side asked for, in panorama pixels
        std::array<int32_t, 2> centre;
    };
    const Case cases[] = {
        // s_z = 20, s_x = 40.3 by its size: held at 45. Scale 6.35: int(505 + 26 / 6.35) = 509,
        // int(205 - 38 / 6.35) = 199.
        {"10 x 10 target", "head_peak", {500, 200, 10, 10}, 45, {509, 199}},
        // Centre 1020 + 32 lands past the right border: clamped to 1024, not wrapped.
        {"right border", "head_peak", {990, 200, 60, 100}, 319.990f, {1024, 202}},
        // Equal scores everywhere: the window's four equal maxima tie, and the first of them,
        // the grid point (112, 112), wins: 16 / scale = 19.9994 up and left.
        {"ties go to the first", "head_zero", {400, 200, 60, 100}, 319.990f, {410, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiameseTracker tracker(networks("backbone", c.head));
        tracker.init(panorama(), c.box.x, c.box.y, c.box.width, c.box.height);
        Recorder recorder;
        tracker.update(recorder.callback());
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_NEAR(recorder.calls[0].a * 1024, c.side, 1e-3);
        EXPECT_NEAR(recorder.calls[0].b * 512, c.side, 1e-3);
        EXPECT_EQ(tracker.centre(), c.centre);
    }
}

TEST(SiameseTracker, NinetyLowScoresConsecutiveOrNotEndTheCrops) {
    struct Case {
        const char* name;
        const char* head;
        bool alternate;  // every other view shows the target filling the crop
    };
    const Case cases[] = {{"logit 0", "head_zero", false},
                          {"colour, every other frame", "head_colour", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiameseTracker tracker(networks("backbone", c.head));
        tracker.init(panorama({400, 200, 48, 96}), 400, 200, 48, 96);
        int calls = 0;
        bool dark = false;
        const QmzRenderView render = [&](float, float, float, float) {
            ++calls;
            const bool target = c.alternate && !dark && calls % 2 == 0;
            return cv::Mat(256, 256, CV_8UC4,
                           target ? cv::Scalar(30, 40, 250, 255) : cv::Scalar(30, 40, 20, 255));
        };
        while (tracker.lowScoreCount() < 89 && calls < 1000) tracker.update(render);
        EXPECT_EQ(calls, c.alternate ? 177 : 89);
        EXPECT_TRUE(tracker.active());
        dark = true;
        tracker.update(render);
        EXPECT_FALSE(tracker.active());
        EXPECT_EQ(tracker.lowScoreCount(), 90);
        tracker.update(render);
        EXPECT_EQ(calls, c.alternate ? 178 : 90);
    }
}

TEST(SiameseTracker, AnUnusableSearchImageIsALowScoreFrame) {
    SiameseTracker tracker(networks("backbone", "head_colour"));
    tracker.init(panorama({400, 200, 48, 96}), 400, 200, 48, 96);
    const cv::Mat views[] = {cv::Mat(), cv::Mat(255, 256, CV_8UC4, cv::Scalar::all(250)),
                             cv::Mat(256, 256, CV_8UC1, cv::Scalar::all(250)),
                             cv::Mat(256, 256, CV_16UC4, cv::Scalar::all(250))};
    int low = 0;
    for (const cv::Mat& view : views) {
        TerminalLog log;
        tracker.update([&](float, float, float, float) { return view; });
        EXPECT_EQ(linesWith(log.stop(), "red", "pid search image not usable").size(), 1u);
        EXPECT_EQ(tracker.lowScoreCount(), ++low);
        EXPECT_EQ(tracker.centre(), (std::array<int32_t, 2>{424, 248}));
    }
}

TEST(SiameseTracker, ScoreCandidateLeavesTheTrackerAsItWas) {
    SiameseTracker tracker(networks("backbone", "head_colour"));
    const cv::Rect target(400, 200, 48, 96);
    tracker.init(panorama(target), 400, 200, 48, 96);
    Recorder recorder;
    tracker.update(recorder.callback());  // a dark view: one low score
    const auto centre = tracker.centre();
    const auto size = tracker.size();
    const float score = tracker.lastScore();

    const cv::Mat frame = panorama({700, 150, 48, 96}, 3);
    EXPECT_GT(tracker.scoreCandidate(frame, 700, 150, 48, 96), 0.998f) << "the bright figure";
    EXPECT_LT(tracker.scoreCandidate(frame, 200, 300, 48, 96), 0.5f) << "background";
    // No area: no crop at all.
    EXPECT_EQ(tracker.scoreCandidate(frame, 700, 150, 0, 96), 0.0f);
    EXPECT_EQ(tracker.scoreCandidate(frame, 700, 150, 48, -5), 0.0f);
    EXPECT_EQ(tracker.centre(), centre);
    EXPECT_EQ(tracker.size(), size);
    EXPECT_EQ(tracker.lastScore(), score);
    EXPECT_EQ(tracker.lowScoreCount(), 1);
    EXPECT_TRUE(tracker.active());
}

TEST(SiameseTracker, ACandidateAtTheBorderIsPaddedWithTheFirstFramesMean) {
    // A first frame almost wholly bright: its mean colour fills the square where a candidate at
    // the corner of a dark frame reaches outside, so the colour head finds its target there.
    for (const bool bright : {true, false}) {
        SiameseTracker tracker(networks("backbone", "head_colour"));
        tracker.init(bright ? panorama({0, 0, 1024, 512}) : panorama(), 400, 200, 48, 96);
        const float score = tracker.scoreCandidate(panorama({}, 3), 0, 0, 48, 96);
        if (bright)
            EXPECT_GT(score, 0.96f);
        else
            EXPECT_LT(score, 0.5f);
    }
}

}  // namespace
