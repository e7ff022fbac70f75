/*
 * Captures unstabilised panorama frames at a few target times, draws them again through the first
 * view and blends them into one preview, so that leftover movement between them shows up as
 * misalignment. restartCapture() seeks to the first target; after that each drawSelf() takes at
 * most one new shot, seeks to the next target, redraws the shots it has and mixes them. In
 * measuring mode the first two shots also feed a correction of the IMU-to-camera Y value. Shots,
 * capture index and last shot time are shared between these steps, and a content time of -1 marks
 * a picture that is not there yet.
 */
#include "states/EditorStateCalibrationStab.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <opencv2/core.hpp>
#include <sstream>

#include "base/CommandLine.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "gl/ProgramBase.h"
#include "panels/PanelsHost.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "states/CalibrationBoard.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/ColorLabel.h"
#include "ui/Clipboard.h"
#include "ui/ImageLabel.h"
#include "ui/PlayState.h"
#include "ui/TextLabel.h"
#include "states/EditorStateStabilization.h"
#include "views/ExportView.h"
#include "views/HudView.h"
#include "views/PanoView.h"

namespace Editor {

namespace {

const std::vector<float> kYellow{1, 0.797f, 0, 1};
const std::vector<float> kHalfYellow{1, 0.797f, 0, 0.5f};
constexpr int kCaptureToggleImage = 129;  // "hud_play_control_button"

PanoView* firstPanoView() {
    if (!gExportView || gExportView->mPanoViews.empty()) return nullptr;
    return gExportView->mPanoViews.front().get();
}

SensorHelperHandle sensorHelper() {
    return gExportView ? gExportView->mSensorHelper : nullptr;
}

bool shiftHeld() {
    // The two lowest bits of SDL's modifier state are left shift (1) and right shift (2), so
    // either key counts.
    return (SDL_GetModState() & 3) != 0;
}

void setHudVisible(bool visible) {
    if (gExportView && gExportView->mHudView) gExportView->mHudView->mVisible = visible;
}

}  // namespace

// frameFbo takes the captured panorama; viewFbo takes the same shot drawn again through the view's
// camera, and is the one measured and blended.
CalibrationFrame::CalibrationFrame() : viewFbo(GL_RGB), frameFbo(GL_RGB) {}

KeyFrame* calibrationStabKeyFrame(int window) {
    return clipStabKeyFrame(window, false);
}

std::string calibrationScreenshotName(int64_t frameTimeNs, const float q[4]) {
    std::ostringstream name;
    // The time is streamed before std::fixed, so it has up to six significant digits, while the
    // quaternion has four decimals. 1500000000 ns with q = (0, 0, 0, 1) gives
    // "t1.5_x0.0000_y0.0000_z0.0000_w1.0000.jpg"; a frame time of -1 gives "t-1e-09".
    name << "t" << double(frameTimeNs) / 1e9 << std::fixed << std::setprecision(4) << "_x" << q[0] << "_y" << q[1]
         << "_z" << q[2] << "_w" << q[3] << ".jpg";
    return name.str();
}

EditorStateCalibrationStab::EditorStateCalibrationStab(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_CALIBRATION_STAB, "\xE6\xA0\x87\xE5\xAE\x9A\xE9\x98\xB2\xE6\x8A\x96",
                          EDITOR_MODE_NORMAL) {
    mBlendTexture.texture = mBlendFbo.mTexture;
    mBlendTexture.width = kWidth;
    mBlendTexture.height = kHeight;

    mPreview = new ImageLabel(gExportView);
    mCaptureToggle = new ImageLabel(this, UIRect(1, 1, 0, 0), -10, 100, kCaptureToggleImage, 32);
    mGridRoot = new UIBase();
    mGridRoot->setParent(gExportView);
    mGridRoot->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
    mHorizonLine = new ColorLabel(mGridRoot, UIRect(0, 1, 0.5f, 0.5f), UIRect(0, 0, -1, 1), kHalfYellow);
    mInfoRoot = new UIBase();
    mInfoRoot->setParent(this);
    mInfoRoot->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
    mInfoText = new TextLabel(mInfoRoot, UIRect(0, 0, 1, 1), 5, -100, "", 12, kYellow, 10000, 0, 0.0f);

    adoptSeekBar();

    // Vertical lines every 10 degrees across a panorama of width 1, with 0 degrees at x = 0.5. i =
    // -9, 0 and 9 land on 0.25, 0.5 and 0.75 and run the full height; the others span only the
    // middle half. The range stops at 17 because 18 would fall on the edge.
    for (int i = -17; i <= 17; ++i) {
        const float x = float(i) * 10.0f / 360.0f + 0.5f;
        const bool full = i == -9 || i == 0 || i == 9;
        mGridLines.push_back(new ColorLabel(mGridRoot, UIRect(x, x, full ? 0.0f : 0.25f, full ? 1.0f : 0.75f),
                                            UIRect(-1, 1, 0, 0), kHalfYellow));
    }

    // Sets the blend target to its final size before the preview uses it, then puts the earlier
    // framebuffer back. The texture id is read again below because begin() may have created or
    // replaced it.
    const GLint previous = mBlendFbo.begin(kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    mBlendTexture.texture = mBlendFbo.mTexture;

    mPreview->texture = &mBlendTexture;
    mPreview->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
    mPreview->updateLayout();
    mCaptureToggle->checkColor = kYellow;

    mCaptureToggle->setClickCallback([this](UIBase*) { onCaptureToggled(); });
    mPreview->setClickCallback([](UIBase*) {});

    mMeasuring = gCommandLine.has("calibration_stab_mode");
    const int64_t duration = gKeyFrameManager.mDuration;
    // The length test keeps the second target above zero: a duration of 5'000'000 gives targets 0
    // and 4'000'000. Clips that are too short get the three default targets, and capture then
    // waits for the toggle.
    if (mMeasuring && duration > 1'000'000) {
        mFrames.emplace_back().targetTime = 0;
        mFrames.emplace_back().targetTime = duration - 1'000'000;
        mForCalibration = true;
        // The same pair of values that the F key writes when calibration is switched on, so key
        // frame and mForCalibration agree from the start.
        if (KeyFrame* k = getCalibrationStabKeyFrame()) {
            k->params[0] = 2.0f;
            k->params[1] = 1.0f;
            gKeyFrameManager.publishSnapshot();
        }
        mCaptureToggle->setCheck(true, true);
        restartCapture();
    } else {
        for (int64_t t : {int64_t(0), int64_t(2'000'000), int64_t(3'000'000)}) mFrames.emplace_back().targetTime = t;
    }

    mInfoText->setClickCallback([this](UIBase*) { copyInfo(); });

    if (gExportView) {
        setHudVisible(false);
        if (PanoView* first = firstPanoView()) first->mFlat = true;
        gExportView->updateLayout();
        gExportView->useGyroscope(3, 0.0f, mUseGravity, mForCalibration);
        gExportView->setDepthMode(0);
    }
}

// Children are deleted before their parents. The preview and the grid hang under the export view,
// not under this state, so they must be removed here explicitly.
EditorStateCalibrationStab::~EditorStateCalibrationStab() {
    if (gExportView) gExportView->setDepthMode(-1);
    for (ColorLabel* line : mGridLines) delete line;
    mGridLines.clear();
    delete mHorizonLine;
    delete mGridRoot;
    delete mInfoText;
    delete mInfoRoot;
    delete mCaptureToggle;
    delete mPreview;
}

void EditorStateCalibrationStab::rawOrientation(int64_t frameTimeNs, float q[4]) {
    // Zeroed first, so callers read an all-zero quaternion if the helper writes nothing. No
    // matrices are requested, only the quaternion.
    q[0] = q[1] = q[2] = q[3] = 0;
    sensorHelperGetStabMatrices(sensorHelper(), frameTimeNs, nullptr, 0, q);
}

KeyFrame* EditorStateCalibrationStab::getCalibrationStabKeyFrame() {
    PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
    return calibrationStabKeyFrame(view ? view->mWindow : -1);
}

void EditorStateCalibrationStab::onCaptureToggled() {
    mCaptureToggle->setCheck(!mCaptureToggle->isCheckedInTree(), false);
    if (mCaptureToggle->isCheckedInTree()) restartCapture();
    requestRedraw();
}

// Setting both the stitched frame's time and the last shot time to -1 makes screenShotToFbo()
// wait, since equal times are skipped. The picture from before the seek is therefore not taken as
// the first shot. Earlier shots stay in mFrames and keep being drawn until they are overwritten.
void EditorStateCalibrationStab::restartCapture() {
    postTask([this] {
        mCaptureIndex = 0;
        mLastShotTime = -1;
        if (gExportView) gExportView->mStitchedFrame.mContentTime = -1;
        if (gPlayerPanel && !mFrames.empty()) gPlayerPanel->requestSeek(mFrames.front().targetTime);
    });
    requestRedraw();
}

void EditorStateCalibrationStab::copyInfo() {
    if (copyStringToClipboard(mInfoText->mSourceText) && panelsHost().showToast)
        panelsHost().showToast("\xE5\xB7\xB2\xE5\xA4\x8D\xE5\x88\xB6\xE5\x88\xB0\xE5\x89\xAA\xE8\xB4\xB4\xE6\x9D\xBF");
}

void EditorStateCalibrationStab::report(float value, const std::string& text) {
    if (hostCallback) hostCallback(HOST_CALIBRATION_Y, value, text.c_str(), static_cast<int>(text.size()));
}

void EditorStateCalibrationStab::screenShotToFbo() {
    if (!gExportView || !gPlayerPanel) return;
    const FboBuffer& stitched = gExportView->mStitchedFrame;
    const int64_t frameTime = stitched.mContentTime;
    // Skips stitched frames less than 1000 pixels high, a frame already taken, and further frames
    // once each slot is filled. The shot is whichever new frame arrives next; its time is not
    // compared with targetTime.
    if (stitched.mHeight < 1000 || frameTime == mLastShotTime || mCaptureIndex >= int(mFrames.size())) return;
    mPreview->setVisible(false);
    logInfo("EditorStateCalibrationStab::drawSelf screenShotToFbo[%f]", double(float(frameTime) / 1e6f));
    mLastShotTime = frameTime;
    CalibrationFrame& frame = mFrames[size_t(mCaptureIndex)];
    // The frame's own time travels with the shot, because the orientation for it is looked up
    // later, when the view already shows another frame.
    frame.frameFbo.mContentTime = frameTime;

    // Grid, HUD and preview are hidden and the first view is made flat, so the shot holds just the
    // panorama. Stabilisation is off for the shot and on again afterwards, which leaves it to the
    // later redraw. drawSelf() shows the preview again.
    mGridRoot->setVisible(false);
    gExportView->setStabilizationEnabled(false);
    PanoView* first = firstPanoView();
    const bool wasFlat = first && first->mFlat;
    setHudVisible(false);
    if (first) first->mFlat = true;
    gExportView->updateLayout();
    gPlayerPanel->renderViewToFbo(kWidth, kHeight, frame.frameFbo);
    gExportView->setStabilizationEnabled(true);
    mGridRoot->setVisible(true);
    setHudVisible(!wasFlat);
    if (first) first->mFlat = wasFlat;
    gExportView->updateLayout();

    mCaptureIndex += 1;
    const int64_t next = mCaptureIndex < int(mFrames.size()) ? mFrames[size_t(mCaptureIndex)].targetTime
                                                             : std::numeric_limits<int64_t>::max();
    // Seeks only when the target lies where snapToKeptRange() leaves it unchanged; a target it
    // would move is not requested.
    if (snapToKeptRange(next) == next) gPlayerPanel->requestSeek(next);
}

void EditorStateCalibrationStab::measureBoardY(CalibrationFrame& frame) {
    const GLint previous = frame.viewFbo.makeCurrent();
    const int w = frame.viewFbo.mWidth, h = frame.viewFbo.mHeight;
    // Reads the central eighth of the view in each direction: for 4096 x 2048 that is 512 x 256
    // pixels starting at (1792, 896). Pack alignment 1 makes GL write rows without padding, as a
    // newly allocated Mat stores them. The flip reverses the row order because glReadPixels starts
    // at the lowest row.
    frame.crop = cv::Mat(h / 8, w / 8, CV_8UC4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels((w - w / 8) / 2, (h - h / 8) / 2, w / 8, h / 8, GL_RGBA, GL_UNSIGNED_BYTE, frame.crop.data);
    cv::flip(frame.crop, frame.crop, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    frame.yPos = measureBoardYInCrop(frame.crop);
}

void EditorStateCalibrationStab::calculateYPos(std::string& info) {
    // Both views must have been drawn at least once, otherwise there is nothing to compare.
    if (!mMeasuring || mFrames.size() < 2 || mFrames[0].viewFbo.mContentTime == -1 ||
        mFrames[1].viewFbo.mContentTime == -1)
        return;
    CalibrationFrame& f0 = mFrames[0];
    CalibrationFrame& f1 = mFrames[1];
    measureBoardY(f0);
    measureBoardY(f1);
    float q0[4], q1[4], r[4] = {0, 0, 0, 0};
    rawOrientation(f0.frameFbo.mContentTime, q0);
    rawOrientation(f1.frameFbo.mContentTime, q1);
    sensorHelperGetImuToCameraRotation(sensorHelper(), r);
    // mCorrection is a member and this runs on each capturing draw, so the correction proceeds in
    // steps over several draws. It receives both board positions and the z components of both
    // orientations, and decides separately whether to set a new Y and whether to report to the
    // host.
    const CalibrationCorrection::Step step =
        mCorrection.step(f0.yPos, f1.yPos, q0[2], q1[2], ImuToCameraRotation{r[0], r[1], r[2], r[3]});
    if (step.setY) sensorHelperSetImuToCameraY(sensorHelper(), step.newY);
    if (step.report) report(step.value, step.text);

    std::ostringstream line;
    line << std::fixed << std::setprecision(4) << "\ny delta:" << f0.yPos << "["
         << double(f0.viewFbo.mContentTime) / 1e9 << "]" << "-" << f1.yPos << "["
         << double(f1.viewFbo.mContentTime) / 1e9 << "]" << "=" << f0.yPos - f1.yPos;
    info += line.str();
}

void EditorStateCalibrationStab::drawSelf(UIPrograme& ctx) {
    const int64_t frameTime = gExportView ? gExportView->mStitchedFrame.mContentTime : -1;
    float q[4];
    rawOrientation(frameTime, q);
    std::ostringstream info;
    info << sensorHelperGetCalibrationInfo(sensorHelper()) << "\nstabEnable[E]:"
         << (gExportView && gExportView->mStabilizationEnabled ? 1 : 0) << "\nuseGravity[G]:" << mUseGravity
         << "\nforCalibration[F]:" << mForCalibration << "\nframeTime:" << double(frameTime) / 1e9;
    info << std::fixed << std::setprecision(4) << "\nrotation:" << "[" << q[0] << "," << q[1] << "," << q[2] << ","
         << q[3] << "]";
    std::string text = info.str();

    // With the toggle off only the text is refreshed, and the seek bar returns.
    if (!mCaptureToggle->isCheckedInTree()) {
        if (gSeekBar) gSeekBar->setVisible(true);
        mPreview->setVisible(false);
        mInfoText->setText(text.c_str());
        return;
    }
    // Playback is stopped because the capture moves by its own seeks. Framebuffer and viewport are
    // saved before screenShotToFbo(), since the passes below change both and the rest of the UI
    // draws with the old ones.
    setPlayState(false);
    GLint previous = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (gSeekBar) gSeekBar->setVisible(false);

    screenShotToFbo();

    mPreview->setVisible(true);
    glViewport(0, 0, kWidth, kHeight);
    PanoView* first = firstPanoView();
    std::vector<GLuint> textures;
    // Shots are redrawn on each pass with the first view's present camera, so turning the view
    // needs no new capture. Slots still at -1 are skipped.
    for (CalibrationFrame& frame : mFrames) {
        if (frame.frameFbo.mContentTime == -1 || !first) continue;
        frame.viewFbo.mContentTime = frame.frameFbo.mContentTime;
        frame.viewFbo.begin(kWidth, kHeight);
        first->renderFrame(true, 0, &first->mCamera, &frame.frameFbo, ctx);
    }
    // Must follow the loop, whose pixels it reads back, and precede setText(), because it appends
    // its result to the text.
    calculateYPos(text);

    mBlendFbo.makeCurrent();
    checkGlError("FboBuffer makeCurrent glFramebufferTexture2D");
    for (CalibrationFrame& frame : mFrames) textures.push_back(frame.viewFbo.mTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // An identity matrix; for a flat view the y scale becomes -1, which turns the blended picture
    // upside down.
    float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (first && first->mFlat) mvp[5] = -1;
    mBlendProgram.draw(mvp, textures, ctx.mQuad);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    mInfoText->setText(text.c_str());
    // Each new frame the view shows may be the next capture.
    requestRedrawIn(30);
}

// E, F and G return false even though they act; only the default branch reports whether something
// changed.
bool EditorStateCalibrationStab::onKeyDown(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_E:
            if (gExportView) gExportView->setStabilizationEnabled(!gExportView->mStabilizationEnabled);
            requestRedraw();
            return false;
        case SDL_SCANCODE_F:
            mForCalibration = !mForCalibration;
            if (KeyFrame* k = getCalibrationStabKeyFrame()) {
                k->params[0] = mForCalibration ? 2.0f : 3.0f;
                k->params[1] = mForCalibration ? 1.0f : 0.0f;
                gKeyFrameManager.publishSnapshot();
            }
            if (gExportView) {
                // Passes through mode 0 before mode 3, unlike G, which sets mode 3 directly. The
                // mode 3 call must come last, as it is the one left in effect.
                gExportView->useGyroscope(0, 0.0f, true, false);
                gExportView->useGyroscope(3, 0.0f, mUseGravity, mForCalibration);
            }
            requestRedraw();
            return false;
        case SDL_SCANCODE_G:
            mUseGravity = !mUseGravity;
            if (gExportView) gExportView->useGyroscope(3, 0.0f, mUseGravity, mForCalibration);
            requestRedraw();
            return false;
        default: {
            // Hands over the whole keyboard state with a delta of 0; onWheel() makes the same call
            // with the wheel's delta, so held keys apply there too. The array belongs to SDL and
            // must not be freed.
            const bool changed = sensorHelperAdjustCalibration(sensorHelper(), SDL_GetKeyboardState(nullptr),
                                                               shiftHeld(), 0.0f);
            if (changed) requestRedraw();
            return changed;
        }
    }
}

bool EditorStateCalibrationStab::onWheel(float delta) {
    const bool changed =
        sensorHelperAdjustCalibration(sensorHelper(), SDL_GetKeyboardState(nullptr), shiftHeld(), delta);
    if (changed) requestRedraw();
    return changed;
}

void EditorStateCalibrationStab::takeScreenshot() {
    const int64_t frameTime = gExportView ? gExportView->mStitchedFrame.mContentTime : -1;
    float q[4];
    rawOrientation(frameTime, q);
    // The picture is saved next to the clip: for the url "/clips/a.mp4" the folder is "/clips".
    const std::filesystem::path folder = std::filesystem::path(gStitchInfo.url).parent_path();
    saveScreenshot((folder / calibrationScreenshotName(frameTime, q)).string());
}

}  // namespace Editor
