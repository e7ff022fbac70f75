// The AI-tracking client with the shipped tracking library (bound by name from the build folder)
// over a generator walker who turns 90 degrees of yaw around the viewer and crosses the seam on
// the way: each frame is uploaded as the export view holds its stitched frame; paused on the first
// frame the library's detection (on its worker thread) gives the walker's marker, which becomes
// the target; then the client steps on every frame and the samples go into an AI-tracking range
// as the export view records them. The saved
// key-frame file holds one "trak" range and "tkdt" samples whose yaw follows the walker's.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "PeopleScene.h"
#include "render/UIPrograme.h"
#include "tests/render/RenderTestUtil.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "views/Detection.h"
#include "views/QmzLibrary.h"

using gf::Detection::Detection;
using gf::Detection::ObjectInfo;
using orvex::peoplegen::PeopleScene;

namespace {

constexpr int kFrames = 90;          // three seconds at 30 fps
constexpr float kTurnPixels = 256;   // 90 degrees of the 1024-pixel panorama
constexpr int64_t kFrameUs = 33333;

double yawOf(const orvex::peoplegen::Box& b) {
    double yaw = (b.x + b.w / 2) / 1024.0 * 360.0;
    return yaw - 360.0 * std::floor(yaw / 360.0);
}

double yawGap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

class DetectionWalker : public orvex::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        const char* dir = std::getenv("ORVEX_BINARY_DIR");
        ASSERT_NE(dir, nullptr);
        std::string why;
        ASSERT_TRUE(gf::Detection::loadQmzLibrary(std::string(dir) + "/libQMZ.Windows.so", library, why)) << why;
        ctx = std::make_unique<Editor::UIPrograme>();
        texture = orvex::test::makeTexture(1024, 512, std::vector<uint8_t>(1024 * 512 * 4, 0), GL_RGBA, GL_LINEAR);
        const char* tmp = std::getenv("ORVEX_TEST_TMP");
        file = std::filesystem::path(tmp ? tmp : "/tmp") / "walker_key_frames";
        std::filesystem::remove(file);
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath = file.string();
        gKeyFrameManager.mDuration = kFrames * kFrameUs;
        gKeyFrameManager.mSnapTolerance = 50000;
    }
    void TearDown() override {
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath.clear();
        if (texture) glDeleteTextures(1, &texture);
        ctx.reset();
        GlTest::TearDown();
    }
    // The frame as the stitched frame holds it: its top at v = 1.
    void upload(const cv::Mat& bgr) {
        cv::Mat rgba, flipped;
        cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
        cv::flip(rgba, flipped, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    gf::Detection::QmzFunctions library;
    std::unique_ptr<Editor::UIPrograme> ctx;
    GLuint texture = 0;
    std::filesystem::path file;
};

TEST_F(DetectionWalker, TheRecordedYawFollowsAWalkerAcrossTheSeam) {
    PeopleScene scene(910002u, 2, true);
    auto& walker = scene.people()[0];
    const float speed = kTurnPixels / kFrames;
    walker.speed = speed;
    walker.footX = 1024 - kTurnPixels / 2;  // the seam half-way
    scene.people()[1].speed = 0;
    scene.people()[1].footX = 400;

    Detection client(&library);
    client.mLostLimit = 90;
    const auto draw = [this] { gf::Detection::drawStitchedTopFirst(ctx->mPlaneProgram, ctx->mQuad, texture); };

    // Paused on the first frame: the detection runs on the library's worker; the walker's marker
    // is the detection over the walker's box.
    const auto opening = scene.render(0);
    upload(opening.image);
    ASSERT_TRUE(client.drawFboBegin(draw));
    std::vector<ObjectInfo> found;
    // A sanitizer build on a busy machine takes well over the usual fraction of a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (found.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = client.detections();
    }
    ASSERT_FALSE(found.empty()) << "no person detected";
    const orvex::peoplegen::Box start = opening.boxes[0];
    const double startYaw = yawOf(start);
    const ObjectInfo* first = &found[0];
    for (const ObjectInfo& d : found) {
        if (yawGap((d.x + d.w / 2) * 360, startYaw) < yawGap((first->x + first->w / 2) * 360, startYaw)) first = &d;
    }
    ASSERT_LT(yawGap((first->x + first->w / 2) * 360, startYaw), 3.0) << "the walker was not among the detections";
    const ObjectInfo chosen = *first;
    client.setSelected(&chosen);
    gKeyFrameManager.startAddKeyFrame(0, 0, KEYFRAME_AI_TRACK);

    std::vector<double> truth, raw;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto f = scene.render(frame);
        truth.push_back(yawOf(f.boxes[0]));
        upload(f.image);
        ASSERT_TRUE(client.drawFboBegin(draw));
        ASSERT_TRUE(client.hasTarget()) << "lost at frame " << frame;
        gKeyFrameManager.mPendingTrackSamples.push_back(
            gf::Detection::trackSample(client.mTarget, 0, frame * kFrameUs));
        gKeyFrameManager.mEditingKeyFrame->t1 = frame * kFrameUs;  // as playback moves it
        raw.push_back(gKeyFrameManager.mPendingTrackSamples.back().params[0]);
    }
    gKeyFrameManager.stopAddKeyFrame();
    gKeyFrameManager.save();

    std::ifstream in(file);
    std::string line;
    int ranges = 0;
    std::vector<std::pair<double, double>> samples;  // (t0, yaw)
    const std::regex sample("type=tkdt;wid=0;t0=([0-9]+);t1=[0-9]+;rx=([-0-9.e]+);");
    while (std::getline(in, line)) {
        if (line.rfind("type=trak;", 0) == 0) ++ranges;
        std::smatch m;
        if (std::regex_search(line, m, sample)) samples.emplace_back(std::stod(m[1]), std::stod(m[2]));
    }
    EXPECT_EQ(ranges, 1);
    ASSERT_GE(samples.size(), size_t(kFrames / 2));
    // The stored yaw is a centred mean of up to 21 neighbouring samples, so it follows the walker
    // up to both ends of the range.
    double worstStored = 0, worstRaw = 0;
    for (const auto& [t0, yaw] : samples) {
        const size_t frame = std::min(size_t(std::lround(t0 / kFrameUs)), truth.size() - 1);
        worstStored = std::max(worstStored, yawGap(yaw, truth[frame]));
    }
    EXPECT_LT(worstStored, 5.0);
    EXPECT_LT(worstRaw, 5.0);
    // The walker did cross the seam and turn by 90 degrees.
    EXPECT_NEAR(yawGap(truth.front(), truth.back()), 90, 2);
    EXPECT_GT(truth.front(), 300);
    EXPECT_LT(truth.back(), 60);
}

}  // namespace
