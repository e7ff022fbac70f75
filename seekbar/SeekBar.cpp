/*
 * Keeps the current time at the middle of the bar and slides a strip of the kept ranges under it.
 * Drags change currentPlayTime and post ON_SEEK, or feed a pressed range handle; pinch and wheel
 * change the strip's scale. Drawing reads the shared keptRanges, currentPlayTime and
 * gKeyFrameManager afresh to place the strip, set the time text and choose at most one edit
 * button. Places on the strip count time with the cuts taken out, while key frames and
 * currentPlayTime include the cuts, so outputTime and timeAtPointer convert between the two.
 */
#include "seekbar/SeekBar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/FrameRequest.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "editor/EditorStateBase.h"
#include "seekbar/KeyFrameLabelBase.h"
#include "seekbar/KeyFrameRangeButton.h"
#include "seekbar/TimelineEditing.h"
#include "seekbar/TimelineHost.h"
#include "seekbar/TimelineUtil.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "ui/HapticDevice.h"
#include "ui/InputBase.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "ui/SeekBarSimple.h"

Editor::SeekBar* gSeekBar = nullptr;
// The point key frame the play head already rests on. drawSelf compares it by address only, so
// that the haptic pulse fires once per arrival and not on each draw.
KeyFrameBase* lastSnappedKeyFrame = nullptr;

namespace Editor {

namespace {

constexpr const char* kCutGlyph = "\xEE\x80\x86";  // U+E006: cuts exist; a click clears them

// The bar's own layout; the "parent" block applies to the bar.
constexpr const char* kLayout = R"({
  "parent": {"height": "seek_bar_height", "posY": "nav_bar_height+menu_height", "relative": "full_bottom"},
  "ui": {"type": "ColorLabel", "color": "gray", "relative": "full", "onlyEditor": true},
  "ui": {"type": "ColorLabel", "color": "white", "relative": "center_full", "width": 2, "px": {"width": 4},
         "radiu": 1},
  "ui": {"type": "ImageLabel", "id": "editStartButton", "textureId": "seekbar_add_button", "relative": "center",
         "pc": {"textureWidth": 30}, "ph": {"textureWidth": 32}, "px": {"textureWidth": 56}},
  "ui": {"type": "ImageLabel", "id": "editStopButton", "textureId": "seekbar_delete_button", "relative": "center",
         "pc": {"textureWidth": 30}, "ph": {"textureWidth": 32}, "px": {"textureWidth": 56}},
  "ui": {"type": "ImageLabel", "id": "editDeleteButton", "textureId": "seekbar_delete_button",
         "relative": "center", "pc": {"textureWidth": 30}, "ph": {"textureWidth": 32}, "px": {"textureWidth": 56}},
  "ui": {"type": "TextLabel", "id": "cutVideoDurButton", "color": "yellow", "text": "0", "size": 21,
         "relative": "right_bottom", "posX": -22, "posY": 106, "px": {"size": 30, "posY": 208}},
  "ui": {"type": "HorizontalLayout", "id": "timerTextBack", "color": [0.2, 0.2, 0.2, 0.5], "height": 21,
         "pad": [7, 7, 0, 0], "posY": 26, "radiu": 10, "relative": "center_top",
         "px": {"height": 42, "pad": [15, 15, 0, 0], "posY": 48, "radiu": 20},
         "ui": {"type": "TextLabel", "id": "timerText", "text": "00:00", "size": 14, "relative": "center",
                "px": {"size": 30}}}
})";

// Missing device information counts as desktop.
bool desktopForm() {
    return !gDeviceInfo || gDeviceInfo->hasForm(FORM_DESKTOP);
}

// Never returns 0, because tickText divides by the result: 29.97 gives 30, and a rate of 0 gives
// 30 as well.
int roundedFrameRate() {
    const int f = static_cast<int>(std::lround(TimelineHost::current().frameRate()));
    return f == 0 ? 30 : f;
}

// Minutes are not folded into hours: 3725 s reads 62:05.
std::string formatClock(int64_t us) {
    const long long s = us / 1000000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
    return buf;
}

}  // namespace

SeekBar::SeekBarLayout::SeekBarLayout() {
    bind({{"editStartButton", boundMember(editStartButton)},
          {"editStopButton", boundMember(editStopButton)},
          {"editDeleteButton", boundMember(editDeleteButton)},
          {"cutVideoDurButton", boundMember(cutVideoDurButton)},
          {"timerTextBack", boundMember(timerTextBack)},
          {"timerText", boundMember(timerText)}});
}

SeekBar::SeekBar(UIBase*, const UIRect& relative, const UIRect& absolute)
    : UIBase(), mStrip(this, UIRect(0.5f, 0.5f, 0, 1), UIRect()), mScaleLayer(&mStrip) {
    setRectScaled(relative, absolute);
    // The layer has no width and sits at the strip's left edge, so a scale label's mPosX is its
    // distance from the start of the strip.
    mScaleLayer.setRect(UIRect(0, 0, 1, 1), UIRect());
    mScaleLayer.setVisible(false);
    LayoutManager::createLayout(this, mLayout, kLayout);
    const bool camera = onCameraScreen();
    // A fixed pool: layoutScaleLabels reuses these and can show no more ticks than there are
    // labels.
    const size_t count = desktopForm() ? 64 : 16;
    for (size_t i = 0; i < count; ++i) {
        auto label =
            std::make_unique<TextLabel>(&mScaleLayer, UIRect(0.5f, 0.5f, 1, 1), 0, 22, nullptr,
                                        camera ? 22 : 11, std::vector<float>{1, 1, 1, 0.8f}, 10000, 1, 0);
        label->setVisible(false);
        mScaleLabels.push_back(std::move(label));
    }
    // The edit buttons only post their events; drawSelf decides which of them is visible.
    const std::pair<ImageLabel*, int> buttons[] = {{mLayout.editStartButton, ON_START_KEY_FRAME},
                                                   {mLayout.editStopButton, ON_STOP_KEY_FRAME},
                                                   {mLayout.editDeleteButton, ON_DELETE_KEY_FRAME}};
    for (const auto& [button, event] : buttons) {
        if (!button) continue;
        const int type = event;
        button->setClickCallback([type](UIBase*) { pushUserEvent(type, 0, nullptr); });
    }
    if (mLayout.cutVideoDurButton) mLayout.cutVideoDurButton->setVisible(false);
    if (mLayout.timerTextBack) mLayout.timerTextBack->setClickCallback([this](UIBase*) { onTimerClicked(); });
    refresh();
}

SeekBar::~SeekBar() {
    mSelectedRangeButton = nullptr;
    mSeekCallback = nullptr;
    // The labels go while this bar is still whole: a range button being deleted looks at it.
    mStrip.releaseLabels();
    mScaleLabels.clear();
    // A range button that outlives the bar must not reach it through the global.
    if (gSeekBar == this) gSeekBar = nullptr;
}

void SeekBar::refresh() {
    mStrip.mWindowId = TimelineHost::current().currentWindow();
    mStrip.setRanges(*keptRanges.load(), 0);
}

int64_t SeekBar::outputTime(const KeptRangeVector& ranges, int64_t t) {
    return keptTimeBefore(ranges, t);
}

// Scales the pointer's distance from the strip's left edge to output time, then walks the ranges,
// using up each length in turn. With ranges 0 to 4 s and 10 to 16 s on a 1000-pixel strip, a
// pointer 700 pixels in means 7 s of output: 4 s are used by the first range and the other 3 s
// lead to 13 s. Beyond the last range the answer is its end; left of the strip it lies before the
// first range, so onMove passes it through snapToKeptRange.
int64_t SeekBar::timeAtPointer(const KeptRangeVector& ranges, float x, float x0, float w) {
    int64_t raw = 0;
    for (const KeptRange& r : ranges) raw += std::llabs(r.second - r.first);
    const float total = static_cast<float>(SeekBarSimple::total(ranges));
    int64_t out = raw == 0 ? static_cast<int64_t>((x - x0) / w) : static_cast<int64_t>(total * (x - x0) / w);
    for (const KeptRange& r : ranges) {
        const int64_t length = r.second - r.first;
        // A position exactly on a join belongs to the end of the earlier range, not to the start
        // of the next.
        if (out <= length) return r.first + out;
        out -= length;
    }
    return ranges.empty() ? 0 : ranges.back().second;
}

// One event changes the scale by at most half. With UI_SCALE 2, d = 75 gives k = 0.2 and takes a
// scale of 5 to 6. The floor of 2 is applied before maxTiles, so a maxTiles below 2 wins.
float SeekBar::zoomedScale(float d, float scale, float maxTiles) {
    const float k = std::clamp(d / (UI_SCALE * 375 * 0.5f), -0.5f, 0.5f);
    return std::min(maxTiles, std::max(2.0f, (1 + k) * scale));
}

float SeekBar::tickStep(float framesPerTile) {
    static const float kSteps[] = {1,   1.5f, 2.5f, 5,    7.5f, 15,   30,   45,      75,
                                   150, 300,  600,  1200, 2400, 4800, 9600, 10000000};
    for (int i = 1; i <= 16; ++i) {
        if (kSteps[i] > framesPerTile) return kSteps[i - 1];
    }
    return 1;
}

// Odd ticks are a dot. An even tick shows a clock time when it lies within half a step of a whole
// second, else its frame number inside the second. At f = 30 and d = 5, tick 6 is frame 30 and
// reads 00:01, while tick 8 is frame 40, a third of a second past, and reads 10f.
std::string SeekBar::tickText(int j, float d, int f) {
    if (j % 2 != 0) return "\xC2\xB7";
    const float frame = static_cast<float>(j) * d;
    const float seconds = frame / static_cast<float>(f);
    const long s = std::lround(seconds);
    char buf[32];
    if (0.5f * d / static_cast<float>(f) > std::fabs(seconds - static_cast<float>(s))) {
        std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%ldf",
                      std::lround(frame - std::floor(seconds) * static_cast<float>(f)));
    }
    return buf;
}

void SeekBar::placeStrip() {
    const KeptRangeVector ranges = *keptRanges.load();
    // The snapped time serves the placing only; currentPlayTime is not written here.
    const int64_t now = snapToKeptRange(ranges, currentPlayTime.load());
    const double total = static_cast<double>(SeekBarSimple::total(ranges));
    const float w = mStrip.mRect.x1 - mStrip.mRect.x0;
    // The strip is anchored at the bar's centre, so moving it left by the elapsed output brings
    // the current time to the centre: 4 s of 10 s on a 1000-pixel strip gives -400.
    const float x0 = static_cast<float>(-(static_cast<double>(outputTime(ranges, now)) / total) * w);
    mStrip.setRect(mStrip.mRelativeRect, UIRect(x0, x0 + w, 0, 0));
}

// dx is the old pointer position minus the new one, so a drag to the left goes forward in time.
// drawSelf also calls this with a computed distance, to pull the play head onto a key frame.
void SeekBar::seekByPixels(float dx) {
    if (std::fabs(dx) < FLT_EPSILON) return;
    const KeptRangeVector ranges = *keptRanges.load();
    const double total = static_cast<double>(SeekBarSimple::total(ranges));
    const double w = mStrip.mRect.x1 - mStrip.mRect.x0;
    int64_t t = currentPlayTime.load();
    // In double: a float step re-quantises the time (256 µs at one hour) and the pull onto a key
    // frame would stall short of it.
    if (w != 0) t = static_cast<int64_t>(static_cast<double>(dx) / w * total + static_cast<double>(t));
    t = std::clamp<int64_t>(t, 0, gKeyFrameManager.mDuration);
    t = snapToKeptRange(ranges, t);
    currentPlayTime = t;
    // The play head is the free end of the key frame being edited and must not cross a blocking
    // neighbour. From t0 = 5000, a move to 10000 past a neighbour at 8000 to 9000 stops at 7999.
    // Backwards to 1000 past one at 2000 to 3000, the first test gives 1999 and the second then
    // 3001.
    if (KeyFrameBase* q = gKeyFrameManager.mEditingKeyFrame) {
        bool fired = false;
        for (const KeyFrame& s : gKeyFrameManager.mKeyFrames) {
            if (!isBlockingKeyFrame(*q, s)) continue;
            if (strictlyBetween(s.t0, t, q->t0)) {
                t = s.t0 - 1;
                fired = true;
            }
            if (strictlyBetween(s.t1, t, q->t0)) {
                t = s.t1 + 1;
                fired = true;
            }
        }
        // An unblocked move leaves t1 alone; drawSelf copies the play time into it at the next
        // draw.
        if (fired) {
            currentPlayTime = t;
            q->t1 = t;
            gKeyFrameManager.publishSnapshot();
        }
    }
    pushUserEvent(ON_SEEK, 0, nullptr);
}

void SeekBar::setImage(ImageLabel* button, unsigned id) {
    if (button) button->setTexture(id);
}

void SeekBar::drawSelf(UIPrograme& ctx) {
    UIBase::drawSelf(ctx);
    SeekBarLayout& l = mLayout;
    const KeptRangeVector ranges = *keptRanges.load();
    const int64_t now = snapToKeptRange(ranges, currentPlayTime.load());
    const int64_t total = SeekBarSimple::total(ranges);
    const int type = currentStateType();
    // Shown afresh on each draw; the countdown below may hide it again.
    if (l.timerTextBack) l.timerTextBack->setVisible(true);

    if (gPlayerMode || type == KEYFRAME_GYRO_EDITING) {
        // Holding the bar keeps rearming the countdown. After release the text stays for one more
        // second in gyro editing and goes at once in player mode, but while playback runs it is
        // not hidden.
        mTimerCountdown -= gFrameTimeUs;
        if (mPressed) {
            mTimerCountdown = gPlayerMode ? 0 : 1000000;
        } else if (mTimerCountdown < 0 && !playerPlaying() && l.timerTextBack) {
            l.timerTextBack->setVisible(false);
        }
        if (mTimerCountdown >= 0) requestRedraw();  // the time text hides when it runs out
    }

    if (l.timerTextBack && l.timerText && l.timerTextBack->isVisibleInTree()) {
        std::string text = formatClock(outputTime(ranges, now));
        const bool cuts = gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_CUT_VIDEO);
        const bool marked = type == KEYFRAME_MAKE_POINT || type == KEYFRAME_CUT_VIDEO ||
                            (type == KEYFRAME_AI_TRACK && gCommandLine.has("track_mode"));
        // onTimerClicked looks for this glyph in the text, so the prefix also decides whether a
        // click offers to clear the cuts.
        if (!gPlayerMode && cuts && marked) text = std::string(kCutGlyph) + " " + text;
        l.timerText->setText(text.c_str());
    }
    if (l.cutVideoDurButton) {
        l.cutVideoDurButton->setVisible(false);
        if (type == KEYFRAME_CUT_VIDEO) {
            int64_t sum = 0;
            bool any = false;
            for (const KeyFrame& kf : gKeyFrameManager.mKeyFrames) {
                if (kf.type != KEYFRAME_CUT_VIDEO) continue;
                any = true;
                // A zero-length range counts as 1 µs. The sum is cut to whole seconds below, so
                // 2.9 s reads 2S; without any cut-video key frame the full duration is shown.
                sum += kf.t1 == kf.t0 ? 1 : std::llabs(kf.t1 - kf.t0);
            }
            if (!any) sum = gKeyFrameManager.mDuration;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%dS", static_cast<int>(sum / 1000000));
            l.cutVideoDurButton->setText(buf);
            l.cutVideoDurButton->setVisible(true);
        }
    }

    placeStrip();

    // All three start hidden on each draw, and the branches below show at most one.
    for (ImageLabel* b : {l.editStartButton, l.editStopButton, l.editDeleteButton}) {
        if (b) b->setVisible(false);
    }
    TimelineEditing* e = gPlayerMode ? nullptr : editingState();
    if (e) {
        KeyFrame* kf = e->findKeyFrameAt(now);
        if (kf) {
            // Pulses only during a drag and only when the play head reaches a different point key
            // frame than on the last draw.
            if (mPressed && kf->point && kf != lastSnappedKeyFrame) HapticDevice::pulse(50, 0x3000, 0xFFFF);
            // At rest, the play head is drawn to a nearby point key frame by 30 percent of the
            // remaining distance per draw: 1000 µs away becomes 700, then 490. The two outer ends
            // of the kept ranges are exempt, so one can stop there. At least one kept range must
            // exist for front and back.
            if (kf->point && !playerPlaying() && !mPressed && now != ranges.front().first &&
                now != ranges.back().second) {
                const float w = mStrip.mRect.x1 - mStrip.mRect.x0;
                seekByPixels(static_cast<float>(static_cast<double>(kf->t0 - now) * w /
                                                static_cast<double>(total) * 0.3));
            }
            lastSnappedKeyFrame = kf->point ? kf : nullptr;
        } else {
            lastSnappedKeyFrame = nullptr;
        }

        const unsigned moveImage = timelineImage("seekbar_keyframe_move");
        if (KeyFrameBase* m = gKeyFrameManager.mEditingKeyFrame) {
            // The free end follows the play head, and a snapshot is published only when it really
            // moved.
            if (m->t1 != now) {
                m->t1 = now;
                gKeyFrameManager.publishSnapshot();
            }
            const unsigned stopImage = e->mEditStopImage;
            if (stopImage != 0 && l.editStopButton) {
                const int64_t length = std::llabs(m->t1 - m->t0);
                // The move image stands for an edit that is still too short to stop. The stop
                // image replaces it once the ends differ and, for a range, are at least 1000 µs
                // apart. It changes back for a shorter range, or when both ends meet while paused.
                if (l.editStopButton->textureId == moveImage) {
                    if (m->t0 != m->t1 && (m->point || length >= 1000) && stopImage != moveImage)
                        setImage(l.editStopButton, stopImage);
                } else if ((!playerPlaying() && m->t0 == m->t1) || (!m->point && length < 1000)) {
                    setImage(l.editStopButton, moveImage);
                }
                l.editStopButton->setVisible(true);
            }
        } else {
            bool shown = false;
            // HUD key frames get no delete button here, so the start button may appear over them.
            if (kf && kf->type != KEYFRAME_HUD) {
                const bool inKept = std::any_of(ranges.begin(), ranges.end(), [kf](const KeptRange& r) {
                    // Both ends are inclusive: a key frame that only touches a kept range still
                    // counts as inside it.
                    return r.first <= kf->t1 && kf->t0 <= r.second;
                });
                if (inKept && l.editDeleteButton) {
                    // Set before an image is chosen, so a state without a delete image shows
                    // neither the delete nor the start button on a short key frame.
                    shown = true;
                    if (std::llabs(kf->t1 - kf->t0) > KEYFRAME_POINT_SPAN) {
                        setImage(l.editDeleteButton, timelineImage("seekbar_cut_delete"));
                        l.editDeleteButton->setVisible(true);
                    } else if (e->mEditDeleteImage != 0) {
                        setImage(l.editDeleteButton, e->mEditDeleteImage);
                        l.editDeleteButton->setVisible(true);
                    }
                }
            }
            if (!shown && l.editStartButton && l.editStartButton->textureId != 0 && e->mEditStartImage != 0) {
                setImage(l.editStartButton, e->mEditStartImage);
                l.editStartButton->setVisible(true);
            }
        }
    }

    // The tick labels stay for half a second after the last zoom step, and as long as the gesture
    // lasts. The redraw request keeps the countdown running while nothing else changes.
    mScaleLabelCountdown -= gFrameTimeUs;
    if (!mZooming && mScaleLabelCountdown < 0) mScaleLayer.setVisible(false);
    if (mScaleLayer.mVisible) requestRedraw();
}

void SeekBar::draw(UIPrograme& ctx) {
    // This option turns the bar's visibility off, whereas the pause option below merely skips
    // single draws, so the bar returns with playback or a press.
    if (gCommandLine.has("hide_seekbar")) {
        setVisible(false);
        return;
    }
    if (gCommandLine.has("hide_seekbar_pause") && !playerPlaying() && !mPressed) return;
    UIBase::draw(ctx);
}

bool SeekBar::onDown(float, float) {
    pushUserEvent(ON_RANGE_BUTTON_SELECTED, 0, nullptr);
    mSelectedRangeButton = nullptr;
    // While paused the bar counts as pressed only from the first move.
    if (!playerPlaying()) mPressed = false;
    // The selection is already cleared at this point; active tracking only suppresses the drag
    // report.
    if (stateTrackingActive()) return true;
    if (mSeekCallback) mSeekCallback(SEEK_BAR_DRAG_START, currentPlayTime.load());
    return true;
}

bool SeekBar::onMove(float dx, float) {
    TimelineHost& host = TimelineHost::current();
    host.hideControls(false, false);
    // With a handle held, the drag moves that range edge and leaves currentPlayTime as it is. This
    // comes before the tracking test, so tracking does not block it.
    if (mSelectedRangeButton) {
        const KeptRangeVector ranges = *keptRanges.load();
        const float w = mStrip.mRect.x1 - mStrip.mRect.x0;
        // The gesture layer moves its last position after the event: the pointer is there less dx.
        const float x = gf::gInputBase.mLastX - dx;
        const int64_t t = snapToKeptRange(ranges, timeAtPointer(ranges, x, mStrip.mRect.x0, w));
        if (mSelectedRangeButton->moveTo(t) && mSeekCallback) mSeekCallback(SEEK_BAR_SCRUB, t);
        return true;
    }
    if (stateTrackingActive()) return true;
    const int64_t before = currentPlayTime.load();
    seekByPixels(dx);
    const int64_t after = currentPlayTime.load();
    // A move that ends at the same time, for instance against a limit or a neighbour, is not
    // reported as a scrub.
    if (after != before && mSeekCallback) mSeekCallback(SEEK_BAR_SCRUB, after);
    return true;
}

bool SeekBar::onUp() {
    mSelectedRangeButton = nullptr;
    if (stateTrackingActive()) return true;
    if (mSeekCallback) mSeekCallback(SEEK_BAR_SEEK, currentPlayTime.load());
    return true;
}

bool SeekBar::onFling(float, float) {
    return true;
}

bool SeekBar::onClick(float) {
    return true;
}

bool SeekBar::onScale(float d, float) {
    TimelineHost& host = TimelineHost::current();
    host.hideControls(false, false);
    if (onCameraScreen()) return false;
    // Player mode zooms on the desktop form only; elsewhere the gesture is consumed without
    // effect.
    if (d == 0 || (gPlayerMode && !desktopForm())) return true;
    if (stateTrackingActive()) return true;
    setPlayState(false);
    const KeptRangeVector ranges = *keptRanges.load();
    const float scale = zoomedScale(d, mStrip.mScale, TimelineStrip::maxTiles(ranges, host.frameRate()));
    // At either zoom limit nothing changes, so the strip is not rebuilt and the labels' countdown
    // is not restarted.
    if (scale == mStrip.mScale) return true;
    mStrip.setRanges(ranges, scale);
    mZooming = true;
    mScaleLabelCountdown = 500000;
    mScaleLayer.setVisible(true);
    // The order matters: layoutScaleLabels reads the strip rectangle that placeStrip has just
    // written.
    placeStrip();
    layoutScaleLabels();
    return true;
}

void SeekBar::layoutScaleLabels() {
    const KeptRangeVector ranges = *keptRanges.load();
    const int f = roundedFrameRate();
    const float frames =
        static_cast<float>(f) * static_cast<float>(SeekBarSimple::total(ranges)) / 1000000.0f;
    const float stripW = mStrip.mRect.x1 - mStrip.mRect.x0;
    const float stripH = mStrip.mRect.y1 - mStrip.mRect.y0;
    for (auto& label : mScaleLabels) label->setVisible(false);
    if (!(stripW > 0) || !(frames > 0)) return;
    // Ticks are spaced at most about one strip height apart. For 600 frames on a strip 3000 wide
    // and 100 high, a square tile holds 20 frames, so the step d is 15 and the spacing p is 75
    // pixels.
    const float d = tickStep(stripH * frames / stripW);
    const float p = stripW / (frames / d);
    // Skips ticks left of x = 0 so that the pool is not spent on them. With the strip at -400 and
    // p = 75 this gives tick 5, at -25; rounding down keeps a label that is partly in view.
    const int j0 = std::max(0, static_cast<int>(-mStrip.mRect.x0 / p));
    const int posY = onCameraScreen() ? 36 : 22;
    for (size_t l = 0; l < mScaleLabels.size(); ++l) {
        TextLabel& label = *mScaleLabels[l];
        const int j = j0 + static_cast<int>(l);
        label.setVisible(true);
        label.setText(tickText(j, d, f).c_str());
        label.mPosX = static_cast<int>(static_cast<float>(j) * p / UI_SCALE);
        label.mPosY = posY;
        label.updateLayout();
        // The first label past the right edge of the bar or the strip ends the run; the later ones
        // were hidden before the loop.
        if (label.mRect.x1 > mRect.x1 || label.mRect.x1 > mStrip.mRect.x1) {
            label.setVisible(false);
            break;
        }
    }
}

bool SeekBar::onWheel(float v) {
    // A wheel step is a complete gesture: ending it at once clears mZooming, which lets the tick
    // labels time out.
    onScale(v * 50, 0);
    onGestureEnd();
    return true;
}

bool SeekBar::onGestureEnd() {
    if (onCameraScreen()) return false;
    if (!stateTrackingActive()) mZooming = false;
    return true;
}

void SeekBar::onEditorStateChanged(EditorStateBase* state) {
    auto* e = dynamic_cast<TimelineEditing*>(state);
    // Takes over the new state's stop image right away; drawSelf may still swap in the move image
    // while an edit is too short.
    if (!e || !mLayout.editStopButton) return;
    const unsigned stop = e->mEditStopImage;
    if (stop != 0 && stop != mLayout.editStopButton->textureId) setImage(mLayout.editStopButton, stop);
}

void SeekBar::onTimerClicked() {
    if (!mLayout.timerText) return;
    const std::string& text = mLayout.timerText->mSourceText;
    // The glyph is three bytes long in UTF-8, so a shorter text cannot hold it. A plain time
    // without the glyph makes the click do nothing.
    if (text.size() < 3 || text.find(kCutGlyph) == std::string::npos) return;
    // The dialog may answer after this bar is gone: the answer reaches the bar of the moment.
    TimelineHost::current().showMessageDialog(
        "resetOption", "clearClipCutKeyframeInfo",
        [](bool confirmed) {
            if (!confirmed) return;
            gKeyFrameManager.deleteKeyFramesOfType(KEYFRAME_CUT_VIDEO);
            gKeyFrameManager.save();
            // The kept ranges must be recomputed after the deletion and before the next steps,
            // since the seek goes to the start of the first new range and refresh hands the new
            // ranges to the strip.
            gKeyFrameManager.getKeptRanges(keptRanges);
            TimelineHost::current().requestSeek(keptRanges.load()->front().first);
            TimelineHost::current().setRangesChanged();
            if (gSeekBar) gSeekBar->refresh();
        },
        "ConfirmOption", "cancelOption");
}

}  // namespace Editor
