// The seek bar and the key-frame labels on the real key-frame manager, without a window: output
// time, pointer time, ticks and zoom; label choice and placement; the range handles' moveTo; the
// pull onto a point key frame; recording against a neighbour; and the labels' lifetimes (a label
// deleted or reloaded during a drag, a bar destroyed with labels alive), which the sanitizer
// build runs too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "seekbar/KeyFrameLabels.h"
#include "seekbar/KeyFrameRangeButton.h"
#include "seekbar/SeekBar.h"
#include "seekbar/TimelineStrip.h"
#include "seekbar/TimelineUtil.h"
#include "tests/seekbar/TimelineTestHost.h"
#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "ui/HapticDevice.h"
#include "ui/InputBase.h"
#include "ui/InputDispatch.h"

namespace {

using Editor::KeyFrame;
using Editor::SeekBar;
using Editor::UIBase;
using Editor::UIRect;
using timeline_test::addKeyFrame;

constexpr int64_t S = 1000000;

// drawSelf of these widgets never touches the render context.
Editor::UIPrograme& noContext() {
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::UIPrograme*>(storage);
}

struct CountingHaptic : Editor::HapticDevice {
    void rumble(uint32_t ms, uint16_t large, uint16_t small) override {
        EXPECT_EQ(ms, 50u);
        EXPECT_EQ(large, 0x3000);
        EXPECT_EQ(small, 0xFFFF);
        ++pulses;
    }
    int pulses = 0;
};

// ---- arithmetic ----------------------------------------------------------------------------

TEST(TimelineArithmetic, OutputTimeAndPointerTime) {
    const KeptRangeVector ranges = {{0, 2 * S}, {5 * S, 8 * S}};
    const std::vector<std::pair<int64_t, int64_t>> outs = {
        {0, 0}, {S, S}, {2 * S, 2 * S}, {3 * S, 2 * S}, {6 * S, 3 * S}, {8 * S, 5 * S}, {10 * S, 5 * S}};
    for (auto [t, out] : outs) EXPECT_EQ(SeekBar::outputTime(ranges, t), out) << t;
    // A strip from x = 100, 500 pixels wide: 100 µs of output per pixel... times 100.
    const std::vector<std::pair<float, int64_t>> pointers = {{100, 0},     {200, S},     {300, 2 * S},
                                                             {400, 6 * S}, {600, 8 * S}, {700, 8 * S}};
    for (auto [x, t] : pointers) EXPECT_EQ(SeekBar::timeAtPointer(ranges, x, 100, 500), t) << x;
    // No kept length at all: the pointer's fraction of the strip in microseconds.
    EXPECT_EQ(SeekBar::timeAtPointer({{4 * S, 4 * S}}, 350, 100, 500), 4 * S);
    EXPECT_EQ(SeekBar::timeAtPointer({}, 350, 100, 500), 0);
}

TEST(TimelineArithmetic, TickStepsAndTexts) {
    const std::vector<std::pair<float, float>> steps = {
        {0.5f, 1}, {1, 1}, {1.4f, 1}, {2, 1.5f}, {10, 7.5f}, {20, 15}, {29.9f, 15}, {9700, 9600}, {2e7f, 1}};
    for (auto [framesPerTile, step] : steps)
        EXPECT_EQ(SeekBar::tickStep(framesPerTile), step) << framesPerTile;
    struct Case {
        int j;
        float d;
        int f;
        const char* text;
    };
    const Case cases[] = {{0, 15, 30, "00:00"},   {1, 15, 30, "\xC2\xB7"}, {2, 15, 30, "00:01"},
                          {4, 15, 30, "00:02"},   {240, 15, 30, "02:00"},  {2, 7.5f, 30, "15f"},
                          {4, 7.5f, 30, "00:01"}, {6, 7.5f, 30, "15f"},    {2, 5, 25, "10f"}};
    for (const Case& c : cases) EXPECT_EQ(SeekBar::tickText(c.j, c.d, c.f), c.text) << c.j << " " << c.d;
}

TEST(TimelineArithmetic, ZoomFactorAndLimits) {
    UI_SCALE = 1;
    // A wheel step of 1 is a pinch of 50: the scale grows by 50 / 187.5.
    EXPECT_FLOAT_EQ(SeekBar::zoomedScale(50, 6, 1000), 6 * (1 + 50 / 187.5f));
    // Halving a scale of 3 stops at 2; the step is at most half the scale either way.
    EXPECT_FLOAT_EQ(SeekBar::zoomedScale(-93.75f, 3, 1000), 2);
    EXPECT_FLOAT_EQ(SeekBar::zoomedScale(-5000, 10, 1000), 5);
    EXPECT_FLOAT_EQ(SeekBar::zoomedScale(5000, 10, 1000), 15);
    // Never more tiles than output frames.
    EXPECT_FLOAT_EQ(SeekBar::zoomedScale(5000, 10, 12), 12);
    UI_SCALE = 2;
    EXPECT_FLOAT_EQ(SeekBar::zoomedScale(50, 6, 1000), 6 * (1 + 50 / 375.0f));
    UI_SCALE = 1;
    const std::vector<std::pair<float, float>> tiles = {{30, 1.5f}, {29.97f, 1.5f}, {0, 1.5f}, {60, 3}};
    for (auto [fps, most] : tiles)
        EXPECT_FLOAT_EQ(Editor::TimelineStrip::maxTiles({{0, 50000}}, fps), most) << fps;
}

TEST(TimelineArithmetic, LabelPlacementOnTheOutputTimeline) {
    UI_SCALE = 1;
    const KeptRangeVector ranges = {{0, 2 * S}, {5 * S, 8 * S}};
    struct Case {
        int64_t t0, t1;
        float x0, x1;
    };
    const Case cases[] = {
        {S, 6 * S, 0.2f, 0.6f},                          // a range across a cut
        {6 * S, S, 0.2f, 0.6f},                          // ends the wrong way round
        {6 * S, 6 * S + 1001, 0.6f, 0.6f},               // a point
        {S, S + 2000, 0.2f - 0.001f, 0.2004f + 0.002f},  // narrower than 2 points: 1 left, 2 right
        {-S, 9 * S, 0, 1},                               // clipped to the strip
    };
    for (const Case& c : cases) {
        const auto [x0, x1] = Editor::KeyFrameLabelBase::placement(ranges, c.t0, c.t1, 1000);
        EXPECT_NEAR(x0, c.x0, 1e-6) << c.t0 << " " << c.t1;
        EXPECT_NEAR(x1, c.x1, 1e-6) << c.t0 << " " << c.t1;
    }
}

// ---- widgets on the key-frame manager ---------------------------------------------------------

class TimelineWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gFrameTimeUs = 16666;
        mRoot.setRect(UIRect(0, 0, 0, 0), UIRect(0, 1000, 0, 800));
        gKeyFrameManager.mDuration = 10 * S;
    }
    void TearDown() override {
        mBar.reset();
        mHost.resetTimeline();
        gDeviceInfo = mSavedDevice;
        gFrameTimeUs = 0;
        gf::gInputBase.mLastX = -1;
        Editor::HapticDevice::install(nullptr);
    }
    // The bar as the editor state places it: a child of the state, 60 points high at the bottom.
    SeekBar& makeBar() {
        mBar = std::make_unique<SeekBar>(nullptr, UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 60));
        gSeekBar = mBar.get();
        mBar->setParent(&mRoot);
        mBar->updateLayout();
        mBar->refresh();
        return *mBar;
    }
    void draw(int frames = 1) {
        for (int i = 0; i < frames; ++i) mBar->drawSelf(noContext());
    }
    // Labels for every key frame, as an editing state shows them.
    void makeLabels() {
        for (KeyFrame& kf : gKeyFrameManager.mKeyFrames) {
            if (kf.label) continue;
            kf.label = Editor::createKeyFrameLabel(&mBar->mStrip.mLabelLayer, &kf);
            if (kf.label) kf.label->updateLayout();
        }
    }
    void cuts(std::initializer_list<KeptRange> ranges) {
        for (auto [t0, t1] : ranges) addKeyFrame(gKeyFrameManager, KEYFRAME_CUT_VIDEO, 0, t0, t1);
        gKeyFrameManager.getKeptRanges(keptRanges);
    }
    Editor::KeyFrameRangeButton& rangeButton(KeyFrame& kf) {
        return dynamic_cast<Editor::KeyFrameLabelCutVideo&>(*kf.label).mButton;
    }
    // Selects a range button as its click does: its handles show, its label comes to the front.
    void select(Editor::KeyFrameRangeButton& button) {
        SDL_Event e{};
        e.type = ON_RANGE_BUTTON_SELECTED;
        e.user.data1 = &button;
        mRoot.dispatchSDLMessage(e);
    }
    // Presses a handle through the widget dispatch, as a pointer down on it does.
    void pressHandle(Editor::ImageLabel& handle) {
        mBar->placeStrip();
        const float x = (handle.mRect.x0 + handle.mRect.x1) / 2;
        const float y = (handle.mRect.y0 + handle.mRect.y1) / 2;
        ASSERT_TRUE(dispatchInput(&mRoot, INPUT_DOWN, x, y, x, y));
    }
    // A pointer move of 1 pixel to the left, to screen x, while the press holds.
    void moveTo(float x) {
        gf::gInputBase.mLastX = x - 1;
        mBar->onMove(-1, 0);
    }
    float screenX(int64_t outputTimeUs) {
        const auto& r = mBar->mStrip.mRect;
        return r.x0 + (r.x1 - r.x0) * static_cast<float>(outputTimeUs) /
                          static_cast<float>(
                              SeekBar::outputTime(*keptRanges.load(), keptRanges.load()->back().second));
    }

    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    UIBase mRoot;
    orvex::test::TimelineTestHost mHost;
    std::unique_ptr<SeekBar> mBar;
};

TEST_F(TimelineWidgets, PillAndStripShowTheOutputTime) {
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    currentPlayTime = 6 * S;
    SeekBar& bar = makeBar();
    draw();
    EXPECT_EQ(bar.mLayout.timerText->mSourceText, "00:03");
    // 3 of the 5 kept seconds lie left of the play-head line in the bar's middle.
    const auto& r = bar.mStrip.mRect;
    EXPECT_NEAR((500 - r.x0) / (r.x1 - r.x0), 0.6, 1e-4);
    EXPECT_FALSE(bar.mLayout.cutVideoDurButton->mVisible);

    // In the cut editor the pill carries the cut glyph and the kept length shows as "5S".
    mHost.setType(KEYFRAME_CUT_VIDEO);
    draw();
    EXPECT_EQ(bar.mLayout.timerText->mSourceText, "\xEE\x80\x86 00:03");
    EXPECT_EQ(bar.mLayout.cutVideoDurButton->mSourceText, "5S");
    EXPECT_TRUE(bar.mLayout.cutVideoDurButton->mVisible);

    // The pill's click offers to clear the cuts; confirming leaves the whole media, seeks to its
    // start and tells the decoder.
    bar.onTimerClicked();
    ASSERT_EQ(mHost.dialogs.size(), 1u);
    EXPECT_EQ(mHost.dialogs[0], "resetOption|clearClipCutKeyframeInfo");
    mHost.dialogResult(true);
    EXPECT_FALSE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_CUT_VIDEO));
    EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, 10 * S}}));
    EXPECT_EQ(mHost.seeks, (std::vector<int64_t>{0}));
    EXPECT_TRUE(mHost.rangesChanged);
    draw();
    EXPECT_EQ(bar.mLayout.timerText->mSourceText, "00:00");
    // Without cuts the pill's click opens nothing.
    bar.onTimerClicked();
    EXPECT_EQ(mHost.dialogs.size(), 1u);
}

TEST_F(TimelineWidgets, StripScaleAndSnapToleranceFollowTheHeight) {
    struct Case {
        int64_t kept;
        float height, scale, width;
    };
    const Case cases[] = {{60 * S, 50, 20, 1000}, {S, 60, 2, 120}, {50000, 60, 1.5f, 90}};
    for (const Case& c : cases) {
        gKeyFrameManager.mSnapTolerance = 0;
        Editor::TimelineStrip strip(nullptr, UIRect(0, 0, 0, 0), UIRect());
        // Before its first layout the strip has no height: the tolerance is left alone.
        strip.setRanges({{0, c.kept}}, 0);
        EXPECT_EQ(strip.mScale, c.scale) << c.kept;
        EXPECT_EQ(gKeyFrameManager.mSnapTolerance, 0) << c.kept;
        strip.setRect(UIRect(0, 0, 0, 0), UIRect(0, 0, 0, c.height));
        EXPECT_FLOAT_EQ(strip.mRect.x1 - strip.mRect.x0, c.width) << c.kept;
        EXPECT_EQ(gKeyFrameManager.mSnapTolerance, static_cast<int64_t>(15.0 * c.kept / c.width)) << c.kept;
    }
    // A 1000-pixel strip over 60 s at UI_SCALE 1: 15 points are 900 ms.
    EXPECT_EQ(15 * 60 * S / 1000, 900000);
}

TEST_F(TimelineWidgets, LabelsByKindStateAndTimeline) {
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    makeBar();
    struct Case {
        int state;
        int type;
        int64_t t0, t1;
        float param;
        const std::type_info* kind;  // null: no label
        int iconWidth;               // for icons
    };
    const int64_t P = KEYFRAME_POINT_SPAN;
    const Case cases[] = {
        {0, KEYFRAME_MAKE_POINT, S, S + P, 0, &typeid(Editor::KeyFrameLabelIcon), 18},
        {1, KEYFRAME_MAKE_POINT, S, S + P, 0, &typeid(Editor::KeyFrameLabelIcon), 18},
        {1, KEYFRAME_MAKE_POINT, S, S + P, -1, &typeid(Editor::KeyFrameLabelIcon), 9},
        {0, KEYFRAME_MAKE_POINT, 3 * S, 3 * S + P, 0, nullptr, 0},  // in the cut gap
        {0, KEYFRAME_SPLIT_SCREEN, 3 * S, 3 * S + P, 0, nullptr, 0},
        {0, KEYFRAME_SENSOR_EVENT, 3 * S, 3 * S + P, 0, nullptr, 0},
        {0, KEYFRAME_SPLIT_SCREEN, 6 * S, 6 * S + P, 0, &typeid(Editor::KeyFrameLabelIcon), 18},
        {5, KEYFRAME_STABILIZATION, S, S + P, 0, &typeid(Editor::KeyFrameLabelIcon), 27},
        {0, KEYFRAME_STABILIZATION, 3 * S, 3 * S + P, 0, nullptr, 0},
        {0, KEYFRAME_CHANGE_SPEED, S, 6 * S, 2, &typeid(Editor::KeyFrameLabelChangeSpeed), 0},
        {0, KEYFRAME_CHANGE_SPEED, 2500000, 4 * S, 2, nullptr, 0},  // wholly cut
        {0, KEYFRAME_SMALL_TEMPLATE, S, 6 * S, 1, &typeid(Editor::KeyFrameLabelChangeSpeed), 0},
        {0, KEYFRAME_AI_TRACK, S, 1500000, 0, &typeid(Editor::KeyFrameLabelTrack), 0},
        {0, KEYFRAME_CUT_VIDEO, 3 * S, 4 * S, 0, &typeid(Editor::KeyFrameLabelCutVideo), 0},  // always
        {0, 9, S, 6 * S, 0, &typeid(Editor::KeyFrameLabelColorRange), 0},
        {0, KEYFRAME_HUD, S, 6 * S, 0, nullptr, 0},
        // The one-cut editor places labels on the whole media: the gap is timeline there.
        {KEYFRAME_ONE_CUT, KEYFRAME_MAKE_POINT, 3 * S, 3 * S + P, 0, &typeid(Editor::KeyFrameLabelIcon), 18},
    };
    for (const Case& c : cases) {
        mHost.setType(c.state);
        KeyFrameBase base;
        base.type = c.type;
        base.t0 = c.t0;
        base.t1 = c.t1;
        base.params[0] = c.param;
        KeyFrame kf(base);
        kf.label = Editor::createKeyFrameLabel(&mBar->mStrip.mLabelLayer, &kf);
        const std::string what =
            std::to_string(c.state) + "/" + std::to_string(c.type) + " at " + std::to_string(c.t0);
        if (!c.kind) {
            EXPECT_EQ(kf.label, nullptr) << what;
            continue;
        }
        ASSERT_NE(kf.label, nullptr) << what;
        EXPECT_EQ(typeid(*kf.label), *c.kind) << what;
        if (auto* icon = dynamic_cast<Editor::KeyFrameLabelIcon*>(kf.label)) {
            EXPECT_EQ(icon->mImage.textureWidth, c.iconWidth) << what;
        }
    }
    mHost.setType(0);
    // A sensor-event icon goes under the other labels.
    KeyFrame& speed = addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, S, 6 * S, {2});
    KeyFrame& event = addKeyFrame(gKeyFrameManager, KEYFRAME_SENSOR_EVENT, 0, 6 * S, 6 * S + P);
    makeLabels();
    EXPECT_EQ(mBar->mStrip.mLabelLayer.mChildren.front(), event.label);
    // Placement in the layer: the speed range covers 1..3 s of the 5 output seconds.
    const auto& layer = mBar->mStrip.mLabelLayer.mRect;
    const float w = layer.x1 - layer.x0;
    EXPECT_NEAR((speed.label->mRect.x0 - layer.x0) / w, 0.2, 1e-4);
    EXPECT_NEAR((speed.label->mRect.x1 - layer.x0) / w, 0.6, 1e-4);
    EXPECT_NEAR((event.label->mRect.x0 - layer.x0) / w, 0.6, 1e-4);
}

TEST_F(TimelineWidgets, SpeedTextsByValue) {
    struct Case {
        int type;
        float value;
        bool made;
        const char* text;
    };
    const Case cases[] = {
        {KEYFRAME_CHANGE_SPEED, 1.5f, true,
         "\xEE\x80\x80"
         "1.5x"},
        {KEYFRAME_CHANGE_SPEED, 0.25f, true,
         "\xEE\x80\x80"
         "0.2x"},
        {KEYFRAME_CHANGE_SPEED, 1002, true, nullptr},  // the localised curve name
        {KEYFRAME_CHANGE_SPEED, 1009, false, ""},
        {KEYFRAME_SMALL_TEMPLATE, 3, true, "\xEE\x80\x84P轴逆旋"},
        {KEYFRAME_SMALL_TEMPLATE, 6, false, ""},
        {KEYFRAME_AI_TRACK, 1, false, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(Editor::KeyFrameLabelChangeSpeed::textFor(c.type, c.value, text), c.made) << c.value;
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.value;
        }
    }
    std::string curve;
    Editor::KeyFrameLabelChangeSpeed::textFor(KEYFRAME_CHANGE_SPEED, 1002, curve);
    EXPECT_EQ(curve, "\xEE\x80\x80" + Editor::TextLabel::displayText("BulletTimeOption"));
    // Shortening counts UTF-16 units and never splits a character.
    const std::string mixed = "\xEE\x80\x84P轴\xF0\x9F\x98\x80";
    EXPECT_EQ(Editor::KeyFrameLabelChangeSpeed::utf16Length(mixed), 5u);
    EXPECT_EQ(Editor::KeyFrameLabelChangeSpeed::utf16Prefix(mixed, 2), "\xEE\x80\x84P");
    EXPECT_EQ(Editor::KeyFrameLabelChangeSpeed::utf16Prefix(mixed, 4), "\xEE\x80\x84P轴");
    EXPECT_EQ(Editor::KeyFrameLabelChangeSpeed::utf16Prefix(mixed, 5), mixed);
    EXPECT_EQ(Editor::KeyFrameLabelChangeSpeed::utf16Prefix(mixed, 0), "");
}

TEST_F(TimelineWidgets, RangeHandlesStopAtNeighboursAndKeepAMinimum) {
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    mHost.setType(KEYFRAME_CUT_VIDEO);
    makeBar();
    makeLabels();
    auto& list = gKeyFrameManager.mKeyFrames;
    KeyFrame& first = list.front();
    KeyFrame& second = list.back();
    struct Case {
        KeyFrame* range;
        int mode;
        int64_t to;
        int64_t t0, t1;
    };
    const Case cases[] = {
        {&first, 2, 6 * S, 0, 5 * S - 1},          // right edge stops 1 µs before the next range
        {&first, 2, 0, 0, 1001},                   // never shorter than 1001 µs
        {&second, 1, 9 * S, 8 * S - 1001, 8 * S},  // left past right: 1001 µs ending at t1
        {&second, 1, S, 2 * S + 1, 8 * S},         // left edge stops 1 µs after the previous
        {&second, 0, 6 * S, 5 * S, 8 * S},         // no edge dragged: nothing
    };
    for (const Case& c : cases) {
        first.t0 = 0, first.t1 = 2 * S, second.t0 = 5 * S, second.t1 = 8 * S;
        Editor::KeyFrameRangeButton& button = rangeButton(*c.range);
        button.mDragMode = c.mode;
        EXPECT_EQ(button.moveTo(c.to), c.mode != 0) << c.mode << " " << c.to;
        EXPECT_EQ(c.range->t0, c.t0) << c.mode << " " << c.to;
        EXPECT_EQ(c.range->t1, c.t1) << c.mode << " " << c.to;
    }
    // An AI-tracking range is held by make-point key frames, not by other AI ranges.
    KeyFrame& track = addKeyFrame(gKeyFrameManager, KEYFRAME_AI_TRACK, 0, S, 2 * S);
    addKeyFrame(gKeyFrameManager, KEYFRAME_MAKE_POINT, 0, 3 * S, 3 * S + 1001);
    addKeyFrame(gKeyFrameManager, KEYFRAME_AI_TRACK, 0, 2500000, 2600000);
    addKeyFrame(gKeyFrameManager, KEYFRAME_MAKE_POINT, 1, 2700000, 2700000 + 1001);  // other window
    Editor::KeyFrameRangeButton trackButton(&mRoot, &track);
    trackButton.mDragMode = 2;
    trackButton.moveTo(4 * S);
    EXPECT_EQ(track.t1, 3 * S - 1);
}

TEST_F(TimelineWidgets, HandleDragThroughTheBar) {
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    mHost.setType(KEYFRAME_CUT_VIDEO);
    SeekBar& bar = makeBar();
    makeLabels();
    std::vector<std::pair<int, int64_t>> calls;
    bar.mSeekCallback = [&](Editor::SEEK_BAR_MESSAGE m, int64_t t) { calls.emplace_back(m, t); };
    KeyFrame& first = gKeyFrameManager.mKeyFrames.front();
    Editor::KeyFrameRangeButton& button = rangeButton(first);
    select(button);
    pressHandle(button.mRightHandle);
    EXPECT_EQ(bar.mSelectedRangeButton, &button);
    EXPECT_EQ(button.mDragMode, 2);
    // The pointer at 1.5 s of output, then far into the second range.
    moveTo(screenX(1500000));
    EXPECT_NEAR(static_cast<double>(first.t1), 1500000, 20000);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, Editor::SEEK_BAR_SCRUB);
    moveTo(screenX(4 * S));
    EXPECT_EQ(first.t1, 5 * S - 1);
    EXPECT_EQ(currentPlayTime.load(), 0);  // a range drag leaves the play head
    bar.onUp();
    EXPECT_EQ(bar.mSelectedRangeButton, nullptr);
}

TEST_F(TimelineWidgets, RangeClickSeeksIntoTheRangeAndSelects) {
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    mHost.setType(KEYFRAME_CUT_VIDEO);
    makeBar();
    makeLabels();
    Editor::KeyFrameRangeButton& second = rangeButton(gKeyFrameManager.mKeyFrames.back());
    Editor::KeyFrameRangeButton& first = rangeButton(gKeyFrameManager.mKeyFrames.front());
    const float w = second.mRect.x1 - second.mRect.x0;
    ASSERT_GE(w, 60);
    EXPECT_TRUE(second.onClick(1));
    ASSERT_EQ(mHost.seeks.size(), 1u);
    EXPECT_EQ(mHost.seeks[0], 5 * S + static_cast<int64_t>(3 * S / w * 30));
    // Inside the range already: no seek.
    EXPECT_TRUE(second.onClick(1));
    EXPECT_EQ(mHost.seeks.size(), 1u);
    // A range under 60 points is entered at its middle.
    mBar->mStrip.setRanges(*keptRanges.load(), 2);  // 120 pixels for 5 s
    mBar->placeStrip();
    currentPlayTime = 6 * S;
    ASSERT_LT(first.mRect.x1 - first.mRect.x0, 60);
    first.onClick(1);
    EXPECT_EQ(mHost.seeks.back(), S);
    // While a key frame is being added a click does nothing.
    gKeyFrameManager.startAddKeyFrame(0, 6 * S, KEYFRAME_CHANGE_SPEED);
    EXPECT_FALSE(first.onClick(1));
    gKeyFrameManager.mEditingKeyFrame = nullptr;
    // The selection event shows the chosen button's handles and brings its label to the front.
    SDL_Event e{};
    e.type = ON_RANGE_BUTTON_SELECTED;
    e.user.data1 = &first;
    mRoot.dispatchSDLMessage(e);
    EXPECT_TRUE(first.mContainer.mVisible);
    EXPECT_FALSE(second.mContainer.mVisible);
    EXPECT_EQ(mBar->mStrip.mLabelLayer.mChildren.back(), first.mParent);
    e.user.data1 = nullptr;
    mRoot.dispatchSDLMessage(e);
    EXPECT_FALSE(first.mContainer.mVisible);
}

TEST_F(TimelineWidgets, RecordingStopsBeforeTheNextRangeOfItsKind) {
    keptRanges.store({{0, 10 * S}});
    mHost.setType(KEYFRAME_CHANGE_SPEED);
    mHost.setEditing(true);
    SeekBar& bar = makeBar();
    addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, 5 * S, 6 * S, {2});
    addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 1, 3 * S, 4 * S, {2});  // another window
    addKeyFrame(gKeyFrameManager, KEYFRAME_STABILIZATION, 0, 4500000, 4500000 + 1001);
    currentPlayTime = 2 * S;
    KeyFrame* q = gKeyFrameManager.startAddKeyFrame(0, 2 * S, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(q, nullptr);
    const float w = bar.mStrip.mRect.x1 - bar.mStrip.mRect.x0;
    bar.seekByPixels(w * 0.4f);  // 4 s on
    EXPECT_EQ(currentPlayTime.load(), 5 * S - 1);
    EXPECT_EQ(q->t1, 5 * S - 1);
    // Back and forth below the neighbour the range follows the play head (drawSelf).
    bar.seekByPixels(-w * 0.1f);
    draw();
    EXPECT_EQ(q->t1, currentPlayTime.load());
    EXPECT_LT(q->t1, 5 * S - 1);
}

TEST_F(TimelineWidgets, PullSettlesOnAPointFrameOnlyWhilePausedAndUntouched) {
    struct Case {
        int64_t duration;
        int64_t keyFrame;
        int64_t start;
        bool playing, pressed;
        bool settles;
    };
    const int64_t hour = 3600 * S;
    const Case cases[] = {
        {10 * S, 3 * S, 3 * S - 10000, false, false, true},
        {10 * S, 3 * S, 3 * S + 10000, false, false, true},
        // An hour of media: a float step would re-quantise the time to 256 µs and stall short.
        {hour, 3000000123, 3000000123 - 10000, false, false, true},
        {hour, 3000000123, 3000000123 + 7777, false, false, true},
        {10 * S, 3 * S, 3 * S - 10000, true, false, false},
        {10 * S, 3 * S, 3 * S - 10000, false, true, false},
        {10 * S, 5000, 0, false, false, false},  // at the first kept start
    };
    for (const Case& c : cases) {
        mHost.resetTimeline();
        gKeyFrameManager.mDuration = c.duration;
        keptRanges.store({{0, c.duration}});
        mHost.setType(KEYFRAME_STABILIZATION);
        mHost.setEditing(true);
        mHost.playing = c.playing;
        SeekBar& bar = makeBar();
        addKeyFrame(gKeyFrameManager, KEYFRAME_STABILIZATION, 0, c.keyFrame, c.keyFrame + 1001);
        gKeyFrameManager.mSnapTolerance = 100000;
        currentPlayTime = c.start;
        bar.mPressed = c.pressed;
        CountingHaptic haptic;
        Editor::HapticDevice::install(&haptic);
        draw(200);
        Editor::HapticDevice::install(nullptr);
        // Reaching the point key frame while the bar is held gives one pulse.
        EXPECT_EQ(haptic.pulses, c.pressed ? 1 : 0) << c.keyFrame << " from " << c.start;
        const int64_t left = std::llabs(currentPlayTime.load() - c.keyFrame);
        if (c.settles) {
            EXPECT_LE(left, 3) << c.keyFrame << " from " << c.start;
        } else {
            EXPECT_EQ(currentPlayTime.load(), c.start) << c.keyFrame << " from " << c.start;
        }
    }
}

TEST_F(TimelineWidgets, KeyFrameButtonsFollowTheKeyFrameAtThePlayHead) {
    keptRanges.store({{0, 10 * S}});
    mHost.setEditing(true);
    mHost.editing().mEditStartImage = Editor::timelineImage("seekbar_changespeed_start");
    mHost.editing().mEditDeleteImage = Editor::timelineImage("seekbar_delete_button");
    mHost.editing().mEditStopImage = Editor::timelineImage("seekbar_changespeed_stop");
    SeekBar& bar = makeBar();
    addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, 4 * S, 6 * S, {2});
    addKeyFrame(gKeyFrameManager, KEYFRAME_HUD, 0, 4 * S, 6 * S);
    struct Case {
        int state;
        int64_t time;
        bool start, remove;
        const char* deleteImage;
    };
    const Case cases[] = {
        {KEYFRAME_CHANGE_SPEED, 2 * S, true, false, nullptr},
        {KEYFRAME_CHANGE_SPEED, 5 * S, false, true, "seekbar_cut_delete"},
        {KEYFRAME_HUD, 5 * S, true, false, nullptr},  // a HUD key frame always offers the start
    };
    for (const Case& c : cases) {
        mHost.setType(c.state);
        currentPlayTime = c.time;
        draw();
        EXPECT_EQ(bar.mLayout.editStartButton->mVisible, c.start) << c.state << " " << c.time;
        EXPECT_EQ(bar.mLayout.editDeleteButton->mVisible, c.remove) << c.state << " " << c.time;
        EXPECT_FALSE(bar.mLayout.editStopButton->mVisible);
        if (c.start) {
            EXPECT_EQ(bar.mLayout.editStartButton->textureId, mHost.editing().mEditStartImage);
        }
        if (c.deleteImage) {
            EXPECT_EQ(bar.mLayout.editDeleteButton->textureId, Editor::timelineImage(c.deleteImage));
        }
    }
    // Recording: the stop button shows the move image until the range has a length.
    mHost.setType(KEYFRAME_CHANGE_SPEED);
    currentPlayTime = 7 * S;
    gKeyFrameManager.startAddKeyFrame(0, 7 * S, KEYFRAME_CHANGE_SPEED);
    draw();
    EXPECT_TRUE(bar.mLayout.editStopButton->mVisible);
    EXPECT_EQ(bar.mLayout.editStopButton->textureId, Editor::timelineImage("seekbar_keyframe_move"));
    currentPlayTime = 8 * S;
    draw();
    EXPECT_EQ(bar.mLayout.editStopButton->textureId, mHost.editing().mEditStopImage);
    // A switch to a state with another stop image puts it on the stop button at once.
    mHost.editing().mEditStopImage = Editor::timelineImage("seekbar_keyframe_stop");
    bar.onEditorStateChanged(gEditorState);
    EXPECT_EQ(bar.mLayout.editStopButton->textureId, Editor::timelineImage("seekbar_keyframe_stop"));
    // Outside an editing state no button shows.
    gKeyFrameManager.mEditingKeyFrame = nullptr;
    mHost.setEditing(false);
    draw();
    EXPECT_FALSE(bar.mLayout.editStartButton->mVisible);
}

TEST_F(TimelineWidgets, ZoomByPinchAndWheel) {
    keptRanges.store({{0, 10 * S}});
    SeekBar& bar = makeBar();
    ASSERT_FLOAT_EQ(bar.mStrip.mScale, 10);
    mHost.playing = true;
    EXPECT_TRUE(bar.onWheel(1));
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 10 * (1 + 50 / 187.5f));
    EXPECT_FALSE(mHost.playing);
    EXPECT_FALSE(bar.mZooming);  // the wheel ends its gesture at once
    EXPECT_TRUE(bar.mScaleLayer.mVisible);
    // About 23.7 frames per tile: a tick every 15 frames, labels from the strip's start.
    EXPECT_EQ(bar.mScaleLabels[0]->mSourceText, "00:00");
    EXPECT_EQ(bar.mScaleLabels[1]->mSourceText, "\xC2\xB7");
    EXPECT_EQ(bar.mScaleLabels[2]->mSourceText, "00:01");
    EXPECT_TRUE(bar.mScaleLabels[2]->mVisible);
    EXPECT_FALSE(bar.mScaleLabels.back()->mVisible);
    // A pinch halving the scale stops at 2; one past the frame count stops there.
    EXPECT_TRUE(bar.onScale(-5000, 0));
    EXPECT_TRUE(bar.onScale(-5000, 0));
    EXPECT_TRUE(bar.onScale(-5000, 0));
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 2);
    for (int i = 0; i < 20; ++i) bar.onScale(5000, 0);
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 300);
    EXPECT_TRUE(bar.mZooming);
    EXPECT_TRUE(bar.onGestureEnd());
    EXPECT_FALSE(bar.mZooming);
    // The scale hides half a second after the last step.
    draw(20);
    EXPECT_TRUE(bar.mScaleLayer.mVisible);
    draw(20);
    EXPECT_FALSE(bar.mScaleLayer.mVisible);
    // On the camera's screen the bar does not handle a pinch.
    mDevice.form = FORM_CAMERA_SCREEN;
    EXPECT_FALSE(bar.onScale(100, 0));
    EXPECT_FALSE(bar.onGestureEnd());
    EXPECT_TRUE(bar.onWheel(1));
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 300);
}

TEST_F(TimelineWidgets, EverythingIgnoredWhileTracking) {
    keptRanges.store({{0, 10 * S}});
    SeekBar& bar = makeBar();
    std::vector<int> calls;
    bar.mSeekCallback = [&](Editor::SEEK_BAR_MESSAGE m, int64_t) { calls.push_back(m); };
    currentPlayTime = 2 * S;
    bar.onDown(0, 0);
    bar.onMove(50, 0);
    bar.onUp();
    EXPECT_EQ(calls,
              (std::vector<int>{Editor::SEEK_BAR_DRAG_START, Editor::SEEK_BAR_SCRUB, Editor::SEEK_BAR_SEEK}));
    EXPECT_GT(currentPlayTime.load(), 2 * S);
    calls.clear();
    mHost.tracking = true;
    const int64_t before = currentPlayTime.load();
    const float scale = bar.mStrip.mScale;
    bar.onDown(0, 0);
    bar.onMove(50, 0);
    bar.onUp();
    bar.onWheel(1);
    bar.onScale(100, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(currentPlayTime.load(), before);
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, scale);
}

// ---- lifetimes ---------------------------------------------------------------------------------

TEST_F(TimelineWidgets, LabelDeletedDuringADragClearsTheSelection) {
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    mHost.setType(KEYFRAME_CUT_VIDEO);
    SeekBar& bar = makeBar();
    makeLabels();
    Editor::KeyFrameRangeButton& button = rangeButton(gKeyFrameManager.mKeyFrames.back());
    select(button);
    pressHandle(button.mLeftHandle);
    ASSERT_EQ(bar.mSelectedRangeButton, &button);
    // The cut editor deletes the range under the pointer while the handle is held.
    gKeyFrameManager.deleteKeyFrameAt(0, 6 * S, KEYFRAME_CUT_VIDEO);
    EXPECT_EQ(bar.mSelectedRangeButton, nullptr);
    moveTo(screenX(S));  // scrubs instead of writing into the deleted range
    bar.onUp();
    // A label deleted directly leaves no pointer in its key frame, so the key frame does not
    // delete it a second time.
    KeyFrame& first = gKeyFrameManager.mKeyFrames.front();
    ASSERT_NE(first.label, nullptr);
    delete first.label;
    EXPECT_EQ(first.label, nullptr);
    gKeyFrameManager.clear();
}

TEST_F(TimelineWidgets, ModeSwitchMidDragReloadsWithoutDanglingPointers) {
    const std::string file = (std::filesystem::temp_directory_path() / "orvex_timeline_switch.txt").string();
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    gKeyFrameManager.mFilePath = file;
    {
        timeline_test::QuietStdout quiet;
        gKeyFrameManager.save();
    }
    mHost.setType(KEYFRAME_CUT_VIDEO);
    SeekBar& bar = makeBar();
    makeLabels();
    Editor::KeyFrameRangeButton& button = rangeButton(gKeyFrameManager.mKeyFrames.front());
    select(button);
    pressHandle(button.mRightHandle);
    moveTo(screenX(S));
    ASSERT_EQ(bar.mSelectedRangeButton, &button);
    // The switch re-reads the key-frame file: every key frame and label is new.
    {
        timeline_test::QuietStdout quiet;
        ASSERT_TRUE(gKeyFrameManager.read(file, file));
    }
    EXPECT_EQ(bar.mSelectedRangeButton, nullptr);
    EXPECT_TRUE(bar.mStrip.mLabelLayer.mChildren.empty());
    moveTo(screenX(4 * S));
    bar.onUp();
    mHost.setType(KEYFRAME_CHANGE_SPEED);
    makeLabels();
    EXPECT_EQ(bar.mStrip.mLabelLayer.mChildren.size(), 2u);
    std::filesystem::remove(file);
}

TEST_F(TimelineWidgets, BarDestroyedWithLabelsAliveReleasesThem) {
    cuts({{0, 2 * S}, {5 * S, 8 * S}});
    addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, S, 6 * S, {2});
    addKeyFrame(gKeyFrameManager, KEYFRAME_STABILIZATION, 0, S, S + 1001);
    mHost.setType(KEYFRAME_CUT_VIDEO);
    makeBar();
    makeLabels();
    // A label the editor state keeps elsewhere is not the strip's to release.
    KeyFrame& speed = *std::next(gKeyFrameManager.mKeyFrames.begin(), 2);
    UIBase elsewhere;
    speed.label->setParent(&elsewhere);
    Editor::KeyFrameRangeButton& button = rangeButton(gKeyFrameManager.mKeyFrames.front());
    select(button);
    pressHandle(button.mRightHandle);
    ASSERT_EQ(mBar->mSelectedRangeButton, &button);
    mBar.reset();
    EXPECT_EQ(gSeekBar, nullptr);
    int withLabel = 0;
    for (const KeyFrame& kf : gKeyFrameManager.mKeyFrames) withLabel += kf.label != nullptr;
    EXPECT_EQ(withLabel, 1);
    EXPECT_EQ(speed.label->mParent, &elsewhere);
    // The next bar makes them again; clearing the list deletes each label once.
    makeBar();
    makeLabels();
    EXPECT_EQ(mBar->mStrip.mLabelLayer.mChildren.size(), 3u);
    gKeyFrameManager.clear();
    EXPECT_TRUE(mBar->mStrip.mLabelLayer.mChildren.empty());
}

}  // namespace
