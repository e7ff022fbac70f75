// The thumbnail bar: where its slots sit and which of them ask for a picture as the strip
// scrolls, late pictures, the worker's source rules, and, with the worker running over a clip
// whose frames are one colour per second, that every slot ends up showing the colour of its
// slot time. Panoramas and two fisheyes side by side (the synthetic camera's grid scene) are
// rendered through the export view's pano view: its markers land where the CPU reference stitch
// and reprojection put them, and the strip shows the view upright.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SynthScene.h"
#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "render/UIPrograme.h"
#include "seekbar/ThumbnailBar.h"
#include "stitch/ParamSource.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/seekbar/TimelineTestHost.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/StitchReference.h"
#include "tests/support/TestSupport.h"
#include "tests/views/PanoReprojection.h"
#include "tests/views/PanoViewTestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "views/ExportView.h"

namespace {

using Editor::ThumbnailBar;
using Editor::ThumbnailSlot;
using Editor::UIBase;
using Editor::UIRect;

constexpr int64_t S = 1000000;
constexpr float H = 64;  // the bar's height in pixels

// drawSelf of the bar uses GL directly, never the render context.
Editor::UIPrograme& noContext() {
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::UIPrograme*>(storage);
}

// The centre pixel of a texture, RGB.
cv::Vec3b centreColour(GLuint texture, int width, int height) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const std::vector<uint8_t> px = orvex::test::readPixels(width / 2, height / 2, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return cv::Vec3b(px[0], px[1], px[2]);
}

class ThumbnailBarTest : public orvex::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        mSavedInfo = gStitchInfo;
        gStitchInfo = StitchVideo::StitchInfo();
        // A screen 1000 pixels wide (centre 500) and as high as the bar.
        mRoot.setRect(UIRect(0, 0, 0, 0), UIRect(0, 1000, 0, H));
    }
    void TearDown() override {
        mBar.reset();
        gStitchInfo = mSavedInfo;
        gDeviceInfo = mSavedDevice;
        GlTest::TearDown();
    }
    ThumbnailBar& makeBar() {
        mBar = std::make_unique<ThumbnailBar>(&mRoot, UIRect(0, 0, 0, 1), UIRect());
        mBar->updateLayout();
        return *mBar;
    }
    // Moves the strip's left edge to screen x, as the seek bar scrolls it.
    void scrollTo(float x) {
        const float w = mBar->mRect.x1 - mBar->mRect.x0;
        mBar->setRect(mBar->mRelativeRect, UIRect(x, x + w, 0, 0));
    }
    void draw(int frames = 1) {
        for (int i = 0; i < frames; ++i) mBar->drawSelf(mCtx ? *mCtx : noContext());
    }
    // Whether a slot asks for a picture: flagged, or the worker's pending request.
    bool wants(const ThumbnailSlot& slot) {
        return slot.requested || mBar->mWorker.mRequest.load() == &slot.cell;
    }
    void forgetRequests() {
        for (auto& slot : mBar->mSlots) slot->requested = false;
        mBar->mWorker.mRequest = nullptr;
    }
    float middleCentre() {
        const auto& m = mBar->mSlots[mBar->mSlots.size() / 2]->label.mRect;
        return (m.x0 + m.x1) / 2;
    }
    // The slots lie side by side, one slot width apart, in queue order.
    void expectContiguous() {
        for (size_t i = 1; i < mBar->mSlots.size(); ++i) {
            ASSERT_FLOAT_EQ(mBar->mSlots[i]->label.mAbsoluteRect.x0,
                            mBar->mSlots[i - 1]->label.mAbsoluteRect.x0 + H)
                << "slot " << i;
        }
    }

    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    StitchVideo::StitchInfo mSavedInfo;
    UIBase mRoot;
    orvex::test::TimelineTestHost mHost;
    std::unique_ptr<ThumbnailBar> mBar;
    std::unique_ptr<Editor::UIPrograme> mCtx;  // a real render context where pictures are rendered
};

TEST_F(ThumbnailBarTest, ScrollingMovesOnlyEndSlotsAndAsksOnlyForThem) {
    ThumbnailBar& bar = makeBar();
    ASSERT_EQ(bar.mSlots.size(), 64u);
    bar.setRanges({{0, 3600 * S}}, 5000);
    ASSERT_FLOAT_EQ(bar.mRect.x1 - bar.mRect.x0, 5000 * H);
    for (auto& slot : bar.mSlots) EXPECT_TRUE(slot->requested);  // setRanges asks for every slot

    draw();  // settles the slots around the screen centre
    EXPECT_NEAR(middleCentre(), 500, H);
    expectContiguous();

    // The middle slot exactly under the screen centre, then five and a half slot widths to the
    // left: the five first slots go behind the last one, and only they ask.
    scrollTo(bar.mRect.x0 + (500 - middleCentre()));
    draw();
    ASSERT_FLOAT_EQ(middleCentre(), 500);
    forgetRequests();
    std::vector<ThumbnailSlot*> firstFive;
    for (int i = 0; i < 5; ++i) firstFive.push_back(bar.mSlots[i].get());
    const float before = bar.mRect.x0;
    scrollTo(before - 5.5f * H);
    draw();
    expectContiguous();
    for (size_t i = 0; i < bar.mSlots.size(); ++i) {
        const bool moved = i >= bar.mSlots.size() - 5;
        EXPECT_EQ(wants(*bar.mSlots[i]), moved) << "slot " << i;
        if (moved) {
            EXPECT_EQ(bar.mSlots[i].get(), firstFive[i - (bar.mSlots.size() - 5)]);
        }
    }
    // The one taken as the request has the kept time of its left edge
    // (3600 s over 5000 tiles is 0.72 s per tile; single-precision screen positions).
    ThumbnailSlot* pending = nullptr;
    for (auto& slot : bar.mSlots) {
        if (bar.mWorker.mRequest.load() == &slot->cell) pending = slot.get();
    }
    ASSERT_NE(pending, nullptr);
    const double f = (pending->label.mRect.x0 - bar.mRect.x0) / (bar.mRect.x1 - bar.mRect.x0);
    EXPECT_NEAR(double(pending->time), f * 3600 * S, 1000);
    EXPECT_EQ(pending->cell.time.load(), pending->time);

    // 3125 slot widths at once: at most 1000 moves per draw, the middle follows one slot at a time.
    forgetRequests();
    scrollTo(bar.mRect.x0 - 3125 * H);
    const float start = middleCentre();
    for (int d = 1; d <= 3; ++d) {
        draw();
        expectContiguous();
        EXPECT_FLOAT_EQ(middleCentre(), start + d * 1000 * H) << "draw " << d;
    }
    draw();
    EXPECT_FLOAT_EQ(middleCentre(), 500 - 0.5f * H);
    for (auto& slot : bar.mSlots) EXPECT_TRUE(wants(*slot));

    // ON_VIEW_CHANGED asks every slot again, without moving any.
    forgetRequests();
    SDL_Event e{};
    e.type = ON_VIEW_CHANGED;
    mRoot.dispatchSDLMessage(e);
    for (auto& slot : bar.mSlots) EXPECT_TRUE(slot->requested);
}

TEST_F(ThumbnailBarTest, SlotsPastTheStripsEndAreHiddenAndTheLastIsCut) {
    ThumbnailBar& bar = makeBar();
    bar.setRanges({{0, 3500000}}, 3.5f);  // 224 pixels: three and a half slots
    draw();
    for (auto& owned : bar.mSlots) {
        const ThumbnailSlot& slot = *owned;
        const float x0 = slot.label.mRect.x0 - bar.mRect.x0;
        if (x0 < 0 || x0 >= 224) {
            EXPECT_FALSE(slot.label.mVisible) << x0;
            EXPECT_FALSE(wants(slot)) << x0;
        } else {
            EXPECT_TRUE(slot.label.mVisible) << x0;
        }
        if (x0 == 192) {  // the half slot: cut at the end, its picture not squeezed
            EXPECT_NEAR(slot.label.mRect.x1 - bar.mRect.x0, 224 + 1.02f, 0.01f);
            EXPECT_NEAR(slot.label.mTextureMatrix.m[0], (224 + 1.02f - 192) / H, 1e-4);
        }
    }
}

TEST_F(ThumbnailBarTest, ALatePictureForAMovedSlotIsDropped) {
    ThumbnailBar& bar = makeBar();
    bar.setRanges({{0, 10 * S}}, 0);
    draw();
    ThumbnailSlot* slot = nullptr;
    for (auto& s : bar.mSlots) {
        if (bar.mWorker.mRequest.load() == &s->cell) slot = s.get();
    }
    ASSERT_NE(slot, nullptr);
    const auto* defaultImage = slot->label.texture;

    struct Case {
        int64_t resultTime;  // the time the picture was asked for
        bool shown;
    };
    const Case cases[] = {{slot->time + 1, false}, {slot->time, true}};
    for (const Case& c : cases) {
        auto result = std::make_unique<Editor::ThumbFrameExtractor::MatToUpdate>();
        result->image = cv::Mat(128, 128, CV_8UC3, cv::Scalar(250, 20, 10));
        result->time = c.resultTime;
        result->request = &slot->cell;
        {
            std::lock_guard<std::mutex> lock(bar.mResultsMutex);
            bar.mResults.push_back(std::move(result));
            ++bar.mResultCount;
        }
        draw();
        EXPECT_EQ(bar.mResultCount, 0);
        if (!c.shown) {
            EXPECT_EQ(slot->label.texture, defaultImage);
            continue;
        }
        ASSERT_EQ(slot->label.texture, &slot->picture);
        EXPECT_EQ(slot->label.textureId, 0u);
        const cv::Vec3b rgb = centreColour(slot->texture, 128, 128);
        EXPECT_EQ(rgb, cv::Vec3b(250, 20, 10));
    }
}

TEST(ThumbnailBarSource, FirstRuleThatHolds) {
    // A lens file wider than 300 pixels is replaced by the preview.
    const auto dir = orvex::test::tempDir();
    const std::string wide = (dir / "wide.mp4").string();
    media_test::mustRun(
        "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=320x160:r=30:d=0.2 "
        "-c:v libx264 -pix_fmt yuv420p " +
        media_test::quote(wide));
    std::ofstream(dir / "preview.mp4") << "a recording's preview";
    const std::string narrow = (dir / "narrow.mp4").string();
    media_test::mustRun(
        "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=300x150:r=30:d=0.2 "
        "-c:v libx264 -pix_fmt yuv420p " +
        media_test::quote(narrow));
    const std::string temp = StitchVideo::getTempFilePath("http://cam/DCIM/a.jpg");
    struct Case {
        std::string url, workDir, source;
    };
    const Case cases[] = {
        {"fd://set?file0=7&preview=9", "/w", "_9"},
        {"fd://set?file0=7&file1=8", "/w", "/w/preview.mp4"},
        {"http://cam/DCIM/a.jpg", "/w", temp},
        {"/m/photo.jpg", "/w", "/w"},
        {"http://cam/DCIM/VID_1/clip.mp4", "/w", "http://cam/DCIM/VID_1/clip.mp4"},
        {narrow, narrow, narrow},
        {wide, wide, wide},  // a single video is its own preview
        {dir.string() + "/VID_2", dir.string() + "/VID_2", dir.string() + "/VID_2/0.mp4"},
        {wide + "|" + narrow, dir.string(), (dir / "preview.mp4").string()},
        {wide + "|" + narrow, "/w", wide},  // no preview: the wide lens file itself
        {narrow + "|" + wide, "/w", narrow},
    };
    for (const Case& c : cases) {
        StitchVideo::StitchInfo info;
        info.url = c.url;
        info.workDir = c.workDir;
        EXPECT_EQ(ThumbnailBar::chooseSource(info), c.source) << c.url;
    }
}

// Six seconds, one colour per second; kept [0, 2 s] and [4, 6 s], so the four slots start at
// 0, 1, 4 and 5 s.
TEST_F(ThumbnailBarTest, EverySlotShowsTheColourOfItsSlotTime) {
    const std::vector<cv::Vec3b> colours = {{220, 30, 30},  {30, 200, 40},  {40, 40, 210},
                                            {220, 210, 30}, {210, 40, 200}, {40, 200, 210}};
    const std::string clip = (orvex::test::tempDir() / "colours.mp4").string();
    std::string command = "ffmpeg -nostdin -v error -y";
    std::string inputs;
    for (size_t i = 0; i < colours.size(); ++i) {
        char c[64];
        std::snprintf(c, sizeof(c), " -f lavfi -i color=c=0x%02X%02X%02X:s=256x256:r=30:d=1", colours[i][0],
                      colours[i][1], colours[i][2]);
        command += c;
        inputs += "[" + std::to_string(i) + "]";
    }
    command += " -filter_complex '" + inputs + "concat=n=6:v=1:a=0' -c:v libx264 -pix_fmt yuv420p -g 15 " +
               media_test::quote(clip);
    media_test::mustRun(command);

    gStitchInfo.url = clip;
    gStitchInfo.workDir = clip;
    ThumbnailBar& bar = makeBar();
    bar.setRanges({{0, 2 * S}, {4 * S, 6 * S}}, 0);
    ASSERT_FLOAT_EQ(bar.mScale, 4);

    auto visible = [&] {
        std::vector<ThumbnailSlot*> shown;
        for (auto& s : bar.mSlots) {
            if (s->label.mVisible) shown.push_back(s.get());
        }
        return shown;
    };
    auto allShown = [&] {
        for (ThumbnailSlot* s : visible()) {
            if (s->label.texture != &s->picture) return false;
        }
        return true;
    };
    draw();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!allShown() && std::chrono::steady_clock::now() < deadline) {
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<ThumbnailSlot*> shown = visible();
    ASSERT_EQ(shown.size(), 4u);
    const int expected[] = {0, 1, 4, 5};
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i]->label.texture, &shown[i]->picture) << "slot " << i;
        const cv::Vec3b rgb = centreColour(shown[i]->texture, 128, 128);
        const cv::Vec3b want = colours[expected[i]];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], want[c], 12) << "slot " << i << " channel " << c;
    }
}

// The synthetic camera's grid scene: its two 256-pixel lens images side by side, as a camera's
// preview holds them, the true panorama and the camera's lens text.
struct GridPhoto {
    cv::Mat sideBySide;  // BGR, lens 0 on the left
    cv::Mat lenses[2];
    cv::Mat scene;  // BGR, 1024 x 512
    std::string param;
};

const GridPhoto& gridPhoto() {
    static GridPhoto p = [] {
        GridPhoto out;
        const auto dir = orvex::test::tempDir();
        const auto r = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                        " photo --kind grid --size 256 --out-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        out.lenses[0] = cv::imread((dir / "lens0.png").string());
        out.lenses[1] = cv::imread((dir / "lens1.png").string());
        if (!out.lenses[0].empty() && !out.lenses[1].empty())
            cv::hconcat(out.lenses[0], out.lenses[1], out.sideBySide);
        std::getline(std::ifstream(dir / "param.txt"), out.param);
        out.scene = synthcam::renderEquirect(synthcam::SceneKind::Grid, 1024, 512, 2);
        return out;
    }();
    return p;
}

// The view (rows in GL order, BGR) of a slot's rendered picture.
cv::Mat readView(const ThumbnailSlot& slot) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, slot.view->mFramebuffer);
    const auto pixels = orvex::test::readPixels(0, 0, ThumbnailBar::kViewSize, ThumbnailBar::kViewSize);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return panoview_test::toBgr(pixels, ThumbnailBar::kViewSize, ThumbnailBar::kViewSize);
}

class ThumbnailBarPanorama : public ThumbnailBarTest {
protected:
    void SetUp() override {
        ThumbnailBarTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(gridPhoto().sideBySide.empty());
        gStitchParamText = gridPhoto().param;
        gKeyFrameManager.clear();
        mCtx = std::make_unique<Editor::UIPrograme>();
        StitchVideo::StitchInfo media;
        media.url = orvex::test::tempDir().string();
        media.workDir = media.url;
        media.param = gridPhoto().param;
        media.width = media.height = 256;
        media.fps = 30;
        mView = std::make_unique<Editor::ExportView>(nullptr, media);
        gExportView = mView.get();
        // The screen's pixels are the UI's: the strip can be drawn and read back.
        mSavedProjection = gUIProjection;
        gUIProjection.setOrtho(0, 1000, 0, H, -100, 100);
    }
    void TearDown() override {
        mBar.reset();
        gUIProjection = mSavedProjection;
        gExportView = nullptr;
        mView.reset();
        mCtx.reset();
        gKeyFrameManager.clear();
        gStitchParamText.clear();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ThumbnailBarTest::TearDown();
    }
    // Draws until `count` slots show the worker's pictures (rendered views when `views`), for
    // at most 30 seconds; the slots that do.
    std::vector<ThumbnailSlot*> waitForPictures(ThumbnailBar& bar, size_t count, bool views) {
        auto shown = [&] {
            std::vector<ThumbnailSlot*> out;
            for (auto& s : bar.mSlots) {
                if (s->label.mVisible && s->label.texture == &s->picture && (s->bottomUp || !views))
                    out.push_back(s.get());
            }
            return out;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shown().size() < count && std::chrono::steady_clock::now() < deadline) {
            draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return shown();
    }
    // Hands the slot the worker's picture for its time and draws once.
    void deliver(ThumbnailSlot& slot, const cv::Mat& bgr, bool isStitched, int64_t frameTime) {
        auto result = std::make_unique<Editor::ThumbFrameExtractor::MatToUpdate>();
        cv::cvtColor(bgr, result->image, cv::COLOR_BGR2RGB);
        result->isStitched = isStitched;
        result->time = slot.time;
        result->frameTime = frameTime;
        result->request = &slot.cell;
        {
            std::lock_guard<std::mutex> lock(mBar->mResultsMutex);
            mBar->mResults.push_back(std::move(result));
            ++mBar->mResultCount;
        }
        draw();
    }
    ThumbnailSlot& pendingSlot() {
        for (auto& s : mBar->mSlots) {
            if (mBar->mWorker.mRequest.load() == &s->cell) return *s;
        }
        ADD_FAILURE() << "no slot asked for a picture";
        return *mBar->mSlots.front();
    }

    // The screen with the bar drawn on it, rows in GL order (BGR).
    cv::Mat drawScreen() {
        FboBuffer screen{GL_RGBA};
        orvex::test::beginPass(screen, 1000, int(H));
        mRoot.draw(*mCtx);
        const auto pixels = orvex::test::readPixels(0, 0, 1000, int(H));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return panoview_test::toBgr(pixels, 1000, int(H));
    }

    std::unique_ptr<Editor::ExportView> mView;
    Matrix4 mSavedProjection;
};

// Both kinds of picture through pano view 0 of the export view, whose view key frames the
// thumbnail follows at the picture's frame time; the reference is the CPU stitch of the same
// lens text (two lenses) or the scene itself (panorama), reprojected through the camera the
// thumbnail's view ends up with.
TEST_F(ThumbnailBarPanorama, MarkersLandWhereTheReferencePutsThem) {
    struct Case {
        const char* name;  // also of the kept pictures
        bool twoLenses;
        float yaw, pitch;  // a view key frame of window 0 at the frame time; yaw 180 pitch 0: none
        bool viewFlat;     // the pano view shows the whole panorama flat
        double minPsnr;
    };
    const Case cases[] = {
        {"two_lenses", true, 180, 0, false, 30},
        {"two_lenses_turned", true, 300, -40, true, 30},
        {"panorama", false, 30, 25, true, 30},
    };
    const cv::Mat stitched =
        orvex::test::stitchReference(gridPhoto().lenses, gridPhoto().param, 1024, 512, 0).image;
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gKeyFrameManager.clear();
        gKeyFrameManager.mDuration = 10 * S;  // view key frames count inside the kept time
        constexpr int64_t kFrameTime = 2 * S;
        if (c.yaw != 180 || c.pitch != 0) panoview_test::addView(0, kFrameTime, c.yaw, c.pitch, 0, 100);
        mView->mPanoViews[0]->mFlat = c.viewFlat;
        ThumbnailBar& bar = makeBar();
        bar.setRanges({{0, 10 * S}}, 0);
        draw();
        ThumbnailSlot& slot = pendingSlot();
        cv::Mat picture;
        if (c.twoLenses) {
            picture = gridPhoto().sideBySide;
        } else {
            picture = gridPhoto().scene;
        }
        deliver(slot, picture, !c.twoLenses, kFrameTime);
        ASSERT_NE(slot.view, nullptr);
        ASSERT_EQ(slot.label.texture, &slot.picture);
        EXPECT_EQ(slot.picture.texture, slot.view->mTexture);
        EXPECT_EQ(slot.view->mWidth, 128);
        EXPECT_EQ(slot.view->mHeight, 128);
        EXPECT_EQ(slot.frame->mWidth, picture.cols);
        EXPECT_EQ(slot.frame->mContentTime, c.twoLenses ? kFrameTime * 1000 : -1);
        EXPECT_EQ(mView->mPanoViews[0]->mFlat, c.viewFlat);  // switched off for the call only
        const cv::Mat gpu = readView(slot);

        PanoCamera camera(0.25f);
        camera.setViewport(128, 128);
        camera.setProperty(PANO_CAMERA_YAW, c.yaw);
        camera.setProperty(PANO_CAMERA_PITCH, c.pitch);
        camera.update();
        const panoview_test::Reference ref(c.yaw, c.pitch, 0, camera.mFov, camera.mDistance, 128, 128);
        const cv::Mat want = panoview_test::reproject(c.twoLenses ? stitched : gridPhoto().scene, ref, 128,
                                                      128, panoview_test::Surface::Mesh);
        panoview_test::keep(std::string("thumbnail_") + c.name + ".png", gpu);
        panoview_test::keep(std::string("thumbnail_") + c.name + "_reference.png", want);
        const cv::Mat all(gpu.size(), CV_8U, cv::Scalar(255));
        const double psnr = orvex::test::maskedPsnr(gpu, want, all);
        std::printf("%s: %.1f dB against the reference\n", c.name, psnr);
        EXPECT_GE(psnr, c.minPsnr);
        int markers = 0;
        for (const synthcam::Marker& m : synthcam::gridMarkers()) {
            const panoview_test::Blob expected = panoview_test::findBlob(want, m.colour);
            if (expected.count < 12 || expected.touchesEdge) continue;
            SCOPED_TRACE(testing::Message() << "marker at " << m.longitude << ", " << m.latitude);
            const panoview_test::Blob got = panoview_test::findBlob(gpu, m.colour);
            ++markers;
            EXPECT_NEAR(got.count, expected.count, 0.15 * expected.count + 4);
            EXPECT_NEAR(got.x, expected.x, 1.0);
            EXPECT_NEAR(got.y, expected.y, 1.0);
        }
        EXPECT_GE(markers, 1);
        compared += markers;

        // On the strip the label shows the view upright: the frame buffer's rows are bottom first.
        const cv::Mat screen = drawScreen();
        const int x0 = int(std::lround(slot.label.mRect.x0));
        ASSERT_GE(x0, 0);
        ASSERT_LE(x0 + int(H), 1000);
        const cv::Mat shown = screen(cv::Rect(x0, 0, int(H), int(H)));
        // The label is one pixel wider than high; its neighbour covers that column.
        cv::Mat wide, turned;
        cv::resize(gpu, wide, cv::Size(int(H) + 1, int(H)), 0, 0, cv::INTER_AREA);
        const cv::Mat small = wide(cv::Rect(0, 0, int(H), int(H)));
        cv::flip(small, turned, 0);
        const cv::Mat square(shown.size(), CV_8U, cv::Scalar(255));
        const double upright = orvex::test::maskedPsnr(shown, small, square);
        const double upsideDown = orvex::test::maskedPsnr(shown, turned, square);
        std::printf("%s on the strip: %.1f dB upright, %.1f dB upside down\n", c.name, upright, upsideDown);
        EXPECT_GE(upright, 30.0);
        EXPECT_GT(upright, upsideDown + 5);
        panoview_test::keep(std::string("thumbnail_") + c.name + "_strip.png", screen);
        mBar.reset();
    }
    EXPECT_GE(compared, 4);
}

// A recording of lenses wider than 300 pixels that lost its preview: the strip takes its
// pictures from the lens file instead of staying grey.
TEST_F(ThumbnailBarPanorama, WideLensesWithoutAPreviewFillTheStripFromTheLensFile) {
    const auto dir = orvex::test::tempDir() / "wide_no_preview";
    const auto made = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                       " recording --kind grid --size 320 --frames 31 --still --audio none"
                                       " --tools " +
                                       std::string(ORVEX_SOURCE_DIR) + "/tools --out-dir " + dir.string());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::filesystem::remove(dir / "preview.mp4");
    StitchVideo::StitchInfo media;
    media.url = media.workDir = dir.string();
    const std::string source = ThumbnailBar::chooseSource(media);
    EXPECT_EQ(source, (dir / "0.mp4").string());

    ThumbnailBar& bar = makeBar();
    bar.startWorker(source);
    bar.setRanges({{0, 1 * S}}, 2);  // two slots, at 0 and 0.5 s
    const std::vector<ThumbnailSlot*> slots = waitForPictures(bar, 2, false);
    ASSERT_EQ(slots.size(), 2u) << "the strip stayed on its placeholders";
    for (size_t i = 0; i < slots.size(); ++i) {
        // One lens is a square fisheye picture, shown as it is.
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slots[i]->texture, 0);
        const cv::Mat view = panoview_test::toBgr(orvex::test::readPixels(0, 0, 128, 128), 128, 128);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        panoview_test::keep("thumbnail_wide_lens_" + std::to_string(i) + ".png", view);
        cv::Scalar mean, dev;
        cv::meanStdDev(view, mean, dev);
        EXPECT_GT(dev[0] + dev[1] + dev[2], 30)
            << "slot " << i << " shows the grid scene, not a flat picture";
    }
}

// The worker over a synthetic recording's preview (both 256-pixel lenses side by side): each
// slot shows the stitched view of the frame it was given, judged against the CPU reference stitch
// of that frame as ffmpeg decodes it.
TEST_F(ThumbnailBarPanorama, ARecordingsPreviewIsStitchedThroughTheWorker) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording)) << "the recordings fixture is missing";
    ASSERT_EQ(recording.previewWidth, 2 * recording.previewHeight);
    ASSERT_LE(recording.previewWidth, 1024);  // two fisheyes, not a panorama, for the extractor
    gStitchParamText = recording.param;
    ThumbnailBar& bar = makeBar();
    bar.startWorker(recording.previewPath());
    bar.setRanges({{0, 2 * S}}, 0);  // two slots, at 0 and 1 s
    const std::vector<ThumbnailSlot*> slots = waitForPictures(bar, 2, true);
    ASSERT_EQ(slots.size(), 2u);

    PanoCamera camera(0.25f);
    camera.setViewport(128, 128);
    camera.update();
    const panoview_test::Reference ref(camera.mYaw, camera.mPitch, 0, camera.mFov, camera.mDistance, 128,
                                       128);
    const auto dir = orvex::test::tempDir();
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "slot at " << slots[i]->time << " us");
        // The frame the slot was given, from the time stamp of its stitched frame.
        const int64_t frameUs = slots[i]->frame->mContentTime / 1000;
        EXPECT_GE(frameUs, slots[i]->time);
        const int index = int(std::lround(double(frameUs) * recording.fps / 1e6));
        const std::string png = (dir / ("frame" + std::to_string(index) + ".png")).string();
        media_test::mustRun("ffmpeg -nostdin -v error -y -i " + media_test::quote(recording.previewPath()) +
                            " -vf 'select=eq(n\\," + std::to_string(index) + ")' -frames:v 1 " +
                            media_test::quote(png));
        const cv::Mat frame = cv::imread(png);
        ASSERT_EQ(frame.cols, recording.previewWidth);
        const int side = frame.rows;
        const cv::Mat lenses[2] = {frame(cv::Rect(0, 0, side, side)).clone(),
                                   frame(cv::Rect(side, 0, side, side)).clone()};
        const cv::Mat stitched = orvex::test::stitchReference(lenses, recording.param, 1024, 512, 0).image;
        const cv::Mat want = panoview_test::reproject(stitched, ref, 128, 128, panoview_test::Surface::Mesh);
        const cv::Mat gpu = readView(*slots[i]);
        panoview_test::keep("thumbnail_recording_" + std::to_string(i) + ".png", gpu);
        const cv::Mat all(gpu.size(), CV_8U, cv::Scalar(255));
        const double psnr = orvex::test::maskedPsnr(gpu, want, all);
        std::printf("preview frame %d: %.1f dB against the reference\n", index, psnr);
        EXPECT_GE(psnr, 30.0);
    }
}

// A recording whose camera turns 30 degrees of yaw, 8 of pitch and 8 of roll in its first second
// (the synthetic camera's keyed trajectory and the motion log it writes): the thumbnail of its
// last frame, stabilised through the export view's sensor helper like the export, shows the
// still scene as the export holds it (within 1 degree, the export's own test), the same way up
// and turned: its markers land where the still scene's do through the thumbnail's camera. The
// frame's own picture, turned with the camera, puts them some 10 pixels away.
TEST_F(ThumbnailBarPanorama, AStabilisedThumbnailShowsTheSceneAsTheExportHoldsIt) {
    const auto dir = orvex::test::tempDir() / "turning";
    const auto made =
        orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                         " recording --kind grid --size 256 --frames 31 --audio none --lens1-delay-us 0"
                         " --trajectory 0:0:0:0,1:30:-8:8 --tools " +
                         std::string(ORVEX_SOURCE_DIR) + "/tools --out-dir " + dir.string());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    cv::Mat lenses[2];
    for (int lens = 0; lens < 2; ++lens) {
        const auto png = dir / ("frame30_" + std::to_string(lens) + ".png");
        const auto decoded =
            orvex::test::run("ffmpeg -v error -i " + (dir / (std::to_string(lens) + ".mp4")).string() +
                             " -vf 'select=eq(n\\,30)' -vframes 1 -y " + png.string());
        ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
        lenses[lens] = cv::imread(png.string());
        ASSERT_FALSE(lenses[lens].empty());
    }
    cv::Mat sideBySide;
    cv::hconcat(lenses[0], lenses[1], sideBySide);

    // The export view of that recording, with its sensor helper.
    StitchVideo::StitchInfo media;
    media.url = media.workDir = dir.string();
    media.width = media.height = 256;
    media.fps = 30;
    gExportView = nullptr;
    mView = std::make_unique<Editor::ExportView>(nullptr, media);
    gExportView = mView.get();
    ASSERT_NE(mView->mSensorHelper, nullptr);
    gStitchParamText.clear();
    std::string param;
    std::getline(std::ifstream(dir / "param.txt"), param);
    gStitchParamText = param;
    gKeyFrameManager.mDuration = 2 * S;

    const auto view = [&](bool stabilised) {
        mView->setStabilizationEnabled(stabilised);
        ThumbnailBar& bar = makeBar();
        bar.setRanges({{0, 2 * S}}, 0);
        draw();
        ThumbnailSlot& slot = pendingSlot();
        deliver(slot, sideBySide, false, 1 * S);  // frame 30
        EXPECT_NE(slot.view, nullptr);
        const cv::Mat picture = slot.view ? readView(slot) : cv::Mat();
        mBar.reset();
        return picture;
    };
    PanoCamera camera(0.25f);
    camera.setViewport(128, 128);
    camera.update();
    const panoview_test::Reference ref(camera.mYaw, camera.mPitch, 0, camera.mFov, camera.mDistance, 128,
                                       128);
    const cv::Mat want =
        panoview_test::reproject(gridPhoto().scene, ref, 128, 128, panoview_test::Surface::Mesh);
    for (const bool stabilised : {true, false}) {
        SCOPED_TRACE(stabilised ? "stabilised" : "not stabilised");
        const cv::Mat gpu = view(stabilised);
        ASSERT_FALSE(gpu.empty());
        panoview_test::keep(
            std::string("thumbnail_turning_") + (stabilised ? "stabilised" : "plain") + ".png", gpu);
        double worst = 0;
        int markers = 0;
        for (const synthcam::Marker& m : synthcam::gridMarkers()) {
            const panoview_test::Blob expected = panoview_test::findBlob(want, m.colour);
            if (expected.count < 12 || expected.touchesEdge) continue;
            const panoview_test::Blob got = panoview_test::findBlob(gpu, m.colour);
            ++markers;
            // A marker gone from the view is as far off as it gets.
            worst =
                std::max(worst, got.count < 6 ? 128.0 : std::hypot(got.x - expected.x, got.y - expected.y));
        }
        std::printf("%s thumbnail: markers within %.2f px of the still scene's (%d markers)\n",
                    stabilised ? "stabilised" : "plain", worst, markers);
        EXPECT_GE(markers, 2);
        if (stabilised)
            EXPECT_LE(worst, 2.0);
        else
            EXPECT_GT(worst, 6.0);
    }
}

}  // namespace
