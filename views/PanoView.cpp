/*
 * Draws one window of the panorama and turns gestures into camera movement. On each draw, drawSelf
 * sets the viewport and calls renderFrame, which moves the camera to the key frames, updates it
 * and calls drawSphere, with a colour pass around it when a filter or grade applies. Detection
 * boxes are fed afterwards because they need the camera's new matrices. The gesture handlers
 * change mCamera, and dragging or zooming also stamps mLastInteraction, which makes renderFrame
 * leave the key frames alone for a second during playback. Player, editor and frame state come
 * from mHost, which may be null.
 */
#include "views/PanoView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "base/FrameRequest.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "base/UserEvent.h"
#include "render/UIPrograme.h"
#include "timeline/KeyFrameType.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"
#include "ui/UIRoot.h"
#include "views/Detection.h"
#include "views/DetectionBox.h"
#include "views/DrawableHud.h"

namespace Editor {

namespace {

constexpr int PARAM_RX = 0, PARAM_RY = 1, PARAM_RZ = 2, PARAM_SCALE = 3, PARAM_FOV = 4, PARAM_DISTANCE = 5;
// Key frames that start this little after the time already count (one point key frame's span).
constexpr int64_t kStartSlackUs = 1000;

constexpr unsigned kBadgeImage = 182;
const std::vector<float> kOverlayColour = {1.0f, 0.797f, 0.0f, 1.0f};

bool onCameraScreen() {
    return gDeviceInfo && gDeviceInfo->hasForm(FORM_CAMERA_SCREEN);
}

// A key frame of window -1 (written 65535 in key-frame files) is one for all windows, so every
// view takes it; a view asking for window -1 takes any key frame.
bool ofWindow(const KeyFrameBase& k, int window) {
    return window == -1 || k.wid == -1 || k.wid == window;
}

// The last key frame of a kind (for a window, -1 any) with t0 <= time, walking the sorted list
// and stopping at the first that starts later.
const KeyFrameBase* lastStartedBy(int type, int window, int64_t time) {
    const KeyFrameBase* found = nullptr;
    for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type != type || !ofWindow(k, window)) continue;
        if (k.t0 > time) break;
        found = &k;
    }
    return found;
}

// diag(x, y, 1, 1).
Matrix4 diagonal(float x, float y) {
    Matrix4 m;
    m[0] = x;
    m[5] = y;
    return m;
}

// Returns a times b, so in a chain such as projection, view, rotation the rightmost matrix acts on
// the vertex first.
Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    a.multiply(out, b);
    return out;
}

}  // namespace

// The added fraction does no harm to text that has one already: "1.5" becomes "1.5.0" and strtof
// stops after 1.5. Empty text becomes ".0" and gives 0 without a warning. Words such as "nan" or
// "inf" do parse, so the finite test is what turns them into 0.
float PanoView::parseAutoRotate(const std::string& text) {
    const std::string withFraction = text + ".0";
    const char* start = withFraction.c_str();
    char* end = nullptr;
    const float value = std::strtof(start, &end);
    if (end == start || !std::isfinite(value)) {
        logWarning("PanoView: auto_rotate \"%s\" is not a number; 0 is used", text.c_str());
        return 0.0f;
    }
    return value;
}

// Builds the selection overlay hidden; drawSelf decides on every draw whether it shows. The badge
// carries the window number counted from 1, so window 0 is labelled "1".
PanoView::PanoView(UIBase* parent, int window, PanoViewHost* host)
    : UIBase(parent), mWindow(window), mHost(host) {
    mDefaultView.trans = 3;
    mOverlay = new UIBase(this);
    mOverlay->mVisible = false;
    const bool cameraScreen = onCameraScreen();
    const int inset = cameraScreen ? 18 : 12;
    mBadge = new ImageLabel(mOverlay, UIRect(0, 0, 1, 1), inset, -inset, kBadgeImage, 0);
    const std::string number = std::to_string(window + 1);
    mNumber = new TextLabel(mBadge, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, number.c_str(),
                            cameraScreen ? 28 : 14, kOverlayColour, 0, 1, 0);
    mFrame = new UIBase(mOverlay);
    // Lines 2 points wide along the left, right, top and bottom edges.
    mFrameLines[0] = new ColorLabel(mFrame, UIRect(0, 0, 0, 1), UIRect(0, 2, 0, 0), kOverlayColour);
    mFrameLines[1] = new ColorLabel(mFrame, UIRect(1, 1, 0, 1), UIRect(-2, 0, 0, 0), kOverlayColour);
    mFrameLines[2] = new ColorLabel(mFrame, UIRect(0, 1, 1, 1), UIRect(0, 0, -2, 0), kOverlayColour);
    mFrameLines[3] = new ColorLabel(mFrame, UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 2), kOverlayColour);
    SDL_DisplayMode mode;
    int rate = 0;
    // The display mode is asked for only once SDL's video part is running; otherwise rate stays 0.
    // The easing share per frame shrinks as the rate grows: 120 Hz gives 0.1, 60 Hz gives 0.2 and
    // 30 Hz gives 0.4.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(0, &mode) == 0) rate = mode.refresh_rate;
    // Under Xvfb SDL may report 0 Hz: the easing is then the 60 Hz one.
    mCamera.mEasing = rate > 0 ? 0.2f * 60.0f / static_cast<float>(rate) : 0.2f;
    mCamera.mRefreshRate = rate;
    mAutoRotateSpeed = parseAutoRotate(gCommandLine.getString("auto_rotate"));
}

PanoView::~PanoView() {
    // A widget does not delete its children: the overlay's widgets are the view's, deepest first.
    delete mNumber;
    delete mBadge;
    for (ColorLabel* line : mFrameLines) delete line;
    delete mFrame;
    delete mOverlay;
}

const Uint8* PanoView::keyboardState() {
    return SDL_GetKeyboardState(nullptr);
}

// Tells onMove whether a make-point key frame of this window covers the time, which decides the
// centre the drag is measured from.
bool PanoView::makePointCovers(int64_t timeUs) const {
    return gKeyFrameManager.findKeyFrameAt(mWindow, timeUs, KEYFRAME_MAKE_POINT) != nullptr;
}

void PanoView::drawSelf(UIPrograme& ctx) {
    const int64_t now = currentPlayTime.load();
    const int mode = mHost ? mHost->editorMode() : 0;
    // Split-screen key frames are looked up for any window, as the layout concerns all views
    // together. Without one, or with a count of 1 or less, this view counts as single and gets no
    // selection frame.
    const KeyFrameBase* split = lastStartedBy(KEYFRAME_SPLIT_SCREEN, -1, now + kStartSlackUs);
    const bool single = !split || split->params[0] <= 1;
    const bool exporting = mHost && mHost->exportRunning();
    mOverlay->mVisible = mSelected && !exporting && mode != KEYFRAME_ONE_CUT && !single;
    if (mOverlay->mVisible && isVisibleInTree()) {
        mFrame->mVisible = mode != KEYFRAME_AI_TRACK;
        // The editing modes' panels that the badge keeps clear of belong to the editor states.
        const int inset = onCameraScreen() ? 18 : 12;
        mBadge->mPosX = inset;
        mBadge->mPosY = -inset;
        mBadge->updateLayout();
    }

    // The viewport is shared GL state. It is put back at the end of the method so that whatever is
    // drawn next does not inherit this view's rectangle.
    GLint saved[4];
    glGetIntegerv(GL_VIEWPORT, saved);
    const int x = static_cast<int>(std::lround(mRect.x0)), y = static_cast<int>(std::lround(mRect.y0));
    const int width = static_cast<int>(std::lround(mRect.x1 - mRect.x0));
    const int height = static_cast<int>(std::lround(mRect.y1 - mRect.y0));
    glViewport(x, y, width, height);

    // One switch for all four camera movements. Before the first such key frame the flags keep the
    // values they have.
    if (const KeyFrameBase* active = lastStartedBy(KEYFRAME_ACTIVE, -1, now + kStartSlackUs)) {
        const bool on = active->params[0] != 0;
        mCamera.mYawEnabled = mCamera.mPitchEnabled = mCamera.mRollEnabled = mCamera.mZoomEnabled = on;
    }
    mCamera.setViewport(width, height);
    // Added once per draw, so the speed is an amount per frame. Pressing or using the wheel sets
    // it to 0, which ends the turning for good.
    if (mAutoRotateSpeed != 0) mCamera.rotateBy(-mAutoRotateSpeed, 0, 0, 0);
    // Following the key frames only when the time moved lets a paused user look around freely.
    renderFrame(now != mLastDrawnTime, now, &mCamera, nullptr, ctx);
    mLastDrawnTime = now;
    // Has to follow renderFrame: the boxes are projected with the matrices the camera holds after
    // its update.
    feedDetectionBoxes(mode, now);
    // An easing or flung camera, or a turning one, moves on by itself.
    if (mAutoRotateSpeed != 0 || !mCamera.settled()) requestRedraw();

    glViewport(saved[0], saved[1], saved[2], saved[3]);
}

// Boxes are kept in a pool that grows on demand and does not shrink. All are hidden first and then
// those in use are shown again, so going from five detections to three leaves boxes 3 and 4
// hidden, as does an early return.
void PanoView::feedDetectionBoxes(int mode, int64_t timeUs) {
    for (auto& box : mDetectionBoxes) {
        box->mVisible = false;
        box->mFlat = mFlat;
    }
    gf::Detection::Detection* client = gDetection;
    if (mode != KEYFRAME_AI_TRACK || !client) return;
    if (gKeyFrameManager.findKeyFrameAt(0, timeUs, KEYFRAME_MAKE_POINT)) return;
    std::vector<gf::Detection::ObjectInfo> shown;
    bool target = false;
    // A tracked target replaces the whole list of detections, so one box is shown while there is a
    // target.
    if (const std::optional<gf::Detection::ObjectInfo> t = client->target()) {
        shown.push_back(*t);
        target = true;
    } else {
        shown = client->detections();
    }
    // The same projection, view and rotation order as drawSphere, without its model matrix;
    // mirroring is passed to the box separately.
    const Matrix4 mvp = product(product(mCamera.mProjection, mCamera.mView), mCamera.mRotation);
    const bool mirrored = mHost && mHost->mirrorImage();
    const bool playing = mHost && mHost->isPlaying();
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i == mDetectionBoxes.size()) mDetectionBoxes.push_back(std::make_unique<DetectionBox>(this));
        DetectionBox& box = *mDetectionBoxes[i];
        box.mBox = shown[i];
        box.mIsTarget = target;
        box.mMvp = mvp;
        box.mMirrored = mirrored;
        box.mPlaying = playing;
        box.mVisible = true;
    }
}

// Draws into the framebuffer and viewport bound by the caller. A non-null source is drawn instead
// of the host's live frame and makes the key frames apply at once. The camera is a parameter, so a
// caller may use one other than mCamera and leave the user's view alone.
void PanoView::renderFrame(bool followTargets, int64_t timeUs, PanoCamera* camera, const FboBuffer* source,
                           UIPrograme& ctx) {
    const int mode = mHost ? mHost->editorMode() : 0;
    const bool playing = mHost && mHost->isPlaying();
    if (followTargets && mode != KEYFRAME_JPG_VIEW) {
        const KeyFrameBase* view = findViewKeyFrame(timeUs);
        const KeyFrameBase* zoom = gKeyFrameManager.getViewAt(mWindow, timeUs, camera);
        const bool inRange = gKeyFrameManager.findKeyFrameAt(mWindow, timeUs, KEYFRAME_AI_TRACK) != nullptr;
        // True for the one call in which playback enters or leaves a tracking range; below it
        // makes the direction jump instead of easing across the border.
        const bool changed = inRange != mInAiTrackRange;
        mInAiTrackRange = inRange;
        const bool exporting = mHost && mHost->exportRunning();
        // Such frames must show exactly what the key frames say at this time, so nothing is eased.
        if (source || exporting || mode == KEYFRAME_ONE_CUT) {
            applyTargetKeyFrame(view, true, camera);
            applyZoomKeyFrame(zoom, true, camera);
        } else if (playing && steadyNowNs() - mLastInteraction <= 1000000000LL) {
            // The user's drag wins for a second.
        } else {
            const bool playerPlaying = mHost && mHost->playerExists() && playing;
            // The direction eases only while the player runs and the tracking range has not
            // changed. When paused, as after a seek, direction and zoom both jump to the key
            // frame.
            applyTargetKeyFrame(view, !(playerPlaying && !changed), camera);
            applyZoomKeyFrame(zoom, !playing, camera);
        }
    }
    camera->update();

    // The filter in force at the start of the media applies to all of it.
    gf::ColorAdjustmentsProgram& colour = ctx.mColorAdjustmentsProgram;
    FilterPresetTable preset;
    if (const KeyFrameBase* filter = lastStartedBy(KEYFRAME_FILTER, -1, 1000)) {
        if (mHost) preset = mHost->findFilterPreset(static_cast<int>(filter->params[0]));
        colour.setFilterIntensity(filter->params[1]);
    }
    // Called even without a filter key frame, because the program is shared through ctx and would
    // otherwise keep the table set before. It also has to come before mTextrueLUTID is read below.
    colour.setLut(preset.table, preset.size);
    const KeyFrameBase* grade = gKeyFrameManager.findKeyFrameAt(-1, 0, KEYFRAME_COLOR_CORRECTION);

    const bool lut = colour.mTextrueLUTID != 0;
    GLint previousFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    // With neither a filter nor a grade the sphere is drawn straight to the target and the
    // offscreen buffer is freed. Otherwise it goes into mColorFbo first, and whether that exists
    // decides about the colour pass at the end.
    if (!lut && !grade) {
        mColorFbo.reset();
    } else {
        if (!mColorFbo) mColorFbo = std::make_unique<FboBuffer>(GL_RGB);
        static constexpr float kFactor[gf::ColorAdjustmentsProgram::PARAMETER_COUNT] = {
            1, 1, 0.6f, 1, 1, 0.25f, 0.5f, 0.5f, 1, 0.5f, 1, 1};
        // Key-frame values are in hundredths and scaled per parameter: 50 in slot 2 gives 50 * 0.6
        // / 100 = 0.3. Without a grade every parameter is set to 0, so a filter on its own does
        // not pick up the grade of an earlier draw. Negative saturation uses its full range.
        for (int i = 0; i < gf::ColorAdjustmentsProgram::PARAMETER_COUNT; ++i) {
            const float p = grade ? grade->params[i] : 0.0f;
            float factor = kFactor[i];
            if (i == gf::ColorAdjustmentsProgram::SATURATION && p < 0) factor = 1;
            colour.setParameter(i, p * factor / 100.0f);
        }
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The buffer is just as large as the view, so drawing into it starts at 0, 0 instead of
        // the view's place in the window.
        previousFbo = mColorFbo->begin(viewport[2], viewport[3]);
        glViewport(0, 0, viewport[2], viewport[3]);
    }

    drawSphere(mWindow, mFlat, timeUs, camera, source, ctx);

    if (mColorFbo) {
        // The target and viewport saved above must be back before the colour pass draws, or it
        // would write into the texture it reads. The texel size is guarded against an empty
        // viewport, which would divide by zero.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        colour.setTexelSize(1.0f / static_cast<float>(std::max(viewport[2], 1)),
                            1.0f / static_cast<float>(std::max(viewport[3], 1)));
        colour.draw(mColorFbo->mTexture);
    }
}

// Picks one of three ways to draw: a plain picture on a quad, an unrolled panorama on a quad when
// flat is set, or the sphere seen through the camera. Nothing is drawn when there is no frame.
void PanoView::drawSphere(int window, bool flat, int64_t timeUs, PanoCamera* camera, const FboBuffer* source,
                          UIPrograme& ctx) {
    // Without an explicit source the views may sample the lens pictures straight (the stitch
    // folded into this pass); the stitched frame then still gives the size and time.
    const gf::FoldedLenses* folded = (!source && mHost) ? mHost->foldedLenses() : nullptr;
    const FboBuffer* frame =
        source ? source : (mHost ? (folded ? mHost->stitchedFrameAsIs() : mHost->stitchedFrame()) : nullptr);
    if (!frame) return;
    const bool mirror = mHost && mHost->mirrorImage();
    const float s = mirror ? -1.0f : 1.0f;
    const float a =
        frame->mHeight == 0 ? 1.0f : static_cast<float>(frame->mWidth) / static_cast<float>(frame->mHeight);
    // Accepts about 2:1 or 1:2. A 3840 x 1920 frame gives 2.0 and passes; 1920 x 1080 gives 1.78
    // and is drawn as a plain picture. A height of 0 counts as 1:1, so it is not a panorama
    // either.
    const bool panorama = std::fabs(a - 2.0f) < 0.1f || std::fabs(a - 0.5f) < 0.05f;
    if (!panorama || (mHost && mHost->noStitch())) {
        // The plane program samples the frame's own texture and cannot use the lens pictures, so
        // the properly stitched frame is requested here.
        if (folded) frame = mHost->stitchedFrame();
        const Matrix4 mvp = diagonal(s, 1);
        const Matrix4 identity;
        ctx.mPlaneProgram.draw(mvp.data(), identity.data(), frame->mTexture, 0, 0, ctx.mQuad);
        return;
    }

    // Nine 3 x 3 identity matrices. They stay like this when there is no helper, stabilisation is
    // off or the frame has no content time, and the pass then draws without stabilisation.
    float matrices[9 * 9] = {};
    for (int i = 0; i < 9; ++i) matrices[9 * i] = matrices[9 * i + 4] = matrices[9 * i + 8] = 1.0f;

    int stabMode = 3;
    float smoothing = 0;
    if (const KeyFrameBase* stab = lastStartedBy(KEYFRAME_STABILIZATION, window, timeUs + kStartSlackUs)) {
        stabMode = static_cast<int>(stab->params[0]);
        smoothing = stab->params[1];
    }
    const int mode = mHost ? mHost->editorMode() : 0;
    // Mode 3 is forced while tracking is edited and, on the sphere, inside a tracking range,
    // whatever the stabilisation key frame says.
    if (mode == KEYFRAME_AI_TRACK) stabMode = 3;
    if (!flat && gKeyFrameManager.findKeyFrameAt(window, timeUs, KEYFRAME_AI_TRACK)) stabMode = 3;

    SensorHelperHandle helper = mHost ? mHost->sensorHelper() : nullptr;
    if (helper && mHost->stabilizationEnabled() && frame->mContentTime != -1) {
        // The mode packs two decimal digits: 13 is passed as 3 and 1, a plain 3 as 3 and 0. C++
        // keeps the sign in a remainder, so -1 would give -1; max turns that into 0.
        sensorHelperSetStabMode(helper, std::max(stabMode % 10, 0), smoothing,
                                std::max((stabMode / 10) % 10, 0));
        // The window's smoothing state is handed over for live drawing only, so rendering a given
        // source in between cannot disturb it.
        float* state = source ? nullptr : mHost->smoothingQuaternion(window);
        sensorHelperGetSmoothedStabMatrices(helper, frame->mContentTime, matrices, 9, state);
    }
    const GLuint rowMap = mHost ? mHost->rowMapTexture() : 0;

    // Every stitched frame (the export view's, a thumbnail's, a photo's) holds the zenith at
    // v = 1, where the program reads the latitude from the south pole: the quad's v grows
    // upwards and the sphere's v is 1 at its north pole, so both show it upright as they are and
    // the stabilisation matrices turn directions with y up.
    gf::StabilizationProgram& pass = ctx.mStabilizationProgram;
    const auto drawPass = [&](const float* mvp, const gf::DrawableBase& drawable) {
        if (folded)
            pass.drawFolded(mvp, matrices, 9, *folded, rowMap, drawable);
        else
            pass.draw(mvp, matrices, 9, frame->mTexture, rowMap, drawable);
    };
    if (flat) {
        const Matrix4 mvp = diagonal(s, 1);
        if (folded)
            pass.drawFoldedFlat(s, matrices, 9, *folded, rowMap, ctx.mQuad);
        else
            drawPass(mvp.data(), ctx.mQuad);
        return;
    }

    Matrix4 model = diagonal(s, 1);
    const float* orientation = mHost ? mHost->viewOrientation() : nullptr;
    if (!source && orientation) {
        float rotation[9];
        stabQuaternionToMatrix(orientation, 3, rotation);
        // Copies a row-major 3 x 3 into a column-major 4 x 4: row 0, column 1 moves from index 1
        // to index 4. This replaces the whole upper 3 x 3 of the model set above.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) model[size_t(4 * c + r)] = rotation[3 * r + c];
        }
    }
    const Matrix4 viewRotation = product(camera->mView, camera->mRotation);
    const Matrix4 mvp =
        product(product(product(camera->mProjection, camera->mView), model), camera->mRotation);
    drawPass(mvp.data(), ctx.mSphere);

    DrawableHud* line = mHost ? mHost->trajectory() : nullptr;
    // The trajectory line is an editing aid: it shows on the selected live view, paused, in
    // make-point mode, when this window has such key frames.
    if (!line || mHost->isPlaying() || mode != KEYFRAME_MAKE_POINT || source || !mSelected ||
        !gKeyFrameManager.hasKeyFrame(window, KEYFRAME_MAKE_POINT)) {
        return;
    }
    const int64_t nowNs = steadyNowNs();
    // The line is recomputed during a drag or zoom and for 200 ms after it. From then on
    // mLastUpdate stands still and the age in milliseconds grows, which drives the fade.
    if (nowNs - mLastInteraction < 200000000LL) line->update(window, timeUs, camera);
    const float age = static_cast<float>(nowNs - line->mLastUpdate) / 1e6f;
    if (age > 700) return;
    requestRedraw();  // the line fades out over the next frames
    glEnable(GL_CULL_FACE);
    enableAlphaBlending();
    const Matrix4 lineMvp = product(camera->mProjection, viewRotation);
    // Opacity is full up to 200 ms, 0.5 at 450 ms and 0 at 700 ms, where the return above takes
    // over.
    line->draw(viewRotation.data(), lineMvp.data(), camera->mFov,
               1.0f - std::clamp((age - 200.0f) / 500.0f, 0.0f, 1.0f));
    glDisable(GL_CULL_FACE);
    checkGlError("TrajectoryLine::draw");
}

// Sets the direction the camera eases towards, and with immediate also the current one, so no
// easing is left. A null key frame changes nothing. NaN values are refused before the first write,
// since they would stay in the camera's angles. Any running fling is stopped, or it would pull
// against the key frame.
void applyTargetKeyFrame(const KeyFrameBase* view, bool immediate, PanoCamera* camera) {
    if (!view) return;
    const float* p = view->params;
    if (std::isnan(p[PARAM_RX]) || std::isnan(p[PARAM_RY]) || std::isnan(p[PARAM_RZ]) ||
        std::isnan(p[PARAM_SCALE])) {
        logError("mTargetKeyFrame is nan");
        return;
    }
    camera->mTargetYaw = p[PARAM_RX];
    camera->mFlingX = 0;
    camera->mTargetPitch = p[PARAM_RY];
    camera->mFlingY = 0;
    camera->mTargetRoll = p[PARAM_RZ];
    if (immediate) {
        camera->mYaw = p[PARAM_RX];
        camera->mPitch = p[PARAM_RY];
        camera->mRoll = p[PARAM_RZ];
    }
}

// A scale of -1 means the key frame gives field of view and distance directly, and the camera's
// zoom is set to -1 to record that. A scale from 0 upwards is a zoom value, applied at once or
// eased to. Other negative values and NaN match no branch and leave the camera as it is.
void applyZoomKeyFrame(const KeyFrameBase* zoom, bool immediate, PanoCamera* camera) {
    if (!zoom) return;
    const float scale = zoom->params[PARAM_SCALE];
    if (scale == -1.0f) {
        camera->mFov = zoom->params[PARAM_FOV];
        camera->mDistance = zoom->params[PARAM_DISTANCE];
        camera->mZoom = camera->mTargetZoom = -1;
    } else if (scale >= 0 && immediate) {
        camera->mZoom = scale;
        camera->applyZoom();
        // Taken after applyZoom so that target and current zoom end up equal and no easing
        // follows.
        camera->mTargetZoom = camera->mZoom;
    } else if (scale >= 0) {
        camera->mTargetZoom = std::clamp(scale, camera->mZoomMin, camera->mZoomMax);
        // A zoom of -1 is a marker and not a position, so easing from it would make no sense; the
        // camera starts at the target instead.
        if (camera->mZoom == -1.0f) camera->mZoom = camera->mTargetZoom;
    }
}

// Brings the view's own camera to the key frames at once, without drawing and without the
// one-second grace after a drag that renderFrame gives.
void PanoView::applyViewKeyFrames(int64_t timeUs) {
    // Without view key frames of this window the view is the user's: it stays where it was
    // turned and zoomed.
    if (!gKeyFrameManager.hasKeyFrame(mWindow, KEYFRAME_MAKE_POINT) &&
        !gKeyFrameManager.hasKeyFrame(mWindow, KEYFRAME_AI_TRACK)) {
        return;
    }
    applyTargetKeyFrame(findViewKeyFrame(timeUs), true, &mCamera);
    applyZoomKeyFrame(gKeyFrameManager.getViewAt(mWindow, timeUs, &mCamera), true, &mCamera);
}

// Finds the key frame that sets the direction, which may be null. The result belongs to the
// key-frame manager or is mDefaultView, so callers must not delete it. With a stabilisation axis
// other than 3 and no key frame, the default of yaw 180 and no pitch or roll is returned. Inside a
// tracking range the axis stays 3, so that default is not used there.
KeyFrameBase* PanoView::findViewKeyFrame(int64_t timeUs) {
    const bool aiTrack = gKeyFrameManager.findKeyFrameAt(mWindow, timeUs, KEYFRAME_AI_TRACK) != nullptr;
    int axis = 3;
    if (!aiTrack) {
        if (const KeyFrameBase* stab =
                lastStartedBy(KEYFRAME_STABILIZATION, mWindow, timeUs + kStartSlackUs)) {
            axis = static_cast<int>(stab->params[0]);
        }
    }
    KeyFrameBase* result = gKeyFrameManager.getTrackViewAt(mWindow, timeUs, axis != 3);
    if (!result && axis != 3) {
        mDefaultView.params[PARAM_RX] = 180;
        mDefaultView.params[PARAM_RY] = 0;
        mDefaultView.params[PARAM_RZ] = 0;
        return &mDefaultView;
    }
    return result;
}

// In player mode a view cannot be selected, so the flag is cleared whatever was asked.
void PanoView::setSelected(bool selected) {
    if (mHost && mHost->playerMode()) {
        mSelected = false;
        return;
    }
    mSelected = selected;
}

bool PanoView::onDown(float, float) {
    mAutoRotateSpeed = 0;
    if (mCamera.mYawEnabled || mCamera.mPitchEnabled) {
        // Tells the camera that a finger or button is down and stops a running fling, so the
        // picture stays under the pointer until onUp.
        mCamera.mHolding = true;
        mCamera.mFlingX = mCamera.mFlingY = 0;
    }
    return true;
}

bool PanoView::onUp() {
    if (mCamera.mYawEnabled || mCamera.mPitchEnabled) mCamera.mHolding = false;
    return true;
}

bool PanoView::onCancel() {
    return onUp();
}

// Turns the camera by twice the drag distance. The last two arguments are the centre: 180 and 0
// under a make-point key frame or when no view key frame is found, otherwise that key frame's yaw
// and pitch. The time stamp comes first because renderFrame uses it to let the drag win.
bool PanoView::onMove(float dx, float dy) {
    mLastInteraction = steadyNowNs();
    const int64_t now = currentPlayTime.load();
    if (makePointCovers(now)) {
        mCamera.rotateBy(2 * dx, 2 * dy, 180, 0);
    } else {
        const KeyFrameBase* view = findViewKeyFrame(now);
        mCamera.rotateBy(2 * dx, 2 * dy, view ? view->params[PARAM_RX] : 180,
                         view ? view->params[PARAM_RY] : 0);
    }
    pushUserEvent(ON_VIEW_ROTATED, 0, nullptr);
    return true;
}

// Only yaw is flung; vertical speed is dropped. The sign flips with mirroring, and with yaw
// disabled the fling is cleared.
bool PanoView::onFling(float vx, float) {
    const float v = mCamera.mMirror ? vx : -vx;
    mCamera.mFlingX = mCamera.mYawEnabled ? v : 0.0f;
    return true;
}

bool PanoView::onScale(float d, float) {
    mLastInteraction = steadyNowNs();
    if (mCamera.mZoomEnabled) {
        // The camera was set by field of view and distance, so there is no zoom value to change.
        // This first step just enters zooming at 100 and ignores d. Later steps subtract in
        // proportion to the width: d = 50 on a 1000-wide viewport lowers the zoom by 10, within
        // the limits.
        if (mCamera.mZoom == -1.0f) {
            mCamera.mZoom = mCamera.mTargetZoom = 100;
        } else {
            mCamera.mZoom = std::clamp(mCamera.mZoom - d * 200.0f / mCamera.mViewportWidth, mCamera.mZoomMin,
                                       mCamera.mZoomMax);
        }
        std::tie(mCamera.mFov, mCamera.mDistance) = mCamera.zoomToFovDistance(mCamera.mZoom);
        // Keeps the target equal to the new zoom, or easing would pull the picture back to the old
        // one.
        mCamera.mTargetZoom = mCamera.mZoom;
    }
    pushUserEvent(ON_VIEW_ZOOMED, 0, nullptr);
    return true;
}

bool PanoView::onWheel(float delta) {
    const Uint8* keys = keyboardState();
    // These combinations belong to the editor modes.
    for (SDL_Scancode key :
         {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_X, SDL_SCANCODE_Y, SDL_SCANCODE_Z}) {
        // Returning false reports the wheel as not handled, leaving it to others; the view has not
        // been changed at this point.
        if (keys && keys[key]) return false;
    }
    mAutoRotateSpeed = 0;
    const bool shift = keys && (keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT]);
    if (shift) {
        onScale(0, delta / 5.0f);
    } else {
        // A wheel step acts like a small pinch, 20 units per notch. The gesture is ended right
        // away because no release follows a wheel step.
        onScale(delta * 20.0f, 0);
        onGestureEnd();
    }
    return true;
}

// The first click on a view that is not current selects it; a click on the current one starts or
// stops playback. In player mode and while cutting, the click is reported as not handled.
bool PanoView::onClick(float) {
    if (!mHost) return true;
    if (mHost->playerMode() || mHost->editorMode() == KEYFRAME_ONE_CUT) return false;
    if (mHost->isCurrentPanoView(this)) {
        mHost->togglePlay();
    } else {
        mHost->selectPanoWindow(mWindow);
    }
    return true;
}

bool PanoView::onRightClick(float, float) {
    // Selects the window without touching playback, even when the view is already the current one.
    if (mHost) mHost->selectPanoWindow(mWindow);
    return true;
}

}  // namespace Editor
