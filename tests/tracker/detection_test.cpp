// Panorama detection: decodeOutput on hand-made byte rows, the grouping and suppression rules as
// tables, rollImage's column mapping, and the two-pass detection on a context whose scripted
// engine gives chosen rows for each pass.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "tests/tracker/ScriptedEngine.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/PanoramaDetection.h"
#include "tracker/QmzCalls.h"
#include "tracker/TrackerContext.h"

namespace {

using namespace orvex::test;

ObjectBox box(float x, float y, float w, float h, float score = 0.9f) {
    return {x, y, w, h, score, 1};
}

// Rows given directly as bytes: cx, cy, w, h, objectness, class.
cv::Mat byteRows(const std::vector<std::array<uint8_t, 6>>& rows) {
    cv::Mat out(int(rows.size()), 6, CV_8UC1);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 6; ++c) out.at<uint8_t>(int(i), c) = rows[i][c];
    return out;
}

TEST(TrackerDecodeOutput, RowsToBoxes) {
    constexpr float s = 0.010751248f;
    std::vector<ObjectBox> boxes;

    // Score byte 43 is 0.3978, below 0.4; 44 is 0.4085.
    decodeOutput(byteRows({{53, 53, 15, 53, 43, 0}}), boxes, 256, 256);
    EXPECT_TRUE(boxes.empty());
    decodeOutput(byteRows({{53, 53, 15, 53, 44, 0}}), boxes, 256, 256);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].score, 38 * s, 1e-6);
    EXPECT_NEAR(boxes[0].x, 47 * s - 9 * s / 2, 1e-5);
    EXPECT_NEAR(boxes[0].y, 47 * s - 47 * s / 2, 1e-5);
    EXPECT_NEAR(boxes[0].w, 9 * s, 1e-5);
    EXPECT_NEAR(boxes[0].h, 47 * s, 1e-5);
    EXPECT_EQ(boxes[0].label, 1) << "single class: byte 5 is not read";

    // Near the left and top edges x and y clip at 0 with the size kept; a size past the input
    // is cut to 255 pixels.
    decodeOutput(byteRows({{8, 8, 30, 120, 99, 0}}), boxes, 256, 256);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].x, 0.0f);
    EXPECT_EQ(boxes[0].y, 0.0f);
    EXPECT_NEAR(boxes[0].w, 24 * s, 1e-5);
    EXPECT_NEAR(boxes[0].h, 255.0f / 256, 1e-6);

    // A duplicate of a stronger row goes; rows are kept strongest first.
    decodeOutput(byteRows({{53, 53, 15, 53, 60, 0}, {53, 53, 15, 53, 90, 0}, {20, 20, 10, 10, 70, 0}}), boxes,
                 256, 256);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[0].score, 84 * s, 1e-6);
    EXPECT_NEAR(boxes[1].score, 64 * s, 1e-6);

    // Only 8-bit matrices of six columns are read; the list is cleared first.
    decodeOutput(cv::Mat(10, 5, CV_8UC1, cv::Scalar(99)), boxes, 256, 256);
    EXPECT_TRUE(boxes.empty());
    decodeOutput(cv::Mat(10, 6, CV_32FC1, cv::Scalar(1)), boxes, 256, 256);
    EXPECT_TRUE(boxes.empty());
}

TEST(TrackerLists, NmsByIoU) {
    // Same height and y; widths 3/8 and offsets in eighths keep every figure exact in binary.
    struct Case {
        const char* name;
        std::vector<ObjectBox> in;
        std::vector<float> keptScores;
    };
    const Case cases[] = {
        // Intersection 2/8, union 4/8: exactly 0.5 is not above the threshold.
        {"iou 0.5 keeps both",
         {box(0, 0, 0.375f, 0.5f, 0.9f), box(0.125f, 0, 0.375f, 0.5f, 0.8f)},
         {0.9f, 0.8f}},
        // Offset 0.12: intersection 0.255, union 0.495: IoU 0.515.
        {"iou 0.51 drops the weaker",
         {box(0.12f, 0, 0.375f, 0.5f, 0.8f), box(0, 0, 0.375f, 0.5f, 0.9f)},
         {0.9f}},
        {"sorted by score", {box(0, 0, 0.1f, 0.1f, 0.5f), box(0.5f, 0.5f, 0.1f, 0.1f, 0.7f)}, {0.7f, 0.5f}},
        // The middle box is dropped by the first; the third then survives though it overlaps it.
        {"a dropped box drops nothing",
         {box(0, 0, 0.4f, 0.4f, 0.9f), box(0.1f, 0, 0.4f, 0.4f, 0.8f), box(0.2f, 0, 0.4f, 0.4f, 0.7f)},
         {0.9f, 0.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> scores;
        for (const auto& b : nmsByIoU(c.in, 0.5f)) scores.push_back(b.score);
        EXPECT_EQ(scores, c.keptScores);
    }
}

TEST(TrackerLists, SuppressOverlapsAndContained) {
    struct Case {
        const char* name;
        bool contained;  // suppressContained at 0.9, else suppressOverlaps at 0.3
        std::vector<ObjectBox> in;
        std::vector<float> keptScores;
    };
    const Case cases[] = {
        {"the larger wins on a lower score",
         false,
         {box(0, 0, 0.2f, 0.4f, 0.9f), box(0.02f, 0, 0.22f, 0.4f, 0.6f)},
         {0.6f}},
        {"the larger wins when it comes first",
         false,
         {box(0, 0, 0.22f, 0.4f, 0.6f), box(0.02f, 0, 0.2f, 0.4f, 0.9f)},
         {0.6f}},
        {"equal areas mark the earlier",
         false,
         {box(0, 0, 0.2f, 0.4f, 0.9f), box(0.02f, 0, 0.2f, 0.4f, 0.6f)},
         {0.6f}},
        {"iou at most 0.3 keeps both",
         false,
         {box(0, 0, 0.2f, 0.4f, 0.9f), box(0.15f, 0, 0.2f, 0.4f, 0.6f)},
         {0.9f, 0.6f}},
        {"order is kept",
         false,
         {box(0.5f, 0, 0.1f, 0.1f, 0.3f), box(0, 0, 0.1f, 0.1f, 0.9f), box(0.8f, 0, 0.1f, 0.1f, 0.5f)},
         {0.3f, 0.9f, 0.5f}},
        {"a box inside a larger goes",
         true,
         {box(0.1f, 0.1f, 0.05f, 0.1f, 0.9f), box(0, 0, 0.4f, 0.4f, 0.6f)},
         {0.6f}},
        {"half inside stays",
         true,
         {box(0.38f, 0.1f, 0.04f, 0.1f, 0.9f), box(0, 0, 0.4f, 0.4f, 0.6f)},
         {0.9f, 0.6f}},
        {"zero area counts as no overlap",
         true,
         {box(0.1f, 0.1f, 0, 0.1f, 0.9f), box(0, 0, 0.4f, 0.4f, 0.6f)},
         {0.9f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ObjectBox> boxes = c.in;
        if (c.contained)
            suppressContained(boxes, 0.9f);
        else
            suppressOverlaps(boxes, 0.3f);
        std::vector<float> scores;
        for (const auto& b : boxes) scores.push_back(b.score);
        EXPECT_EQ(scores, c.keptScores);
    }
}

TEST(TrackerLists, MergeByOverlap) {
    struct Case {
        const char* name;
        std::vector<ObjectBox> in;
        std::vector<float> keptScores;
    };
    const Case cases[] = {
        {"the stronger of a pair stays",
         {box(0.3f, 0.3f, 0.1f, 0.3f, 0.6f), box(0.31f, 0.3f, 0.1f, 0.3f, 0.8f)},
         {0.8f}},
        // Intersection over the smaller: a small box inside a large one is the same person.
        {"a small box inside a weaker large one goes",
         {box(0, 0, 0.5f, 0.5f, 0.7f), box(0.1f, 0.1f, 0.1f, 0.1f, 0.6f)},
         {0.7f}},
        {"exactly half is not above",
         {box(0, 0, 0.25f, 0.5f, 0.7f), box(0.125f, 0, 0.25f, 0.5f, 0.6f)},
         {0.7f, 0.6f}},
        {"no overlap", {box(0, 0, 0.1f, 0.1f, 0.7f), box(0.5f, 0, 0.1f, 0.1f, 0.6f)}, {0.7f, 0.6f}},
        {"zero area", {box(0, 0, 0.5f, 0.5f, 0.7f), box(0.1f, 0.1f, 0.1f, 0, 0.6f)}, {0.7f, 0.6f}},
        // As they stand: a box at x 0.95 and one at 0.0 do not meet across the seam.
        {"no wrapping at the seam",
         {box(0.95f, 0, 0.1f, 0.2f, 0.7f), box(0, 0, 0.04f, 0.2f, 0.6f)},
         {0.7f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> scores;
        for (const auto& b : mergeByOverlap(c.in, 0.5f)) scores.push_back(b.score);
        EXPECT_EQ(scores, c.keptScores);
    }
}

TEST(TrackerRollImage, ColumnMapping) {
    struct Case {
        int width;
        float fraction;
    };
    for (const Case& c :
         {Case{5, 0.5f}, Case{7, 0.5f}, Case{1, 0.5f}, Case{4, 0.5f}, Case{1024, 0.5f}, Case{5, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.width << " columns, " << c.fraction);
        cv::Mat image(3, c.width, CV_8UC4);
        for (int x = 0; x < c.width; ++x)
            for (int y = 0; y < 3; ++y) image.at<cv::Vec4b>(y, x) = cv::Vec4b(x % 256, x / 256, y, 200);
        const cv::Mat rolled = rollImage(image, c.fraction);
        ASSERT_EQ(rolled.size(), image.size());
        ASSERT_EQ(rolled.type(), image.type());
        const int d = int(c.width * c.fraction);
        for (int x = 0; x < c.width; ++x)
            for (int y = 0; y < 3; ++y)
                ASSERT_EQ(rolled.at<cv::Vec4b>(y, x),
                          image.at<cv::Vec4b>(y, ((x - d) % c.width + c.width) % c.width))
                    << "column " << x;
    }
    EXPECT_TRUE(rollImage(cv::Mat(), 0.5f).empty());
}

// A synchronous context on a scripted engine, for the two passes.
class TrackerPanorama : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qmz::init(&mHandle, true, false, scriptedSeam(mScript)), 0); }
    void TearDown() override { qmz::release(mHandle); }

    // Runs detectPanorama on a 1024 x 512 frame with the given output for each pass.
    std::vector<gf::Detection::ObjectInfo> detect(const cv::Mat& pass0, const cv::Mat& pass1) {
        mScript->add({0, pass0});
        mScript->add({0, pass1});
        std::vector<gf::Detection::ObjectInfo> out;
        TerminalLog log;
        EXPECT_EQ(detectPanorama(*static_cast<TrackerContext*>(mHandle), 7,
                                 cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(0)), out),
                  0);
        mLines = log.stop();
        return out;
    }

    // A detector row for a box given in panorama fractions, as the pass with this shift sees it.
    static Row rowFor(float x, float y, float w, float h, float score, float shift) {
        float xr = x + shift;
        if (xr >= 1) xr -= 1;
        const float wd = w / 0.8f;
        const float hd = h / 0.7f;
        return {(xr - 0.1f) / 0.8f + wd / 2, (y - 0.15f) / 0.7f + hd / 2, wd, hd, score};
    }

    std::shared_ptr<EngineScript> mScript = std::make_shared<EngineScript>();
    void* mHandle = nullptr;
    std::vector<LogLine> mLines;
};

TEST_F(TrackerPanorama, APersonOnTheSeamComesBackOnceFromTheRolledPass) {
    // The frame's own pass does not see the seam (the band stops at x 0.9); the rolled one sees
    // the person whole in its middle.
    const auto out =
        detect(detectorOutput({}), detectorOutput({rowFor(0.95f, 0.3f, 0.1f, 0.4f, 0.9f, 0.5f)}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 0.95f, 0.01f);
    EXPECT_GT(out[0].x + out[0].w, 1.0f);
    EXPECT_NEAR(out[0].y, 0.3f, 0.01f);
    EXPECT_NEAR(out[0].w, 0.1f, 0.01f);
    EXPECT_NEAR(out[0].h, 0.4f, 0.01f);
    EXPECT_EQ(out[0].label, 1);
    EXPECT_EQ(linesWith(mLines, "red", "qmz detection index[7] (0.00) error [12]").size(), 1u);
    EXPECT_EQ(linesWith(mLines, "white", "qmz detection (0.50) count:1").size(), 1u);
    EXPECT_EQ(linesWith(mLines, "white", "qmz detection index[7] (0.50) area:").size(), 1u);
}

TEST_F(TrackerPanorama, OnePersonSeenByBothPassesKeepsTheStrongerBox) {
    const auto out = detect(detectorOutput({rowFor(0.3f, 0.3f, 0.1f, 0.4f, 0.7f, 0.0f)}),
                            detectorOutput({rowFor(0.31f, 0.3f, 0.12f, 0.4f, 0.9f, 0.5f)}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 0.31f, 0.01f);
    EXPECT_NEAR(out[0].w, 0.12f, 0.01f) << "the rolled pass's box, the stronger";
}

TEST_F(TrackerPanorama, AnEmptyFrameLogsTwoRedLinesWithTwelve) {
    const auto out = detect(detectorOutput({}), detectorOutput({}));
    EXPECT_TRUE(out.empty());
    const auto red = linesOf(mLines, "red");
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0].text, "qmz detection index[7] (0.00) error [12]");
    EXPECT_EQ(red[1].text, "qmz detection index[7] (0.50) error [12]");
}

TEST_F(TrackerPanorama, AreaOutliersAreIgnoreLines) {
    // Pass 0: a box of just over half the panorama (0.9 x 0.996 of the band, area 0.504; the band
    // keeps it, below 0.9 of its own area). Pass 1: one of 0.2 % beside an ordinary one.
    const auto out = detect(detectorOutput({{0.5f, 0.5f, 0.9f, 0.9961f, 0.9f}}),
                            detectorOutput({rowFor(0.3f, 0.3f, 0.03f, 0.0667f, 0.9f, 0.5f),
                                            rowFor(0.6f, 0.3f, 0.1f, 0.4f, 0.8f, 0.5f)}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 0.6f, 0.01f);
    const auto yellow = linesOf(mLines, "yellow");
    ASSERT_EQ(yellow.size(), 2u);
    EXPECT_EQ(yellow[0].text.rfind("qmz detection index[7] (0.00) ignore 1 area:0.50", 0), 0u)
        << yellow[0].text;
    EXPECT_EQ(yellow[1].text.rfind("qmz detection index[7] (0.50) ignore 1 area:0.00", 0), 0u)
        << yellow[1].text;
    EXPECT_TRUE(linesOf(mLines, "red").empty());
}

TEST_F(TrackerPanorama, ShapesThePassDropsAndTheBandRules) {
    // Wider than 1.1 of its height; below 0.1 % of the panorama; scoring 0.49 (not above 0.5).
    const auto out = detect(detectorOutput({rowFor(0.3f, 0.3f, 0.3f, 0.2f, 0.9f, 0.0f),
                                            rowFor(0.6f, 0.3f, 0.02f, 0.04f, 0.9f, 0.0f),
                                            rowFor(0.5f, 0.3f, 0.1f, 0.4f, 0.49f, 0.0f)}),
                            detectorOutput({}));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(linesWith(mLines, "red", "(0.00) error [12]").size(), 1u);
}

TEST_F(TrackerPanorama, PassFailuresAreErrorLines) {
    mScript->add({9, {}});
    mScript->add({2, {}});
    std::vector<gf::Detection::ObjectInfo> out;
    TerminalLog log;
    detectPanorama(*static_cast<TrackerContext*>(mHandle), 5, cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(0)),
                   out);
    const auto red = linesOf(log.stop(), "red");
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0].text, "qmz detection index[5] (0.00) error [9]");
    EXPECT_EQ(red[1].text, "qmz detection index[5] (0.50) error [2]");
    EXPECT_TRUE(out.empty());
}

TEST_F(TrackerPanorama, ImagesThatCannotBeDetectedFailThePass) {
    // The engine is never asked: each pass fails with an error line, and onResult still runs.
    struct Case {
        const char* name;
        cv::Mat image;
        int code;
    };
    for (const Case& c :
         {Case{"empty", cv::Mat(), 2}, Case{"smaller than the band", cv::Mat(1, 1, CV_8UC4), 2}}) {
        SCOPED_TRACE(c.name);
        std::vector<gf::Detection::ObjectInfo> seen = {{}};
        TerminalLog log;
        qmz::detection(mHandle, 3, c.image,
                       [&](std::vector<gf::Detection::ObjectInfo>& list) { seen = list; });
        const auto red = linesOf(log.stop(), "red");
        EXPECT_TRUE(seen.empty()) << "onResult was called with an empty list";
        ASSERT_EQ(red.size(), 2u);
        EXPECT_EQ(red[0].text, "qmz detection index[3] (0.00) error [" + std::to_string(c.code) + "]");
    }
    EXPECT_TRUE(mScript->means().empty());
}

// The band the detector sees: a frame white only inside x 0.1-0.9, y 0.15-0.85 gives an input
// that is white all over.
TEST_F(TrackerPanorama, TheDetectorSeesTheCentralBand) {
    cv::Mat image(512, 1024, CV_8UC3, cv::Scalar::all(0));
    image(cv::Rect(103, 77, 818, 358)).setTo(cv::Scalar::all(255));
    std::vector<gf::Detection::ObjectInfo> out;
    detectPanorama(*static_cast<TrackerContext*>(mHandle), 1, image, out);
    const auto means = mScript->means();
    ASSERT_EQ(means.size(), 2u);
    EXPECT_GT(means[0][0], 254.0);
    EXPECT_LT(means[1][0], 200.0) << "the rolled frame puts the dark seam in the middle";
}

}  // namespace
