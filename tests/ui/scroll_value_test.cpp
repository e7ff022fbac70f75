// The scrolling and value widgets driven like the window drives them: gesture events through the
// widget dispatch and frames stepped at a fixed frame time (drawSelf only; nothing is drawn).
// Scroll containers, sliders and the seek bar, the sliding tabs and the wheel, each built in code
// or through the layout loader's factory rows.
#include <gtest/gtest.h>

#include <list>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "timeline/KeptRanges.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/HapticDevice.h"
#include "ui/InputBase.h"
#include "ui/InputDispatch.h"
#include "ui/LayoutBase.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"
#include "ui/ScrollBarVertical.h"
#include "ui/SeekBarSimple.h"
#include "ui/SeekPlayer.h"
#include "ui/SliderBase.h"
#include "ui/SlidingTabs.h"
#include "ui/TextureCache.h"
#include "ui/Wheel.h"

namespace {

using Editor::LayoutBase;
using Editor::UIBase;
using Editor::UIRect;
namespace LM = Editor::LayoutManager;

// drawSelf of these widgets animates only; it never touches the render context.
Editor::UIPrograme& noContext() {
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::UIPrograme*>(storage);
}

struct CountingHaptic : Editor::HapticDevice {
    struct Pulse {
        uint32_t ms;
        uint16_t large, small;
    };
    void rumble(uint32_t ms, uint16_t large, uint16_t small) override {
        pulses.push_back({ms, large, small});
    }
    std::vector<Pulse> pulses;
};

class ScrollValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gFrameTimeUs = 6666;
        mRoot.setRect(UIRect(0, 0, 0, 0), UIRect(0, 1000, 0, 800));
        Editor::HapticDevice::install(&mHaptic);
    }
    void TearDown() override {
        Editor::HapticDevice::install(nullptr);
        Editor::SeekPlayer::install(nullptr);
        gDeviceInfo = mSavedDevice;
        gFrameTimeUs = 0;
        gf::gInputBase.mLastX = -1;
    }
    bool input(int type, float x, float y, float v1, float v2) {
        return dispatchInput(&mRoot, type, x, y, v1, v2);
    }
    void build(const std::string& text) { LM::createLayoutCanonical(mLayout, &mRoot, text.c_str()); }
    template <typename T>
    T* last() {
        return dynamic_cast<T*>(mRoot.mChildren.back());
    }

    DeviceInfo mDevice;  // the desktop form
    DeviceInfo* mSavedDevice = nullptr;
    CountingHaptic mHaptic;
    UIBase mRoot;
    LayoutBase mLayout;
};

// ---- vertical scroll container -------------------------------------------------------------

class VerticalScroll : public ScrollValueTest {
protected:
    void SetUp() override {
        ScrollValueTest::SetUp();
        mList =
            std::make_unique<Editor::ScrollBarVertical>(&mRoot, UIRect(0, 0, 0, 0), UIRect(0, 400, 0, 300));
        // Ten rows of 100 pixels hanging from the top: 1000 pixels of content in a 300 pixel view.
        for (int i = 0; i < 10; ++i) {
            mRows.push_back(std::make_unique<UIBase>(&mList->mContent));
            mRows.back()->setRect(UIRect(0, 1, 1, 1), UIRect(0, 0, -(i + 1) * 100.0f, -i * 100.0f));
        }
        mList->updateContentExtent();
    }
    void TearDown() override {
        mRows.clear();
        mList.reset();
        ScrollValueTest::TearDown();
    }
    void frames(int n, int64_t frameUs) {
        gFrameTimeUs = frameUs;
        for (int i = 0; i < n; ++i) mList->drawSelf(noContext());
    }
    std::unique_ptr<Editor::ScrollBarVertical> mList;
    std::vector<std::unique_ptr<UIBase>> mRows;
};

TEST_F(VerticalScroll, DragsMoveTheWindowWithinTheContentAndCullRows) {
    EXPECT_EQ(mList->mScrollArea.mAbsoluteRect.y1 - mList->mScrollArea.mAbsoluteRect.y0, 1000);
    EXPECT_EQ(mList->mInertiaFactor, 0.5f);  // desktop form
    // (dx, dy) of each move, offset after it; dy is previous minus current y (origin at the
    // bottom), so a pointer going up (dy < 0) scrolls down.
    const std::vector<std::tuple<float, float, float, bool>> moves = {
        {0, -50, 50, true},  {0, 100, 0, true},     {0, -5000, 700, true},
        {0, 250, 450, true}, {30, -30, 450, false}, {-40, 10, 450, false},
    };
    for (const auto& [dx, dy, offset, consumed] : moves) {
        EXPECT_EQ(input(INPUT_MOVE, 100, 100, dx, dy), consumed) << dx << "," << dy;
        EXPECT_FLOAT_EQ(mList->mOffset, offset) << dx << "," << dy;
    }
    // At 450 the window spans 450..750: rows 4..7 overlap it (strictly), the others are hidden.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(mRows[i]->mVisible, i >= 4 && i <= 7) << i;
    // The area hangs from the view's top by the offset: row 5 (500..600) lies 50..150 below it.
    EXPECT_FLOAT_EQ(mList->mRect.y1 - mRows[5]->mRect.y1, 50);
    // The wheel scrolls 100 pixels a step, a positive step upwards.
    input(INPUT_WHEEL, 100, 100, 0, 1);
    EXPECT_FLOAT_EQ(mList->mOffset, 350);
}

TEST_F(VerticalScroll, ContentShorterThanTheViewStaysAtTheTop) {
    for (size_t i = 2; i < mRows.size(); ++i) mRows[i]->setVisible(false);  // hidden rows do not count
    mList->updateContentExtent();
    EXPECT_EQ(mList->mScrollArea.mAbsoluteRect.y1 - mList->mScrollArea.mAbsoluteRect.y0, 200);
    input(INPUT_MOVE, 100, 100, 0, -80);
    EXPECT_EQ(mList->mOffset, 0);
    input(INPUT_MOVE, 100, 100, 0, 80);
    EXPECT_EQ(mList->mOffset, 0);
}

TEST_F(VerticalScroll, InertiaMultiplierStaysWithinZeroAndOne) {
    const std::vector<std::tuple<float, float, float>> cases = {
        {0.006666f, 1.0f, 0.98f}, {0.006666f, 0.5f, 0.96f}, {0.2f, 1.0f, 0.4f},
        {0.25f, 0.5f, 0.0f},      {0.4f, 1.0f, 0.0f},       {0.0f, 0.5f, 1.0f},
    };
    for (const auto& [dt, factor, expected] : cases) {
        EXPECT_NEAR(Editor::ScrollBarVertical::inertiaMultiplier(dt, factor), expected, 1e-3)
            << dt << " " << factor;
    }
}

TEST_F(VerticalScroll, FlingDecaysPerFrameAndStopsAtALimit) {
    input(INPUT_MOVE, 100, 100, 0, -100);
    // An upward fling of 20 scrolls down by 2 x 20 x 0.5 = 20 pixels a frame, decaying 0.96.
    EXPECT_FALSE(input(INPUT_FLING, 100, 100, 0, 20));
    EXPECT_FLOAT_EQ(mList->mVelocity, -20);
    frames(1, 6666);
    EXPECT_NEAR(mList->mVelocity, -19.2f, 1e-3);
    EXPECT_NEAR(mList->mOffset, 119.2f, 1e-3);
    frames(1, 6666);
    EXPECT_NEAR(mList->mOffset, 119.2f + 18.432f, 1e-3);
    // A fast fling reaches the bottom: the velocity is zeroed at the limit.
    input(INPUT_FLING, 100, 100, 0, 2000);
    frames(1, 6666);
    EXPECT_FLOAT_EQ(mList->mOffset, 700);
    EXPECT_EQ(mList->mVelocity, 0);
    // A press stops a fling.
    input(INPUT_FLING, 100, 100, 0, -50);
    input(INPUT_DOWN, 100, 100, 100, 100);
    EXPECT_EQ(mList->mVelocity, 0);
}

TEST_F(VerticalScroll, InertiaStaysBoundedAtQuarterSecondFrames) {
    input(INPUT_MOVE, 100, 100, 0, -300);
    input(INPUT_FLING, 100, 100, 0, 30);
    const float start = mList->mOffset;
    for (int i = 0; i < 20; ++i) {
        frames(1, 250000);
        // A frame that long ends the fling: never a step back, never a growing one.
        EXPECT_FLOAT_EQ(mList->mOffset, start) << i;
    }
    EXPECT_EQ(mList->mVelocity, 0);
}

TEST_F(VerticalScroll, PullToRefreshArmsAtTheLimitAndCallsOnce) {
    int refreshes = 0;
    mList->mPullRefreshEnabled = true;
    mList->mRefreshCallback = [&] { ++refreshes; };
    // Pulled 30 of the 60 pixels, released: no refresh; the area springs back at 1000 px/s.
    input(INPUT_MOVE, 100, 100, 0, 30);
    EXPECT_FLOAT_EQ(mList->mOffset, -30);
    frames(1, 16666);
    EXPECT_FALSE(mList->mRefreshArmed);
    EXPECT_EQ(mList->mHintLabel.mSourceText, "ios_fresh_down_hint");
    EXPECT_EQ(mList->mHintIcon.textureId, 10u);
    input(INPUT_UP, 100, 100, 0, 0);
    EXPECT_EQ(refreshes, 0);
    frames(1, 16666);
    EXPECT_NEAR(mList->mOffset, -13.334f, 1e-2);
    frames(2, 16666);
    EXPECT_EQ(mList->mOffset, 0);
    EXPECT_FALSE(mList->mHintLabel.mVisible);

    // Pulled past the strip: stops at -60, armed, one refresh on release.
    input(INPUT_MOVE, 100, 100, 0, 500);
    EXPECT_FLOAT_EQ(mList->mOffset, -60);
    frames(1, 16666);
    EXPECT_TRUE(mList->mRefreshArmed);
    EXPECT_EQ(mList->mHintLabel.mSourceText, "ios_fresh_quickly_hint");
    EXPECT_EQ(mList->mHintIcon.textureId, 16u);
    input(INPUT_UP, 100, 100, 0, 0);
    EXPECT_EQ(refreshes, 1);
    frames(10, 16666);
    EXPECT_EQ(mList->mOffset, 0);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ScrollValueTest, VerticalFactoryRowBuildsContentRowsAndTheHandle) {
    build(R"({"ui000":{"type":"ScrollBarVertical","relative":"left_bottom","width":300,"height":200,
        "content000":{"type":"UIBase","relative":"full_top","posY":0,"height":150},
        "content001":{"type":"UIBase","relative":"full_top","posY":-150,"height":150},
        "content002":{"type":"UIBase","relative":"full_top","posY":-300,"height":150}}})");
    auto* list = last<Editor::ScrollBarVertical>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->mHandle, nullptr);
    EXPECT_EQ(list->mContent.mChildren.size(), 3u);
    EXPECT_EQ(list->mScrollArea.mAbsoluteRect.y1 - list->mScrollArea.mAbsoluteRect.y0, 450);
    // The rows stop short of the 10 pixel handle.
    EXPECT_FLOAT_EQ(list->mScrollArea.mRect.x1, list->mRect.x1 - 10);
    list->scrollBy(-125);
    EXPECT_TRUE(list->mHandle->mVisible);
    // The thumb covers the visible share 125..325 of 450, measured from the track's top.
    EXPECT_NEAR(list->mHandle->mThumb.mRelativeRect.y0, 1 - 325.0f / 450, 1e-5);
    EXPECT_NEAR(list->mHandle->mThumb.mRelativeRect.y1, 1 - 125.0f / 450, 1e-5);
    // Dragging the thumb down by 20 pixels moves the window by 20 / 200 of the content.
    const float x = list->mHandle->mRect.x0 + 5;
    EXPECT_TRUE(input(INPUT_MOVE, x, list->mRect.y0 + 100, 0, 20));
    EXPECT_FLOAT_EQ(list->mOffset, 125 + 45);

    // A filter changes which rows show (a hidden row is parked far above the view, as the
    // explorer parks its filtered tiles): the handle goes when they fit the view or none is
    // left, and comes back with the share the rows then give.
    std::vector<UIRect> places;
    for (UIBase* row : list->mContent.mChildren) places.push_back(row->mAbsoluteRect);
    const std::vector<std::tuple<std::vector<bool>, float, bool>> filters = {
        {{true, false, false}, 150, false},  // fits the 200 pixels
        {{false, false, false}, 0, false},   // an empty grid
        {{true, true, false}, 300, true},    // 200 of 300 shown
    };
    for (const auto& [shown, extent, handle] : filters) {
        for (size_t i = 0; i < shown.size(); ++i) {
            UIBase* row = list->mContent.mChildren[i];
            row->setVisible(shown[i]);
            row->setRect(row->mRelativeRect, shown[i] ? places[i] : UIRect(0, 0, 1000, 1000));
        }
        list->updateContentExtent();
        list->scrollBy(0);
        EXPECT_EQ(list->mScrollArea.mAbsoluteRect.y1 - list->mScrollArea.mAbsoluteRect.y0, extent);
        EXPECT_EQ(list->mHandle->mVisible, handle) << extent;
    }
    EXPECT_NEAR(list->mHandle->mThumb.mRelativeRect.y1 - list->mHandle->mThumb.mRelativeRect.y0, 200.0f / 300,
                1e-5);
}

// ---- horizontal scroll container -----------------------------------------------------------

TEST_F(ScrollValueTest, HorizontalStripClampsAndConsumesEverything) {
    Editor::ScrollBar strip(&mRoot, UIRect(0, 0, 0, 0), UIRect(0, 400, 0, 100));
    int calls = 0;
    Editor::SliderBase::setValueCallback(strip, [&](float, float) { ++calls; });
    // Without a child: consumed, nothing changes.
    EXPECT_TRUE(input(INPUT_MOVE, 50, 50, 30, 0));
    EXPECT_EQ(strip.mOffset, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(input(INPUT_FLING, 50, 50, 300, 0));
    EXPECT_TRUE(input(INPUT_DOWN, 50, 50, 50, 50));

    UIBase content(&strip);
    content.mWidth = 1000;
    content.mHeight = 100;
    content.setRect(UIRect(0, 0, 0, 1), UIRect(0, 0, 0, 0));
    const std::vector<std::pair<float, float>> moves = {{100, -100}, {-300, 0}, {5000, -600}, {-50, -550}};
    for (const auto& [dx, offset] : moves) {
        EXPECT_TRUE(input(INPUT_MOVE, 50, 50, dx, 0));
        EXPECT_FLOAT_EQ(strip.mOffset, offset) << dx;
        EXPECT_FLOAT_EQ(content.mRect.x0, offset) << dx;
    }
    EXPECT_EQ(calls, 4);
    // Narrower content cannot move.
    content.mWidth = 300;
    strip.scrollBy(100);
    EXPECT_EQ(strip.mOffset, 0);
}

TEST_F(ScrollValueTest, HorizontalFactoryRowReadsScrollAble) {
    build(R"({"ui000":{"type":"ScrollBar","relative":"left_bottom","width":200,"height":50,"scrollAble":false,
        "ui000":{"type":"UIBase","relative":"left_center","width":800,"height":50}}})");
    auto* strip = last<Editor::ScrollBar>();
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->mScrollAble);
    EXPECT_TRUE(input(INPUT_MOVE, strip->mRect.x0 + 10, strip->mRect.y0 + 10, 100, 0));
    EXPECT_EQ(strip->mOffset, 0);
}

// ---- sliders -------------------------------------------------------------------------------

TEST_F(ScrollValueTest, SliderLayoutKeysAndRefusedRanges) {
    struct Case {
        const char* keys;
        float min, max;
        bool mark, dot;
    };
    const std::vector<Case> cases = {
        {"", 0, 1, false, true},
        {R"(,"defaultPos":-9999,"handleSize":8)", 0, 1, false, false},
        {R"(,"defaultPos":0.5)", 0, 1, true, true},
        {R"(,"range":[5,1])", 0, 1, false, true},
        {R"(,"range":[3,3],"defaultPos":3)", 0, 1, true, true},  // zero width: refused
        {R"(,"range":[-50,50,9])", -50, 50, false, true},
    };
    for (const auto& c : cases) {
        LayoutBase record;
        LM::createLayoutCanonical(
            record, &mRoot,
            (std::string(
                 R"({"ui000":{"type":"SliderBase","relative":"left_bottom","width":220,"height":30)") +
             c.keys + "}}")
                .c_str());
        auto* slider = last<Editor::SliderBase>();
        ASSERT_NE(slider, nullptr) << c.keys;
        EXPECT_EQ(slider->mMin, c.min) << c.keys;
        EXPECT_EQ(slider->mMax, c.max) << c.keys;
        EXPECT_EQ(slider->mDefaultMark.mVisible, c.mark) << c.keys;
        EXPECT_EQ(slider->mHandleDot != nullptr, c.dot) << c.keys;
        slider->setValue(0.5f);
        EXPECT_TRUE(std::isfinite(slider->mHandleLabel.mRect.x0)) << c.keys;
    }
}

TEST_F(ScrollValueTest, IntegerSliderSnapsToTheDefaultWithOnePulsePerArrival) {
    build(R"({"ui000":{"type":"SliderBase","relative":"left_bottom","width":216,"height":30,
        "range":[0,100],"defaultPos":70,"intSlider":true}})");
    auto* slider = last<Editor::SliderBase>();
    ASSERT_NE(slider, nullptr);
    std::vector<std::pair<float, bool>> reports;
    Editor::SliderBase::setValueCallback(*slider, [&](float v, bool user) { reports.emplace_back(v, user); });
    const float x0 = slider->mTrack.mRect.x0;
    const float w = slider->mTrack.mRect.x1 - x0;
    ASSERT_EQ(w, 200);  // inset by half the 16 point handle
    const float y = (slider->mRect.y0 + slider->mRect.y1) / 2;
    auto pointerAt = [&](float value) { gf::gInputBase.mLastX = x0 + w * value / 100; };
    // value under the pointer, value taken, pulses so far
    const std::vector<std::tuple<float, float, size_t>> steps = {
        {50, 50, 0}, {68.4f, 68, 0}, {69, 70, 1}, {70, 70, 1},   {71, 70, 1},
        {72, 72, 1}, {71, 70, 2},    {-30, 0, 2}, {130, 100, 2},
    };
    pointerAt(50);
    EXPECT_TRUE(input(INPUT_DOWN, x0 + 1, y, 0, 0));
    for (const auto& [under, value, pulses] : steps) {
        pointerAt(under);
        EXPECT_TRUE(input(INPUT_MOVE, x0 + 1, y, 1, 0));
        EXPECT_FLOAT_EQ(slider->mValue, value) << under;
        EXPECT_EQ(mHaptic.pulses.size(), pulses) << under;
    }
    ASSERT_FALSE(mHaptic.pulses.empty());
    EXPECT_EQ(mHaptic.pulses[0].ms, 50u);
    EXPECT_EQ(mHaptic.pulses[0].large, 0x3000);
    EXPECT_EQ(mHaptic.pulses[0].small, 65535);
    EXPECT_TRUE(reports.back().second);
    slider->setValue(250);
    EXPECT_EQ(reports.back(), std::make_pair(100.0f, false));
    // The fill runs from the value 0: the whole track at 100.
    EXPECT_FLOAT_EQ(slider->mProgressBar.mRelativeRect.x0, 0);
    EXPECT_FLOAT_EQ(slider->mProgressBar.mRelativeRect.x1, 1);
    // "disable_haptic" on the command line: the device hears nothing.
    {
        char exe[] = "exe", option[] = "--disable_haptic";
        char* argv[] = {exe, option};
        gCommandLine.parse(2, argv);
        pointerAt(50);
        input(INPUT_MOVE, x0 + 1, y, 1, 0);
        pointerAt(70);
        input(INPUT_MOVE, x0 + 1, y, 1, 0);
        EXPECT_EQ(mHaptic.pulses.size(), 2u);
        char* none[] = {exe};
        gCommandLine.parse(1, none);
    }
    pointerAt(50);
    input(INPUT_MOVE, x0 + 1, y, 1, 0);
    pointerAt(70);
    input(INPUT_MOVE, x0 + 1, y, 1, 0);
    EXPECT_EQ(mHaptic.pulses.size(), 3u);
    // No device installed: no pulse, no failure.
    Editor::HapticDevice::install(nullptr);
    pointerAt(50);
    input(INPUT_MOVE, x0 + 1, y, 1, 0);
    pointerAt(70);
    input(INPUT_MOVE, x0 + 1, y, 1, 0);
    EXPECT_EQ(mHaptic.pulses.size(), 3u);
}

// ---- seek bar ------------------------------------------------------------------------------

struct FakePlayer : Editor::SeekPlayer {
    Ranges keptRanges() override { return ranges; }
    int64_t snappedPlayTime() override { return snapToKeptRange(ranges, playTime); }
    bool isPlaying() override { return playing; }
    int editorStateType() override { return state; }
    void setPlayState(bool p) override {
        playing = p;
        log.push_back(p ? "play" : "pause");
    }
    void scrubTo(int64_t t) override { log.push_back("scrub " + std::to_string(t)); }
    void seekTo(int64_t t) override { log.push_back("seek " + std::to_string(t)); }
    Ranges ranges{{0, 1}};
    int64_t playTime = 0;
    bool playing = false;
    int state = 0;
    std::vector<std::string> log;
};

TEST(SeekBarMapping, ElapsedAndSeekAcrossSeveralKeptRanges) {
    // Three kept ranges of 2, 3 and 5 seconds (10 s kept) with cuts between them.
    const KeptRangeVector ranges = {{1000000, 3000000}, {5000000, 8000000}, {10000000, 15000000}};
    EXPECT_EQ(Editor::SeekBarSimple::total(ranges), 10000000);
    const std::vector<std::pair<int64_t, int64_t>> elapsed = {
        {0, 0},
        {1000000, 0},
        {2500000, 1500000},
        {3000000, 2000000},
        {4000000, 2000000},
        {6000000, 3000000},
        {8000000, 5000000},
        {12000000, 7000000},
        {15000000, 10000000},
        {20000000, 10000000},
    };
    for (const auto& [t, e] : elapsed) {
        EXPECT_EQ(Editor::SeekBarSimple::elapsed(ranges, t), e) << t;
        EXPECT_EQ(Editor::SeekBarSimple::elapsed(ranges, t), keptTimeBefore(ranges, t)) << t;
    }
    const std::vector<std::pair<float, int64_t>> seeks = {
        {0, 1000000},     {0.2f, 3000000}, {0.25f, 5500000}, {0.5f, 8000000},
        {0.7f, 12000000}, {1, 15000000},   {1.5f, 15000000},
    };
    for (const auto& [v, t] : seeks) EXPECT_EQ(Editor::SeekBarSimple::timeForValue(ranges, v), t) << v;
    // A round trip lands on the same kept time.
    for (int64_t t : {1500000LL, 6500000LL, 14000000LL}) {
        const float v = static_cast<float>(Editor::SeekBarSimple::elapsed(ranges, t)) / 10000000.0f;
        EXPECT_NEAR(Editor::SeekBarSimple::timeForValue(ranges, v), t, 2) << t;
    }
    // Kept ranges of no length: total 1 µs for display, seeks go to the first start.
    const KeptRangeVector empty = {{4000000, 4000000}};
    EXPECT_EQ(Editor::SeekBarSimple::total(empty), 1);
    EXPECT_EQ(Editor::SeekBarSimple::timeForValue(empty, 0.7f), 4000000);
    const std::vector<std::pair<int64_t, const char*>> texts = {
        {0, "00:00"}, {1, "00:00"}, {59999999, "00:59"}, {61000000, "01:01"}, {75LL * 60000000, "75:00"}};
    for (const auto& [us, text] : texts) EXPECT_EQ(Editor::SeekBarSimple::formatTime(us), text);
}

TEST_F(ScrollValueTest, SeekBarFollowsTheClockScrubsAndSeeks) {
    FakePlayer player;
    player.ranges = {{0, 2000000}, {4000000, 6000000}};
    player.playTime = 5000000;
    Editor::SeekPlayer::install(&player);
    build(R"({"ui000":{"type":"SeekBarSimple","relative":"left_bottom","width":216,"height":30}})");
    auto* bar = last<Editor::SeekBarSimple>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->mHandleDot, nullptr);
    EXPECT_FALSE(bar->mHandleDot->mVisible);
    bar->mTimeLabel.setVisible(true);
    bar->drawSelf(noContext());
    EXPECT_FLOAT_EQ(bar->mValue, 0.75f);
    EXPECT_EQ(bar->mTimeLabel.mSourceText, "00:03");
    EXPECT_EQ(bar->mDurationLabel.mSourceText, "00:04");

    const float x0 = bar->mTrack.mRect.x0;
    const float y = (bar->mRect.y0 + bar->mRect.y1) / 2;
    struct Case {
        int state;
        bool playing;
        const char* afterUp;
    };
    // Resume only in the one-cut mode (state 10), and only when it was playing.
    for (const Case& c : {Case{10, true, "play"}, Case{10, false, "pause"}, Case{3, true, "pause"}}) {
        player.state = c.state;
        player.playing = c.playing;
        player.log.clear();
        gf::gInputBase.mLastX = x0 + 50;  // a quarter of the 200 pixel track
        EXPECT_TRUE(input(INPUT_DOWN, x0 + 1, y, 0, 0));
        player.playTime = 9999999;  // the clock does not move the handle while pressed
        bar->drawSelf(noContext());
        EXPECT_FLOAT_EQ(bar->mValue, 0.25f);
        gf::gInputBase.mLastX = x0 + 150;
        EXPECT_TRUE(input(INPUT_MOVE, x0 + 1, y, -100, 0));
        EXPECT_TRUE(input(INPUT_UP, x0 + 1, y, 0, 0));
        const std::vector<std::string> expected = {"pause",         "scrub 1000000", "pause",
                                                   "scrub 5000000", c.afterUp,       "seek 5000000"};
        EXPECT_EQ(player.log, expected) << c.state << c.playing;
    }
}

// ---- sliding tabs --------------------------------------------------------------------------

class Tabs : public ScrollValueTest {
protected:
    void make(int pages, float width) {
        mTabs = std::make_unique<Editor::SlidingTabs>(&mRoot);
        mTabs->setRect(UIRect(0, 0, 0, 0), UIRect(0, width, 0, 400));
        mTabs->mContents->setRect(UIRect(0, static_cast<float>(pages), 0, 1), UIRect(0, 0, 0, 0));
        std::list<std::string> items;
        for (int i = 0; i < pages; ++i) {
            mTabs->mPages.emplace_back(mTabs->mContents);
            mTabs->mPages.back().setRect(UIRect(i / float(pages), (i + 1) / float(pages), 0, 1),
                                         UIRect(0, 0, 0, 0));
            items.push_back(R"({"ui000":{"text":"tab)" + std::to_string(i) + "\"}}");
        }
        mTabs->mTabButtonGroup->setItems(items);
        mTabs->updateLayout();
        mTabs->scrollBy(0);
    }
    void TearDown() override {
        mTabs.reset();
        ScrollValueTest::TearDown();
    }
    float offset() const { return mTabs->mContents->mAbsoluteRect.x0; }
    void settle() {
        for (int i = 0; i < 100; ++i) mTabs->drawSelf(noContext());
    }
    std::unique_ptr<Editor::SlidingTabs> mTabs;
};

TEST_F(Tabs, DragsFlingsAndTabsChooseThePage) {
    make(3, 600);
    const float y = 100;  // in the page area, below the tab strip
    // (kind, value, target page after it, contents offset right after the event)
    struct Step {
        int type;
        float v;
        float target;
        float offsetAfter;
    };
    const std::vector<Step> steps = {
        {INPUT_MOVE, -100, 0, 0},           // past the first page: stays at 0
        {INPUT_MOVE, 299, 0, -299},         // just under half way
        {INPUT_MOVE, 1, -600, -300},        // half way: away from zero
        {INPUT_MOVE, 5000, -1200, -1200},   // past the last page
        {INPUT_FLING, -300, -1200, -1200},  // a left fling at the last page: nothing
        {INPUT_FLING, 300, -600, -1200},    // a right fling: the previous page
        {INPUT_FLING, 4, -600, -1200},      // |vx| <= 5: consumed, no change
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(input(s.type, 300, y, s.v, 0)) << s.v;
        EXPECT_FLOAT_EQ(mTabs->mTargetOffset, s.target) << s.v;
        EXPECT_FLOAT_EQ(offset(), s.offsetAfter) << s.v;
    }
    // A mostly vertical drag goes elsewhere.
    EXPECT_FALSE(input(INPUT_MOVE, 300, y, 10, 20));
    // Released, the contents slide: at least 8 % of the width a frame, landing exactly.
    input(INPUT_UP, 300, y, 0, 0);
    mTabs->drawSelf(noContext());
    EXPECT_FLOAT_EQ(offset(), -1200 + 48);
    settle();
    EXPECT_FLOAT_EQ(offset(), -600);
    EXPECT_EQ(mTabs->mTabButtonGroup->getCheckIndex(), 1);
    // Only the page in view stays shown.
    EXPECT_FALSE(mTabs->mPages[0].mVisible);
    EXPECT_TRUE(mTabs->mPages[1].mVisible);
    EXPECT_FALSE(mTabs->mPages[2].mVisible);
    // A tab tap sets the target; an index beyond the pages is ignored.
    mTabs->mTabButtonGroup->onItemChecked(nullptr, 2);
    EXPECT_FLOAT_EQ(mTabs->mTargetOffset, -1200);
    mTabs->mTabButtonGroup->onItemChecked(nullptr, 3);
    EXPECT_FLOAT_EQ(mTabs->mTargetOffset, -1200);
    // With the tab strip hidden, moves and flings pass by.
    mTabs->mTabButtonGroup->setVisible(false);
    EXPECT_FALSE(mTabs->onMove(100, 0));
    EXPECT_FALSE(mTabs->onFling(-300, 0));
}

TEST_F(Tabs, IndicatorFollowsTheSlideBetweenTabCentres) {
    make(3, 600);
    auto centre = [&](int i) {
        const UIBase* b = mTabs->mTabButtonGroup->mItems[i];
        return (b->mAbsoluteRect.x0 + b->mAbsoluteRect.x1) / 2;
    };
    mTabs->drawSelf(noContext());
    EXPECT_EQ(mTabs->mSelectLabel->mPosX, static_cast<int>(centre(0) - 12.5f));
    mTabs->scrollBy(300);  // a quarter of the way from page 0 to page 2: half way to tab 1
    mTabs->mPressed = true;
    mTabs->drawSelf(noContext());
    EXPECT_EQ(mTabs->mSelectLabel->mPosX, static_cast<int>((centre(0) + centre(1)) / 2 - 12.5f));
    EXPECT_EQ(mTabs->mSelectLabel->mPosY, 6);
}

TEST_F(Tabs, OneTabLeavesTheIndicatorAlone) {
    make(1, 600);
    const int before = mTabs->mSelectLabel->mPosX;
    mTabs->mTargetOffset = 0;
    mTabs->drawSelf(noContext());
    EXPECT_EQ(mTabs->mSelectLabel->mPosX, before);
    EXPECT_TRUE(input(INPUT_FLING, 300, 100, -300, 0));
    EXPECT_EQ(mTabs->mTargetOffset, 0);
}

TEST_F(Tabs, AResizeMidSlideLandsOnTheTargetPage) {
    make(3, 600);
    mTabs->mTabButtonGroup->onItemChecked(nullptr, 1);
    for (int i = 0; i < 4; ++i) mTabs->drawSelf(noContext());
    ASSERT_FLOAT_EQ(offset(), -4 * 48);
    mTabs->setRect(UIRect(0, 0, 0, 0), UIRect(0, 300, 0, 400));
    EXPECT_FLOAT_EQ(mTabs->mTargetOffset, -300);
    EXPECT_FLOAT_EQ(offset(), -4 * 24);  // the same share of the way
    settle();
    EXPECT_FLOAT_EQ(mTabs->mPages[1].mRect.x0, mTabs->mRect.x0);
    EXPECT_EQ(mTabs->mTabButtonGroup->getCheckIndex(), 1);
}

TEST_F(Tabs, AResizeMidPageKeepsThePage) {
    make(3, 600);
    mTabs->mTabButtonGroup->onItemChecked(nullptr, 2);
    settle();
    ASSERT_FLOAT_EQ(offset(), -1200);
    mTabs->setRect(UIRect(0, 0, 0, 0), UIRect(0, 900, 0, 400));
    EXPECT_FLOAT_EQ(mTabs->mTargetOffset, -1800);
    EXPECT_FLOAT_EQ(offset(), -1800);
    EXPECT_FLOAT_EQ(mTabs->mPages[2].mRect.x0, mTabs->mRect.x0);
    settle();
    EXPECT_FLOAT_EQ(offset(), -1800);
    EXPECT_EQ(mTabs->currentPage(), 2);
    EXPECT_TRUE(mTabs->mPages[2].mVisible);
    EXPECT_FALSE(mTabs->mPages[1].mVisible);
}

// ---- wheel ---------------------------------------------------------------------------------

class WheelTest : public ScrollValueTest {
protected:
    Editor::Wheel* make(const std::string& keys, float width = 600) {
        build(R"({"ui000":{"type":"Wheel","relative":"left_bottom","width":)" + std::to_string(int(width)) +
              R"(,"height":60)" + keys + "}}");
        auto* wheel = last<Editor::Wheel>();
        if (wheel) Editor::SliderBase::setValueCallback(*wheel, [this](float v) { mReports.push_back(v); });
        return wheel;
    }
    int visibleTicks(Editor::Wheel& w) {
        int n = 0;
        for (auto& t : w.mTicks) n += t->mVisible ? 1 : 0;
        return n;
    }
    std::vector<float> mReports;
};

TEST_F(WheelTest, TickPoolAndRange) {
    auto* wheel = make("");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->mTicks.size(), 61u);
    EXPECT_FLOAT_EQ(wheel->cellWidth(), 10);
    // The big tick at 0 sits under the centre, 2 x 24; its neighbours are 1 x 12.
    const auto& middle = *wheel->mTicks[30];
    EXPECT_FLOAT_EQ((middle.mRect.x0 + middle.mRect.x1) / 2, (wheel->mRect.x0 + wheel->mRect.x1) / 2);
    EXPECT_FLOAT_EQ(middle.mRect.y1 - middle.mRect.y0, 24);
    EXPECT_FLOAT_EQ(wheel->mTicks[31]->mRect.y1 - wheel->mTicks[31]->mRect.y0, 12);
    // A pulse only for a drag that moves a tick from one side to the other: the end ticks sit on
    // the edges and recycle once half a cell beyond them.
    const float y0 = wheel->mRect.y0 + 30;
    mHaptic.pulses.clear();
    EXPECT_TRUE(input(INPUT_MOVE, wheel->mRect.x0 + 10, y0, -4, 0));
    EXPECT_TRUE(mHaptic.pulses.empty());
    EXPECT_TRUE(input(INPUT_MOVE, wheel->mRect.x0 + 10, y0, -2, 0));
    EXPECT_EQ(mHaptic.pulses.size(), 1u);
    // Dragging far right stops at -40 under the centre with the ticks beyond the end hidden.
    const float y = wheel->mRect.y0 + 30;
    EXPECT_TRUE(input(INPUT_MOVE, wheel->mRect.x0 + 10, y, -5000, 0));
    EXPECT_EQ(mReports.back(), -40);
    EXPECT_EQ(visibleTicks(*wheel), 31);
    EXPECT_TRUE(input(INPUT_MOVE, wheel->mRect.x0 + 10, y, 10000, 0));
    EXPECT_EQ(mReports.back(), 40);
    EXPECT_FALSE(mHaptic.pulses.empty());
    EXPECT_EQ(mHaptic.pulses.back().ms, 20u);

    auto* wide = make(R"(,"gridCount":30,"maxValue":180)");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->mTicks.size(), 31u);
    wide->setValue(150, true);
    EXPECT_EQ(mReports.back(), 150);
    EXPECT_FLOAT_EQ(wide->position(), 150);
    for (auto& t : wide->mTicks) {
        // Recycled around 150: each tick shows its own value's shape (big at multiples of 10).
        const int value =
            static_cast<int>(std::round(((t->mAbsoluteRect.x0 + t->mAbsoluteRect.x1) / 2) / 20));
        EXPECT_EQ(t->mRect.y1 - t->mRect.y0, value % 10 == 0 ? 24 : 12) << value;
        EXPECT_NEAR(value, 150, 16);
    }
}

TEST_F(WheelTest, ReleaseSnapsToTheNearerValue) {
    auto* wheel = make("");
    ASSERT_NE(wheel, nullptr);
    const float y = wheel->mRect.y0 + 30;
    // (pointer travel to the right, value after the snap); cells are 10 pixels; the scale follows
    // the pointer, so travel to the right brings lower values under the centre.
    const std::vector<std::pair<float, float>> cases = {{34, -3}, {36, -4}, {35, -4}, {-35, 4}, {-30, 3}};
    for (const auto& [dx, value] : cases) {
        wheel->setValue(0, false);
        input(INPUT_DOWN, wheel->mRect.x0 + 10, y, 0, 0);
        input(INPUT_MOVE, wheel->mRect.x0 + 10, y, -dx, 0);
        wheel->drawSelf(noContext());  // still pressed: no snap
        EXPECT_NEAR(wheel->position(), -dx / 10, 1e-4);
        input(INPUT_UP, wheel->mRect.x0 + 10, y, 0, 0);
        mReports.clear();
        wheel->drawSelf(noContext());
        EXPECT_FLOAT_EQ(wheel->position(), value) << dx;
        const size_t expected = std::fabs(-dx / 10 - value) > 0.01f ? 1 : 0;
        EXPECT_EQ(mReports.size(), expected) << dx;
    }
}

TEST_F(WheelTest, FlingStepsDecayByATenth) {
    auto* wheel = make(R"(,"maxValue":1000)");
    ASSERT_NE(wheel, nullptr);
    input(INPUT_FLING, wheel->mRect.x0 + 10, wheel->mRect.y0 + 30, 5, 0);
    std::vector<float> steps;
    float before = wheel->position();
    for (int i = 0; i < 40; ++i) {
        wheel->drawSelf(noContext());
        steps.push_back((wheel->position() - before) * -10);
        before = wheel->position();
    }
    // 10, 9, 8.1, ... until the step is 1 pixel or less; then one snapping frame.
    float expected = 10;
    for (size_t i = 0; expected > 1; ++i, expected *= 0.9f) EXPECT_NEAR(steps[i], expected, 1e-3) << i;
    EXPECT_FLOAT_EQ(wheel->position(), std::round(wheel->position()));
}

TEST_F(WheelTest, WidthBeforeLayoutAndResizeKeepTheValue) {
    // Built in code with no size: no division by zero, the value waits for a width.
    Editor::Wheel wheel;
    LayoutBase record;
    nlohmann::json node = nlohmann::json::object();
    wheel.initLayout(record, node);
    EXPECT_TRUE(wheel.mTicks.empty());
    wheel.setValue(10, false);
    wheel.setParent(&mRoot);
    wheel.setRect(UIRect(0, 0, 0, 0), UIRect(0, 300, 0, 60));
    EXPECT_EQ(wheel.mTicks.size(), 61u);
    EXPECT_FLOAT_EQ(wheel.position(), 10);
    wheel.setRect(UIRect(0, 0, 0, 0), UIRect(0, 600, 0, 60));
    EXPECT_FLOAT_EQ(wheel.position(), 10);
    wheel.setRect(UIRect(0, 0, 0, 0), UIRect(100, 250, 0, 60));
    EXPECT_FLOAT_EQ(wheel.position(), 10);
    EXPECT_FLOAT_EQ(wheel.cellWidth(), 2.5f);
    wheel.setParent(nullptr);
}

}  // namespace
