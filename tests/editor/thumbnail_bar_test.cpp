// The thumbnail bar: where its slots sit and which of them ask for a picture as the strip
// scrolls, late pictures, the worker's source rules, and, with the worker running over a clip
// whose frames are one colour per second, that every slot ends up showing the colour of its
// slot time.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "editor/ThumbnailBar.h"
#include "tests/editor/TimelineTestHost.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/support/TestSupport.h"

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
        for (int i = 0; i < frames; ++i) mBar->drawSelf(noContext());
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
        {wide + "|" + narrow, "/w", "/w/preview.mp4"},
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

}  // namespace
