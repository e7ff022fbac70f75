// The AI-tracking client over a scripted tracking library (the four functions replaced by test
// code): the row order of the images the library gets (a mark at the top of the panorama must be
// at the top of the handed image and of the crops), the rolled panorama, the initialisation
// retries, the seam shift, the lost-step limit, a throwing step, the y reset, and the client
// without a library. The stitched frame is made as the export view holds it: its top at v = 1.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/UIPrograme.h"
#include "tests/render/RenderTestUtil.h"
#include "views/Detection.h"
#include "timeline/KeyFrameType.h"
#include "views/QmzLibrary.h"

using gf::Detection::Detection;
using gf::Detection::ObjectInfo;
using gf::Detection::QmzFunctions;

namespace {

// What the scripted library does; reset by every test.
struct Script {
    int initCode = 0;
    int inits = 0, releases = 0;
    std::vector<cv::Mat> detectionImages;
    std::function<int(QmzRenderView&, const ObjectInfo&, ObjectInfo&)> track;
    std::vector<ObjectInfo> handedBoxes;
};
Script gScript;
int gHandle = 0;

int32_t fakeInit(void** handle, bool, bool) {
    ++gScript.inits;
    *handle = &gHandle;  // stored before the failure, as the library does
    return gScript.initCode;
}
int32_t fakeDetection(void*, int32_t, cv::Mat image, QmzResultCallback onResult) {
    gScript.detectionImages.push_back(image);
    std::vector<ObjectInfo> none;
    onResult(none);
    return 0;
}
int32_t fakeTracking(void*, QmzRenderView renderView, const ObjectInfo* box, ObjectInfo* result) {
    gScript.handedBoxes.push_back(*box);
    return gScript.track ? gScript.track(renderView, *box, *result) : 12;
}
void fakeRelease(void*) {
    ++gScript.releases;
}
const QmzFunctions kFake{fakeInit, fakeDetection, fakeTracking, fakeRelease};

constexpr int kW = 1024, kH = 512;
const cv::Vec4b kTopMark(250, 10, 10, 255);    // rows 0..63 of the picture, columns 100..163
const cv::Vec4b kTargetMark(10, 250, 10, 255);  // a column band at u 0.8..0.85, rows 200..300

// A picture (row 0 its top) with a red mark at its top and a green band lower down.
cv::Mat picture() {
    cv::Mat image(kH, kW, CV_8UC4, cv::Scalar(40, 40, 40, 255));
    image(cv::Rect(100, 0, 64, 64)).setTo(cv::Scalar(kTopMark));
    image(cv::Rect(int(0.8 * kW), 200, int(0.05 * kW), 100)).setTo(cv::Scalar(kTargetMark));
    return image;
}

class DetectionGl : public orvex::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        gScript = Script();
        ctx = std::make_unique<Editor::UIPrograme>();
        // The stitched frame holds the picture's top at v = 1: its rows go up the texture.
        cv::Mat flipped;
        cv::flip(picture(), flipped, 0);
        stitched = orvex::test::makeTexture(kW, kH, std::vector<uint8_t>(flipped.data, flipped.data + flipped.total() * 4),
                                            GL_RGBA, GL_LINEAR);
    }
    void TearDown() override {
        if (stitched) glDeleteTextures(1, &stitched);
        ctx.reset();
        GlTest::TearDown();
    }
    bool step(Detection& client) {
        return client.drawFboBegin(
            [this] { gf::Detection::drawStitchedTopFirst(ctx->mPlaneProgram, ctx->mQuad, stitched); });
    }
    std::unique_ptr<Editor::UIPrograme> ctx;
    GLuint stitched = 0;
};

bool near(const cv::Vec4b& a, const cv::Vec4b& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 12) return false;
    return true;
}

TEST_F(DetectionGl, TheLibraryGetsTheTopRowFirst) {
    Detection client(&kFake);
    ASSERT_TRUE(step(client));
    ASSERT_EQ(gScript.detectionImages.size(), 1u);
    const cv::Mat& image = gScript.detectionImages[0];
    ASSERT_EQ(image.rows, kH);
    ASSERT_EQ(image.cols, kW);
    EXPECT_TRUE(near(image.at<cv::Vec4b>(10, 130), kTopMark)) << image.at<cv::Vec4b>(10, 130);
    EXPECT_FALSE(near(image.at<cv::Vec4b>(kH - 10, 130), kTopMark));
    // The library owns a copy: the client's next read-back cannot change it.
    EXPECT_NE(image.data, client.mFrameImage.data);

    // With the mark as the target the panorama is rolled to put it at the middle column: a crop
    // asked for as the library asks (centre pixel (512, 32), side 64) is filled by the mark, and
    // a crop one mark lower shows the mark in its first rows only.
    gScript.track = [](QmzRenderView& render, const ObjectInfo&, ObjectInfo& result) {
        const float s = 64, cx = 512, cy = 32;
        const cv::Mat crop = render(s / 1024, s / 512, -(cx * 2 / 1024 - 1), -(cy * 2 / 512 - 1)).clone();
        EXPECT_EQ(crop.rows, 256);
        EXPECT_TRUE(near(crop.at<cv::Vec4b>(128, 128), kTopMark)) << crop.at<cv::Vec4b>(128, 128);
        // Half a mark lower (rows 32..95, the mark ending at row 63) its top half is the mark.
        const cv::Mat below = render(s / 1024, s / 512, -(cx * 2 / 1024 - 1), -((cy + 32) * 2 / 512 - 1)).clone();
        EXPECT_TRUE(near(below.at<cv::Vec4b>(10, 128), kTopMark)) << below.at<cv::Vec4b>(10, 128);
        EXPECT_FALSE(near(below.at<cv::Vec4b>(245, 128), kTopMark)) << below.at<cv::Vec4b>(245, 128);
        result = {0.5f - 0.03f, 0.0f, 0.06f, 0.125f, 1};
        return 0;
    };
    ObjectInfo target{100.0f / kW, 0.0f, 64.0f / kW, 0.125f, 1};
    client.setSelected(&target);
    ASSERT_TRUE(step(client));
}

TEST_F(DetectionGl, TheWholeViewIsRolledToCentreTheTarget) {
    Detection client(&kFake);
    ObjectInfo target{0.8f, 200.0f / kH, 0.05f, 100.0f / kH, 1};
    client.setSelected(&target);
    cv::Mat whole;
    gScript.track = [&whole](QmzRenderView& render, const ObjectInfo&, ObjectInfo& result) {
        whole = render(0, 0, 0, 0).clone();
        result = {0.475f, 200.0f / kH, 0.05f, 100.0f / kH, 1};
        return 0;
    };
    ASSERT_TRUE(step(client));
    ASSERT_EQ(whole.cols, kW);
    // The band's centre (u 0.825) is now at the middle column, still at its rows.
    EXPECT_TRUE(near(whole.at<cv::Vec4b>(250, 512), kTargetMark)) << whole.at<cv::Vec4b>(250, 512);
    EXPECT_FALSE(near(whole.at<cv::Vec4b>(250, int(0.825 * kW)), kTargetMark));
    EXPECT_FALSE(near(whole.at<cv::Vec4b>(450, 512), kTargetMark));
    // The box was handed over centred, and came back shifted to where it lies.
    ASSERT_EQ(gScript.handedBoxes.size(), 1u);
    EXPECT_FLOAT_EQ(gScript.handedBoxes[0].x, 0.475f);
    EXPECT_NEAR(client.mTarget.x, 0.8f, 1e-5);
}

TEST_F(DetectionGl, AFailingInitialisationDrawsNothingAndRetries) {
    gScript.initCode = 2;
    Detection client(&kFake);
    int draws = 0;
    const auto draw = [&draws] { ++draws; };
    EXPECT_FALSE(client.drawFboBegin(draw));
    EXPECT_FALSE(client.drawFboBegin(draw));
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(gScript.inits, 2);
    EXPECT_EQ(gScript.releases, 2);  // the stored handle of each failed call
    EXPECT_EQ(client.mHandle, nullptr);
    gScript.initCode = 0;
    EXPECT_TRUE(client.drawFboBegin(draw));
    EXPECT_TRUE(client.drawFboBegin(draw));
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(gScript.inits, 3);
    EXPECT_TRUE(client.mInitialized);
}

TEST_F(DetectionGl, ASeamTargetIsCentredAndComesBackAcrossTheSeam) {
    Detection client(&kFake);
    ObjectInfo target{0.95f, 0.4f, 0.1f, 0.2f, 1};
    client.setSelected(&target);
    gScript.track = [](QmzRenderView&, const ObjectInfo& box, ObjectInfo& result) {
        result = box;
        return 0;
    };
    ASSERT_TRUE(step(client));
    EXPECT_NEAR(gScript.handedBoxes[0].x, 0.45f, 1e-6);
    // x + width passes 1: the box starts left of the seam.
    EXPECT_NEAR(client.mTarget.x, -0.05f, 1e-5);
}

TEST_F(DetectionGl, ALowBoxIsHandedOverInsideAndAResultBelow097IsPutAtTheTop) {
    Detection client(&kFake);
    ObjectInfo target{0.3f, 0.9f, 0.1f, 0.2f, 1};
    client.setSelected(&target);
    gScript.track = [](QmzRenderView&, const ObjectInfo& box, ObjectInfo& result) {
        result = box;
        result.y = 0.98f;
        return 0;
    };
    ASSERT_TRUE(step(client));
    EXPECT_NEAR(gScript.handedBoxes[0].y, 0.8f, 1e-6);
    EXPECT_EQ(client.mTarget.y, 0.0f);
}

TEST_F(DetectionGl, NinetyFailedStepsDropTheTargetOnce) {
    Detection client(&kFake);
    client.mLostLimit = 90;
    std::vector<int> messages;
    client.mListener = [&messages](gf::Detection::Message m, int32_t arg) {
        messages.push_back(int(m));
        EXPECT_EQ(arg, 0);
    };
    ObjectInfo target{0.2f, 0.3f, 0.1f, 0.2f, 1};
    client.setSelected(&target);
    client.setDetections({target, target});
    // A success in between restarts the count.
    int steps = 0;
    gScript.track = [&steps](QmzRenderView&, const ObjectInfo& box, ObjectInfo& result) {
        ++steps;
        result = box;
        return steps == 50 ? 0 : 12;
    };
    for (int i = 0; i < 50 + 89; ++i) ASSERT_TRUE(step(client));
    EXPECT_TRUE(client.hasTarget());
    EXPECT_EQ(client.mLostCount, 89);
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(step(client));
    EXPECT_FALSE(client.hasTarget());
    EXPECT_TRUE(client.detections().empty());
    EXPECT_EQ(messages, std::vector<int>{gf::Detection::TRACK_LOST});
    // Without a target the next step detects again.
    ASSERT_TRUE(step(client));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(gScript.detectionImages.size(), 1u);
}

TEST_F(DetectionGl, AThrowingStepCountsAsAFailedOne) {
    Detection client(&kFake);
    client.mLostLimit = 2;
    ObjectInfo target{0.2f, 0.3f, 0.1f, 0.2f, 1};
    client.setSelected(&target);
    gScript.track = [](QmzRenderView&, const ObjectInfo&, ObjectInfo&) -> int {
        throw std::runtime_error("scripted failure");
    };
    EXPECT_TRUE(step(client));
    EXPECT_TRUE(client.hasTarget());
    EXPECT_EQ(client.mLostCount, 1);
    EXPECT_NEAR(client.mTarget.x, 0.2f, 1e-6);  // the previous box stays
    EXPECT_TRUE(step(client));
    EXPECT_FALSE(client.hasTarget());
}

TEST_F(DetectionGl, WithoutTheLibraryNothingIsDrawnOrCalled) {
    QmzFunctions none;
    std::string why;
    EXPECT_FALSE(gf::Detection::loadQmzLibrary("/nonexistent/libQMZ.Windows.so", none, why));
    EXPECT_NE(why.find("libQMZ.Windows.so"), std::string::npos) << why;
    EXPECT_EQ(none.init, nullptr);
    // A library without the four names is refused the same way.
    EXPECT_FALSE(gf::Detection::loadQmzLibrary("libm.so.6", none, why));
    EXPECT_NE(why.find("qmzInit"), std::string::npos) << why;
}

TEST(DetectionNames, DebugNamesAndSampleAngles) {
    EXPECT_EQ(gf::Detection::debugImageName(42, "_track_origin"), "0042_track_origin");
    EXPECT_EQ(gf::Detection::debugImageName(12345, "_detection"), "12345_detection");
    struct Case {
        ObjectInfo box;
        float yaw, pitch;
    };
    const Case cases[] = {
        {{0.45f, 0.25f, 0.1f, 0.5f, 1}, 180.0f, 0.0f},
        {{-0.05f, 0.0f, 0.12f, 0.2f, 1}, 3.6f, -72.0f},  // across the seam, centre right of it
        {{-0.05f, 0.0f, 0.06f, 0.2f, 1}, 352.8f, -72.0f},  // across the seam, centre left of it
        {{0.97f, 0.8f, 0.1f, 0.2f, 1}, 7.2f, 72.0f},     // centre past 1
        {{-0.2f, 0.4f, 0.1f, 0.2f, 1}, 306.0f, 0.0f},    // centre left of 0
    };
    for (const Case& c : cases) {
        float yaw = 0, pitch = 0;
        gf::Detection::trackSampleAngles(c.box, yaw, pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-3) << c.box.x;
        EXPECT_NEAR(pitch, c.pitch, 1e-3) << c.box.x;
    }
    const KeyFrameBase sample = gf::Detection::trackSample({0.45f, 0.25f, 0.1f, 0.5f, 1}, 2, 5000);
    EXPECT_EQ(sample.type, KEYFRAME_TRACK_DATA);
    EXPECT_EQ(sample.wid, 2);
    EXPECT_EQ(sample.t1, 5001);
    EXPECT_EQ(sample.params[3], -1.0f);
}

}  // namespace
