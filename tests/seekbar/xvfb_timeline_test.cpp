// The seek bar and the key-frame labels in an X window: SDL events pushed into the window's queue
// go through the gesture layer as the main window turns them into gestures (a drag, a pinch, the
// wheel), and two screenshots judged by pixel samples and kept in the build folder's
// "screenshots": the timeline over a clip with two kept ranges, a speed range, an AI range and
// point key frames, and one label of every kind under three editor modes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "base/UserEvent.h"
#include "seekbar/KeyFrameLabels.h"
#include "seekbar/SeekBar.h"
#include "seekbar/TimelineStrip.h"
#include "tests/seekbar/TimelineTestHost.h"
#include "tests/timeline/TimelineTestSupport.h"
#include "tests/ui/UiWindowScreen.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "ui/InputBase.h"
#include "ui/InputDispatch.h"

namespace {

using Editor::KeyFrame;
using Editor::SeekBar;
using Editor::UIRect;
using orvex::test::nearColour;
using timeline_test::addKeyFrame;

constexpr int64_t S = 1000000;

class TimelineScreen : public orvex::test::UiWindowScreen, public gf::InputListener {
protected:
    TimelineScreen() : UiWindowScreen("timeline") {}
    void SetUp() override {
        UiWindowScreen::SetUp();
        if (HasFatalFailure()) return;
        mHost = std::make_unique<orvex::test::TimelineTestHost>();
        gKeyFrameManager.mDuration = 10 * S;
        gf::gInputBase.mListener = this;
        gf::gInputBase.mScale = 1;
    }
    void TearDown() override {
        gf::gInputBase.mListener = nullptr;
        mStrips.clear();
        mRows.clear();
        mBar.reset();
        gKeyFrameManager.clear();
        mHost.reset();
        UiWindowScreen::TearDown();
    }
    bool onInput(int type, float x, float y, float v1, float v2) override {
        return dispatchInput(mRoot.get(), type, x, y, v1, v2);
    }
    // The bar across the window's bottom, 60 points high, as the editor state adopts it.
    SeekBar& makeBar() {
        mBar = std::make_unique<SeekBar>(nullptr, UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 60));
        gSeekBar = mBar.get();
        mBar->setParent(mRoot.get());
        mBar->updateLayout();
        mBar->refresh();
        return *mBar;
    }
    void labels(Editor::UIBase* layer) {
        for (KeyFrame& kf : gKeyFrameManager.mKeyFrames) {
            if (kf.label) continue;
            kf.label = Editor::createKeyFrameLabel(layer, &kf);
            if (kf.label) kf.label->updateLayout();
        }
    }
    // Pushes SDL events into the window's queue, then takes them out and turns them into
    // gestures the way the main window does: touches, the wheel and two-finger gestures.
    void send(const std::vector<SDL_Event>& events) {
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION: {
                    const float p[2] = {kW * e.tfinger.x, kH - kH * e.tfinger.y};
                    const int action = e.type == SDL_FINGERDOWN ? 0 : (e.type == SDL_FINGERUP ? 1 : 2);
                    gf::gInputBase.onTouchEvent(action, static_cast<int64_t>(e.tfinger.timestamp) * 1000000,
                                                p);
                    break;
                }
                case SDL_MOUSEWHEEL:
                    gf::gInputBase.wheel(static_cast<float>(e.wheel.mouseX),
                                         kH - static_cast<float>(e.wheel.mouseY), e.wheel.preciseX,
                                         e.wheel.preciseY);
                    break;
                case SDL_MULTIGESTURE:
                    gf::gInputBase.multiGesture(kW * e.mgesture.x, kH - kH * e.mgesture.y,
                                                e.mgesture.numFingers, e.mgesture.dDist, e.mgesture.dTheta);
                    break;
                default:
                    if (e.type > 0x8002 && e.type < 0x9000) mRoot->dispatchSDLMessage(e);
                    break;
            }
        }
    }
    // A finger at window pixel (x, y from the top) at time ms.
    static SDL_Event finger(Uint32 type, float x, float y, Uint32 ms) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.x = x / kW;
        e.tfinger.y = y / kH;
        e.tfinger.timestamp = ms;
        return e;
    }
    // A horizontal drag on the bar from x0 to x1 in steps of 10 pixels.
    void drag(float x0, float x1) {
        const float y = kH - 30;
        std::vector<SDL_Event> events = {finger(SDL_FINGERDOWN, x0, y, 1000)};
        const float step = x1 > x0 ? 10 : -10;
        Uint32 ms = 1000;
        for (float x = x0 + step; (step > 0) ? x <= x1 : x >= x1; x += step) {
            events.push_back(finger(SDL_FINGERMOTION, x, y, ms += 16));
        }
        events.push_back(finger(SDL_FINGERUP, x1, y, ms + 16));
        send(events);
    }
    static SDL_Event wheel(float amount) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.mouseX = kW / 2;
        e.wheel.mouseY = kH - 30;
        e.wheel.preciseY = amount;
        e.wheel.y = static_cast<Sint32>(amount);
        return e;
    }
    static SDL_Event pinch(float distance) {
        SDL_Event e{};
        e.type = SDL_MULTIGESTURE;
        e.mgesture.x = 0.5f;
        e.mgesture.y = (kH - 30.0f) / kH;
        e.mgesture.numFingers = 2;
        e.mgesture.dDist = distance;
        return e;
    }
    // A pixel by interface coordinates (origin at the bottom left).
    static cv::Vec3b at(const cv::Mat& img, float x, float y) {
        return img.at<cv::Vec3b>(kH - 1 - static_cast<int>(y), static_cast<int>(x));
    }
    static float centreX(const Editor::UIBase* w) { return (w->mRect.x0 + w->mRect.x1) / 2; }
    // A strip filling a row of the window (pixels), as the seek bar holds one: full height, with
    // `scale` tiles.
    Editor::TimelineStrip& strip(const UIRect& row, float scale) {
        mRows.push_back(std::make_unique<Editor::UIBase>(mRoot.get()));
        mRows.back()->setRect(UIRect(0, 0, 0, 0), row);
        mStrips.push_back(
            std::make_unique<Editor::TimelineStrip>(mRows.back().get(), UIRect(0, 0, 0, 1), UIRect()));
        mStrips.back()->setRanges(*keptRanges.load(), scale);
        return *mStrips.back();
    }

    std::unique_ptr<orvex::test::TimelineTestHost> mHost;
    std::unique_ptr<SeekBar> mBar;
    std::vector<std::unique_ptr<Editor::TimelineStrip>> mStrips;
    std::vector<std::unique_ptr<Editor::UIBase>> mRows;
};

TEST_F(TimelineScreen, DragWhileRecordingStopsBeforeTheNextSpeedRange) {
    keptRanges.store({{0, 10 * S}});
    mHost->setType(KEYFRAME_CHANGE_SPEED);
    mHost->setEditing(true);
    SeekBar& bar = makeBar();
    std::vector<int> messages;
    bar.mSeekCallback = [&](Editor::SEEK_BAR_MESSAGE m, int64_t) { messages.push_back(m); };
    addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, 5 * S, 6 * S, {2});
    currentPlayTime = 2 * S;
    KeyFrame* q = gKeyFrameManager.startAddKeyFrame(0, 2 * S, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(q, nullptr);
    // The strip is 600 pixels for 10 s: 400 pixels to the left are 4 s on, past the neighbour.
    ASSERT_FLOAT_EQ(bar.mStrip.mRect.x1 - bar.mStrip.mRect.x0, 600);
    drag(500, 100);
    EXPECT_EQ(currentPlayTime.load(), 5 * S - 1);
    EXPECT_EQ(q->t1, 5 * S - 1);
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), Editor::SEEK_BAR_DRAG_START);
    EXPECT_EQ(messages.back(), Editor::SEEK_BAR_SEEK);
    // Backwards the range shortens with the play head.
    drag(100, 160);
    shot("timeline_recording");
    EXPECT_EQ(q->t1, currentPlayTime.load());
    EXPECT_NEAR(static_cast<double>(currentPlayTime.load()), 5 * S - 1 - S, 20000);
}

TEST_F(TimelineScreen, PinchAndWheelZoomAndNothingWhileTracking) {
    keptRanges.store({{0, 10 * S}});
    SeekBar& bar = makeBar();
    ASSERT_FLOAT_EQ(bar.mStrip.mScale, 10);
    mHost->playing = true;
    send({wheel(1)});
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 10 * (1 + 50 / 187.5f));
    EXPECT_FALSE(mHost->playing);
    // SDL's pinch distance becomes 1000 x UI_SCALE x dDist points; -0.05 is a step of -50.
    const float before = bar.mStrip.mScale;
    send({pinch(-0.05f)});
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, before * (1 - 50 / 187.5f));
    EXPECT_TRUE(bar.mScaleLayer.mVisible);
    send({pinch(-0.5f), pinch(-0.5f), pinch(-0.5f)});
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 2);

    mHost->tracking = true;
    std::vector<int> messages;
    bar.mSeekCallback = [&](Editor::SEEK_BAR_MESSAGE m, int64_t) { messages.push_back(m); };
    currentPlayTime = 3 * S;
    send({wheel(1), pinch(0.2f)});
    drag(400, 200);
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 2);
    EXPECT_EQ(currentPlayTime.load(), 3 * S);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TimelineScreen, TimelineOverAClipWithRangesAndPoints) {
    for (auto [t0, t1] : KeptRangeVector{{0, 2 * S}, {5 * S, 8 * S}}) {
        addKeyFrame(gKeyFrameManager, KEYFRAME_CUT_VIDEO, 0, t0, t1);
    }
    gKeyFrameManager.getKeptRanges(keptRanges);
    KeyFrame& speed = addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, 500000, 1800000, {2});
    KeyFrame& track = addKeyFrame(gKeyFrameManager, KEYFRAME_AI_TRACK, 0, 5500000, 7 * S);
    KeyFrame& point = addKeyFrame(gKeyFrameManager, KEYFRAME_STABILIZATION, 0, 6400000, 6400000 + 1001);
    KeyFrame& view = addKeyFrame(gKeyFrameManager, KEYFRAME_MAKE_POINT, 0, 7500000, 7500000 + 1001);
    mHost->setType(KEYFRAME_CHANGE_SPEED);
    mHost->setEditing(true);
    currentPlayTime = 6 * S;
    SeekBar& bar = makeBar();
    // 10 tiles of 60 pixels over the 5 kept seconds; the speed state shows no cut labels.
    bar.mStrip.setRanges(*keptRanges.load(), 10);
    for (KeyFrame* kf : {&speed, &track, &point, &view}) {
        kf->label = Editor::createKeyFrameLabel(&bar.mStrip.mLabelLayer, kf);
        if (kf->label) kf->label->updateLayout();
    }
    ASSERT_NE(speed.label, nullptr);
    ASSERT_NE(track.label, nullptr);
    ASSERT_NE(point.label, nullptr);
    ASSERT_NE(view.label, nullptr);
    const cv::Mat img = shot("timeline_seekbar");
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(bar.mLayout.timerText->mSourceText, "00:03");
    // The play head is at 3 of 5 s: the strip (600 px) starts 360 px left of the middle.
    EXPECT_NEAR(bar.mStrip.mRect.x0, 320 - 360, 1);
    // The AI range (2.5..4 s on the output) lies under the play head; its label is a top strip
    // in the speed mode, with the grey strip below it.
    const float y = 30;
    EXPECT_TRUE(nearColour(at(img, 300, 57), 255, 204, 0, 30)) << at(img, 300, 57);
    EXPECT_TRUE(nearColour(at(img, 300, y), 128, 128, 128, 12)) << at(img, 300, y);
    // The speed range (0.5..1.8 s) is the mode's own: a filled box.
    EXPECT_NEAR(speed.label->mRect.x0, -40 + 60, 1);
    EXPECT_NEAR(speed.label->mRect.x1, -40 + 216, 1);
    EXPECT_TRUE(nearColour(at(img, 100, y), 89, 162, 166, 16)) << at(img, 100, y);
    // The play-head line is white.
    EXPECT_TRUE(nearColour(at(img, 320, 10), 255, 255, 255, 40)) << at(img, 320, 10);
    // The time pill above the bar: dark over the clear colour, with white text somewhere.
    const Editor::UIBase* pill = bar.mLayout.timerTextBack;
    ASSERT_TRUE(pill->mVisible);
    EXPECT_LT(at(img, pill->mRect.x0 + 3, (pill->mRect.y0 + pill->mRect.y1) / 2)[1], 60);
    int bright = 0;
    for (float x = pill->mRect.x0; x < pill->mRect.x1; ++x)
        bright += at(img, x, (pill->mRect.y0 + pill->mRect.y1) / 2)[1] > 180;
    EXPECT_GT(bright, 2);
    // The stabilisation point (3.4 s) and the make point (4.5 s): icons centred on their places.
    for (const auto& [kf, x] : {std::pair<KeyFrame*, float>{&point, 368}, {&view, 500}}) {
        EXPECT_NEAR(centreX(kf->label), x, 2);
        EXPECT_FALSE(nearColour(at(img, x, y), 128, 128, 128, 12)) << at(img, x, y);
    }
}

TEST_F(TimelineScreen, OneLabelOfEveryKindUnderThreeModes) {
    keptRanges.store({{0, 10 * S}});
    const int modes[] = {KEYFRAME_CHANGE_SPEED, KEYFRAME_AI_TRACK, KEYFRAME_CUT_VIDEO};
    struct Kind {
        int type;
        int64_t t0, t1;
        float value;
    };
    const Kind kinds[] = {{KEYFRAME_STABILIZATION, 600000, 600000 + 1001, 0},
                          {KEYFRAME_CHANGE_SPEED, 1200000, 2800000, 2},
                          {KEYFRAME_SMALL_TEMPLATE, 3 * S, 4600000, 1},
                          {KEYFRAME_AI_TRACK, 4800000, 6200000, 0},
                          {KEYFRAME_CUT_VIDEO, 6500000, 8 * S, 0},
                          {9, 8300000, 9700000, 0}};
    std::vector<std::vector<KeyFrame*>> rows;
    for (size_t r = 0; r < 3; ++r) {
        mHost->setType(modes[r]);
        // Three strips of 600 x 60 pixels, one above the other.
        Editor::TimelineStrip& row0 = strip(UIRect(20, 620, 360 - 130.0f * r, 420 - 130.0f * r), 10);
        Editor::TimelineStrip* strip = &row0;
        std::vector<KeyFrame*> row;
        for (const Kind& k : kinds) {
            KeyFrame& kf = addKeyFrame(gKeyFrameManager, k.type, 0, k.t0, k.t1, {k.value});
            kf.label = Editor::createKeyFrameLabel(&strip->mLabelLayer, &kf);
            ASSERT_NE(kf.label, nullptr) << k.type;
            kf.label->updateLayout();
            row.push_back(&kf);
        }
        auto& cut = dynamic_cast<Editor::KeyFrameLabelCutVideo&>(*row[4]->label);
        cut.mButton.mContainer.setVisible(true);  // the selected range, handles showing
        rows.push_back(row);
    }
    mHost->setType(KEYFRAME_CHANGE_SPEED);
    const cv::Mat img = shot("timeline_labels");
    ASSERT_FALSE(img.empty());
    auto mid = [](const KeyFrame* kf) { return (kf->label->mRect.x0 + kf->label->mRect.x1) / 2; };
    for (size_t r = 0; r < 3; ++r) {
        const Editor::TimelineStrip& strip = *mStrips[r];
        const float low = strip.mRect.y0 + 12;    // under the text
        const float top = strip.mRect.y1 - 2;     // the top edge
        const float bottom = strip.mRect.y0 + 2;  // the bottom edge
        const std::string row = "mode " + std::to_string(modes[r]);
        // Speed: a filled box in the speed mode, a cyan strip along the top otherwise.
        const cv::Vec3b speedLow = at(img, mid(rows[r][1]), low);
        if (modes[r] == KEYFRAME_CHANGE_SPEED) {
            EXPECT_TRUE(nearColour(speedLow, 89, 166, 166, 16)) << row << " " << speedLow;
        } else {
            EXPECT_TRUE(nearColour(speedLow, 128, 128, 128, 12)) << row << " " << speedLow;
            EXPECT_TRUE(nearColour(at(img, mid(rows[r][1]), top), 0, 242, 255, 30)) << row;
        }
        // Template: never its own mode here: a green strip along the bottom.
        EXPECT_TRUE(nearColour(at(img, mid(rows[r][2]), bottom), 0, 242, 0, 30))
            << row << at(img, mid(rows[r][2]), bottom);
        // AI range: amber box, an opaque top strip in the speed mode.
        const cv::Vec3b trackLow = at(img, mid(rows[r][3]), low);
        if (modes[r] == KEYFRAME_CHANGE_SPEED) {
            EXPECT_TRUE(nearColour(trackLow, 128, 128, 128, 12)) << row << " " << trackLow;
            EXPECT_TRUE(nearColour(at(img, mid(rows[r][3]), top), 255, 204, 0, 30)) << row;
        } else {
            EXPECT_TRUE(nearColour(trackLow, 166, 151, 90, 16)) << row << " " << trackLow;
        }
        // Kept range: a white frame at its left edge; plain range: yellow at 0.4 over grey.
        EXPECT_TRUE(nearColour(at(img, mid(rows[r][4]), strip.mRect.y1 - 1), 255, 255, 255, 30)) << row;
        EXPECT_TRUE(nearColour(at(img, mid(rows[r][4]), low), 128, 128, 128, 12)) << row;
        // Its handles sit just outside its edges.
        const auto& button = dynamic_cast<Editor::KeyFrameLabelCutVideo&>(*rows[r][4]->label).mButton;
        EXPECT_LT(button.mLeftHandle.mRect.x0, rows[r][4]->label->mRect.x0);
        EXPECT_GT(button.mRightHandle.mRect.x1, rows[r][4]->label->mRect.x1);
        EXPECT_TRUE(nearColour(at(img, mid(rows[r][5]), low), 179, 179, 77, 16))
            << row << at(img, mid(rows[r][5]), low);
        // The stabilisation point: an icon on the grey.
        EXPECT_FALSE(
            nearColour(at(img, mid(rows[r][0]), (strip.mRect.y0 + strip.mRect.y1) / 2), 128, 128, 128, 12))
            << row;
    }
}

TEST_F(TimelineScreen, SpeedTextShortensToFitItsLabel) {
    keptRanges.store({{0, 10 * S}});
    mHost->setType(KEYFRAME_CHANGE_SPEED);
    Editor::TimelineStrip* strip = &this->strip(UIRect(20, 620, 200, 260), 10);
    struct Case {
        int64_t length;
        bool whole, some;
    };
    // 60 px per second: 2 s are wide enough, 0.6 s show part, 0.05 s nothing but the back.
    const Case cases[] = {{2 * S, true, true}, {600000, false, true}, {50000, false, false}};
    for (const Case& c : cases) {
        KeyFrame& kf = addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, S, S + c.length, {1002});
        kf.label = Editor::createKeyFrameLabel(&strip->mLabelLayer, &kf);
        kf.label->updateLayout();
        auto& label = dynamic_cast<Editor::KeyFrameLabelChangeSpeed&>(*kf.label);
        label.drawSelf(*mCtx);
        const std::string shown = label.mTextLabel.mVisible ? label.mTextLabel.mSourceText : "";
        EXPECT_EQ(shown == label.mText, c.whole) << c.length << " " << shown;
        EXPECT_EQ(!shown.empty(), c.some) << c.length << " " << shown;
        EXPECT_LE(label.mTextBack.mRect.x1, label.mRect.x1 + 0.5f) << c.length;
        gKeyFrameManager.clear();
    }
}

}  // namespace
