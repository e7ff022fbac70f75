/*
 * Turns decoded frame sets into a panorama texture and arranges the viewports that show it. A set
 * enters through drawLensCorrectionFrame, which either fills mStitchedFrame at once or records in
 * mFolded what the views need to sample the lenses themselves. In the second case
 * mStitchedFrameStale marks the texture as outdated, and stitchedFrame() brings it up to date on
 * demand through stitchHeldLenses. mFolded borrows meshes and textures from the renderers, the
 * seam depth and the logo, so code that drops those must stitch or clear mFolded first. Layout and
 * view key frames follow currentPlayTime from arrangeWindows.
 */
#include "views/ExportView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "assets/FilterPresets.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/StageCounters.h"
#include "base/UserEvent.h"
#include "editor/EditorStateBase.h"
#include "export/WatermarkLogo.h"
#include "gl/ProgramBase.h"
#include "render/InterfacePrograms.h"
#include "render/OpticalFlowDepth.h"
#include "render/PanoRenderer.h"
#include "render/UIPrograme.h"
#include "stitch/MapPanoApi.h"
#include "stitch/ParamSource.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "views/Detection.h"
#include "views/DrawableHud.h"
#include "views/HudView.h"
#include "views/PanoramaWatermark.h"

Editor::ExportView* gExportView = nullptr;

namespace Editor {

// The leading :: reaches the global lookup; without it the name would resolve to this member. An
// unknown id comes back as null there and as an empty table here.
FilterPresetTable ExportView::findFilterPreset(int id) const {
    const FilterPreset* preset = ::findFilterPreset(id);
    if (!preset) return {};
    return {preset->lutData, preset->lutSize};
}

namespace {

// Key frames that start this little after the playhead already count.
constexpr int64_t kStartSlackUs = 1000;

// The last key frame of a kind with t0 <= time in the sorted list.
const KeyFrameBase* lastStartedBy(int type, int64_t time) {
    const KeyFrameBase* found = nullptr;
    for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type != type) continue;
        // Stopping early relies on the list being sorted by t0; in an unsorted list a later entry
        // that has already started would be missed.
        if (k.t0 > time) break;
        found = &k;
    }
    return found;
}

bool startsWith(const std::string& text, const char* prefix) {
    // rfind limited to position 0 compares at the start of the text only, so a long path is not
    // searched through.
    return text.rfind(prefix, 0) == 0;
}

// A photo or video that is not a 2:1 (or 1:2) picture: shown flat, never stitched.
bool isFlatMedia(const StitchVideo::StitchInfo& media) {
    // By example, 1920x1080 is flat, while 3840x1920 (3840 = 2 * 1920) and 1920x3840 (1920 = 3840
    // / 2) are not. The division is an integer one, so an odd height rounds down.
    return (media.isJpg() || media.isVideo()) && media.width != 2 * media.height &&
           media.width != media.height / 2;
}

Matrix4 diagonal(float x, float y) {
    // Starts from the identity matrix, so z and w pass through. diagonal(1, -1) negates y alone.
    Matrix4 m;
    m[0] = x;
    m[5] = y;
    return m;
}

void pushViewChanged() {
    UIBase::pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
}

}  // namespace

ExportView::ExportView(UIBase* parent, const StitchVideo::StitchInfo& media) : UIBase(parent), mMedia(media) {
    // The left and right edges of a panorama are the same meridian, so sampling wraps around
    // horizontally. Top and bottom are the poles, where wrapping would bleed one into the other.
    mStitchedFrame.mWrapS = GL_REPEAT;
    mStitchedFrame.mWrapT = GL_CLAMP_TO_EDGE;
    checkGlError("FboBuffer glGenFramebuffers");

    mViewsContainer = new UIBase(this);
    mWatermarkLogo = new WatermarkLogo(this);  // watermark logo: over the views, under the HUD
    // The HUD gets the address of mSensorHelper, since the helper is still null here and
    // useGyroscope creates or releases it later.
    mHudView = new HudView(this, &mSensorHelper, this);

    mSmoothingQuaternions.assign(kViewCount, {0, 0, 0, 0});
    // The views are created after the logo and the HUD but hang from mViewsContainer, so they keep
    // the container's place beneath both.
    for (int i = 0; i < kViewCount; ++i)
        mPanoViews.push_back(std::make_unique<PanoView>(mViewsContainer, i, this));
    // mSplit starts at -1, so this first call finds a changed split and lays the windows out even
    // when no split key frame exists. It reads mPanoViews[0], hence its place after the loop.
    arrangeWindows();

    if (isFlatMedia(mMedia)) {
        // A media with no known height gets 2:1 rather than a division by zero; 1920x1080 gives
        // about 1.78.
        mCustomAspect = mMedia.height == 0 ? 2.0f : float(mMedia.width) / float(mMedia.height);
        mHudView->mVisible = false;
        mPanoViews[0]->mFlat = true;
        updateLayout();
    }
    // The flat view uses mCustomAspect, which stays 2:1 here unless the flat-media branch above
    // has set it.
    if (gCommandLine.has("preview_pano")) {
        mHudView->mVisible = false;
        mPanoViews[0]->mFlat = true;
        updateLayout();
    }
    if (gCommandLine.has("no_stitch")) mNoStitch = true;
    // Without a stored preference the picture is not mirrored but distortion correction is on.
    // Both setters write to the cameras, so the views must exist by now.
    if (getMediaPrefInt("mirrorImage", 0) == 1) setMirrorImage(true);
    if (getMediaPrefInt("distortionCorrection", 1) == 1) setDistortionCorrection(true);
    useGyroscope(3, 0.0f, true, false);

    loadWatermark(mLogoTexture);
    mRowMap = createTextureObject(GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!gPlayerMode) mTrajectory = std::make_unique<DrawableHud>();
}

ExportView::~ExportView() {
    releaseTexture(mRowMap);
    releaseTexture(mLogoTexture);
    releaseSensorHelper(&mSensorHelper);
    mTrajectory.reset();
    mLogoMesh.reset();
    for (OpticalFlowDepth*& depth : mSeamDepth) resetOpticalFlowDepth(&depth, nullptr);
    // mFolded holds plain pointers to meshes owned by mRenderers and mLogoFolded, so it goes
    // before them.
    mFolded.reset();
    releaseTexture(mLogoMap);
    mLogoFolded.reset();
    for (auto& renderer : mRenderers) renderer.reset();
    for (auto& program : mFlatPrograms) program.reset();
    // Widgets do not delete their children: the views first, then what holds them.
    mPanoViews.clear();
    delete mViewsContainer;
    delete mWatermarkLogo;  // watermark logo
    delete mHudView;
}

int ExportView::editorMode() const {
    return gEditorState ? int(gEditorState->mType) : 0;
}

bool ExportView::playerMode() const {
    return gPlayerMode;
}

const float* ExportView::viewOrientation() const {
    // Any other length than four, the empty vector included, means no orientation. The pointer
    // looks into the member and is good until the next setViewOrientation.
    return mViewOrientation.size() == 4 ? mViewOrientation.data() : nullptr;
}

float* ExportView::smoothingQuaternion(int window) {
    if (window < 0 || window >= int(mSmoothingQuaternions.size())) return nullptr;
    // Hands out the stored quaternion itself, so a caller can keep its smoothing state there from
    // frame to frame. The vector is sized once in the constructor, which keeps these pointers
    // valid.
    return mSmoothingQuaternions[size_t(window)].data();
}

bool ExportView::isCurrentPanoView(const PanoView* view) const {
    // The first selected window decides, even if a later one is selected too; with none selected
    // window 0 counts as current. currentPanoView follows the same rule and the two must stay in
    // step.
    for (const auto& v : mPanoViews)
        if (v->mSelected) return v.get() == view;
    return !mPanoViews.empty() && mPanoViews[0].get() == view;
}

PanoView* ExportView::currentPanoView() {
    for (const auto& v : mPanoViews)
        if (v->mSelected) return v.get();
    return mPanoViews.empty() ? nullptr : mPanoViews[0].get();
}

// A set takes one of three ways: a finished panorama is copied as a plane, two lenses are folded
// (planes copied, stitch put off), or the lenses are stitched right away. A null frame is ignored;
// for the rest the fence handling at both ends runs whichever way is taken.
void ExportView::drawLensCorrectionFrame(StitchVideo::DecodeToStitch* frame, UIPrograme& context) {
    if (!frame) return;
    StageCounters::Lap counted;
    // Whatever is drawn, the decoder's fence is consumed and a fence is given back: a refused
    // set would otherwise leak its fence and let the decoder overwrite it blindly.
    if (frame->uploadDoneSync) {
        // This makes the GPU wait, not the calling thread. The sync object may be deleted straight
        // after, because GL keeps it alive until the queued wait is over.
        glWaitSync(frame->uploadDoneSync, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(frame->uploadDoneSync);
        frame->uploadDoneSync = nullptr;
    }
    const int yuvType = frame->yuvType;
    if (yuvType < 0 || yuvType > 2) {
        logError("ExportView::drawLensCorrectionFrame decodeToStitch->yuvType[%d] > 2", yuvType);
    } else {
        mStitchedFrame.mContentTime = frame->pts.load(std::memory_order_acquire) * 1000;
        const std::vector<StitchVideo::TexMatrix>* matrices = &frame->texMatrices;
        GLint previous = 0;
        if (frame->isPano) {
            // With mFolded null the views go back to drawing the stitched frame, which this branch
            // is about to fill.
            mFolded.reset();
            mStitchedFrameStale = false;
            previous = mStitchedFrame.begin(frame->width, frame->height);
            glViewport(0, 0, mStitchedFrame.mWidth, mStitchedFrame.mHeight);
            auto& program = mFlatPrograms[yuvType];
            if (!program) program = std::make_unique<gf::PlaneProgram>(false, yuvType);
            // The picture upright, its top at the stitched frame's top (v = 1), as the lens
            // meshes write a stitched panorama.
            const Matrix4 identity;
            // s' = s, t' = 1 - t when the set has no matrix of its own.
            Matrix4 texMatrix = diagonal(1, -1);
            texMatrix[13] = 1;
            const float* m = texMatrix.data();
            if (!frame->texMatrices.empty()) m = frame->texMatrices[0].data();
            // The plane must replace what the frame held before; blending left on would mix the
            // old picture in.
            glDisable(GL_BLEND);
            program->mYuvColour = frame->yuvColour;
            program->draw(identity.data(), m, frame->textures[0], frame->textures[1], frame->textures[2],
                          context.mQuad);
        } else {
            // The longer side always becomes the width, so a 1920x3840 set gives a 3840x1920
            // frame. The folded way sizes the frame here too, and stitchHeldLenses later relies on
            // that size.
            previous = mStitchedFrame.begin(std::max(frame->width, frame->height),
                                            std::min(frame->width, frame->height));
            // The set's matrices draw each lens upright as a plane (t' counts from the picture's
            // bottom row); the lens meshes count v from the picture's top row. The meshes (and
            // the seam depth, which draws them) get the matrices with v turned over.
            std::vector<StitchVideo::TexMatrix> meshMatrices = frame->texMatrices;
            for (StitchVideo::TexMatrix& m : meshMatrices) {
                for (int r = 0; r < 4; ++r) {
                    // Substitutes 1 - t for t: the t column (4 to 7) is added to the offset column
                    // (12 to 15), then negated. From the identity, m[13] becomes 1 and m[5]
                    // becomes -1, so t = 0.25 reads 0.75. The addition must come first, as it
                    // needs the column with its old sign.
                    m[size_t(12 + r)] += m[size_t(4 + r)];
                    m[size_t(4 + r)] = -m[size_t(4 + r)];
                }
            }
            // With stitching off the lenses are drawn as planes, so the set's untouched matrices
            // stay in use.
            if (!mNoStitch) matrices = &meshMatrices;
            GLuint depthTexture = 0;
            if (mDepthMode != 0 && !frame->skipDepth) {
                // One depth object per plane layout, built on first need and kept for later sets.
                // Automatic mode on anything but a JPG takes the 320 size and an interval of 30;
                // other cases take 2048 and the mode itself.
                OpticalFlowDepth*& depth = mSeamDepth[yuvType];
                if (!depth) {
                    OpticalFlowDepth* made = mDepthMode == -1 && !mMedia.isJpg()
                                                 ? new OpticalFlowDepth(320, yuvType, 30)
                                                 : new OpticalFlowDepth(2048, yuvType, mDepthMode);
                    resetOpticalFlowDepth(&depth, made);
                }
                depthTexture = depth->depthForFrame(frame, &meshMatrices, !mPlaying);
                // When the stages are measured one by one, waiting for the GPU makes the lap cover
                // its work and not just the issuing of commands.
                if (StageCounters::serialised()) glFinish();
                counted.lap(StageCounters::kDepth);
            }
            glViewport(0, 0, mStitchedFrame.mWidth, mStitchedFrame.mHeight);
            auto& renderer = mRenderers[yuvType];
            if (!renderer) renderer = std::make_unique<PanoRenderer>(yuvType, false, false);
            // Folded: the views sample this set's lenses themselves, through a copy of its
            // planes that outlives the set's return to the decoder.
            if (mFoldViews && !mNoStitch && renderer->prepareLensMaps() &&
                mHeldLenses[1 - mHeldIndex].copyPlanesFrom(*frame)) {
                // The copy went into the slot the views are not reading, and the index flips only
                // now that it succeeded. If the copy fails, the index stays and the set is
                // stitched directly instead.
                mHeldIndex = 1 - mHeldIndex;
                const StitchVideo::DecodeToStitch& held = mHeldLenses[mHeldIndex];
                if (!mFolded) mFolded = std::make_unique<gf::FoldedLenses>();
                gf::FoldedLenses& f = *mFolded;
                f.yuvType = held.yuvType;
                f.yuvColour = held.yuvColour;
                // These names belong to the held copy, not to the decoder's set, so they stay
                // usable once the set has gone back.
                for (size_t i = 0; i < 3; ++i) f.planes[i] = held.textures[i];
                // Kept beyond this call because a later stitchHeldLenses needs the same
                // turned-over matrices.
                mHeldMeshMatrices = meshMatrices;
                for (size_t lens = 0; lens < 2; ++lens) {
                    f.lensMaps[lens] = renderer->mLensMaps[lens];
                    f.meshes[lens] = renderer->mFoldedMeshes[lens].get();
                    // A set with fewer than two matrices falls back to the renderer's own for the
                    // missing lens.
                    f.lensMatrices[lens] = lens < meshMatrices.size() ? meshMatrices[lens]
                                                                      : renderer->mDefaultMatrices[lens];
                }
                f.depth = depthTexture;
                f.logo = 0;
                // Has to be set before drawCameraLogo is called below: its early return tests this
                // flag, and without it the logo would be stamped on the previous picture.
                mStitchedFrameStale = true;
                if (logoShown()) {
                    drawCameraLogo(context);  // the stale frame is not drawn into: makes the mesh
                    f.logo = mLogoTexture;
                    f.logoMap = mLogoMap;
                    f.logoMesh = mLogoFolded.get();
                    f.logoFirstRow = mLogoMesh ? firstDrawnRow(*mLogoMesh) : 90;
                    const Matrix4 flip = diagonal(1, -1);
                    std::copy(flip.data(), flip.data() + 16, f.logoMatrix.begin());
                }
                // stitchedFrame() takes no drawing context, so the one used here is remembered for
                // a stitch on demand. It must outlive the folded set.
                mFoldContext = &context;
            } else {
                mFolded.reset();
                mStitchedFrameStale = false;
                renderer->draw(mNoStitch ? 0x22 : 0x11, frame, depthTexture, matrices);
                drawCameraLogo(context);
            }
        }
        checkGlError("drawLensCorrectionFrame");
        // The caller's framebuffer is bound again before tracking, which reads the stitched frame
        // as a texture.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        trackStitchedFrame(context);
    }
    // Every form fences: the decoder's context must not overwrite what this context still reads.
    if (frame->renderDoneSync) glDeleteSync(frame->renderDoneSync);
    // Placed after the drawing and the tracking step, so the fence covers their reads of the set's
    // textures as well.
    frame->renderDoneSync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // A fence still sitting in this context's command queue may never signal for another context
    // waiting on it; the flush sends it on its way.
    glFlush();
    if (StageCounters::serialised()) glFinish();
    counted.lap(StageCounters::kStitch);
}

// Leaves early in the cheap cases, so that a folded set is not stitched for nothing. A sample is
// stored only if the client made a step, had a target before it, and a key frame is being edited.
void ExportView::trackStitchedFrame(UIPrograme& context) {
    gf::Detection::Detection* client = gDetection;
    // An export's frames are not the user's: no detection or tracking while one runs.
    Editor::PlayStateHost* player = Editor::installedPlayStateHost();
    if (!client || editorMode() != KEYFRAME_AI_TRACK || (player && player->hasExportingPanel())) return;
    const bool hadTarget = client->hasTarget();
    if (mPlaying && !hadTarget) return;
    // The box is saved before the step because the step can lose the target; the sample then uses
    // this last known box, so the track has no gap at that frame.
    const gf::Detection::ObjectInfo before = client->mTarget;
    // A folded set is stitched here only when the client needs the whole panorama.
    const GLuint stitched = stitchedFrame()->mTexture;
    const bool stepped = client->drawFboBegin([&context, stitched] {
        gf::Detection::drawStitchedTopFirst(context.mPlaneProgram, context.mQuad, stitched);
    });
    if (!stepped || !hadTarget || !gKeyFrameManager.mEditingKeyFrame) return;
    const PanoView* view = currentPanoView();
    const gf::Detection::ObjectInfo box = client->hasTarget() ? client->mTarget : before;
    gKeyFrameManager.mPendingTrackSamples.push_back(
        gf::Detection::trackSample(box, view ? view->mWindow : 0, currentPlayTime.load()));
}

bool ExportView::logoShown() const {
    const KeyFrameBase* logo = lastStartedBy(KEYFRAME_LOGO, currentPlayTime.load() + kStartSlackUs);
    // The logo shows by default: with no logo key frame started, or when the latest one has a
    // nonzero first parameter. Thanks to the slack, a key frame at 2000000 already counts when the
    // playhead is at 1999000.
    return !(logo && logo->params[0] == 0) && mLogoTexture != 0;
}

// The first call builds the mesh, and from it the lens map and the folded mesh that the folded way
// needs. This happens before the stale check, so a folded set gets them without anything being
// drawn.
void ExportView::drawCameraLogo(UIPrograme& context) {
    if (!logoShown()) return;
    if (!mLogoMesh) {
        mLogoMesh = std::make_unique<gf::DrawableBase>();
        void* handle = createMapPano(kMapPanoWatermark, 0, getWatermarkMeshParam(), false);
        std::vector<int32_t> indices;
        refreshMeshCopyToOpenGL(handle, 0, &mLogoMesh->mPositions, &mLogoMesh->mTexcoords, &indices);
        relesaeMapPano(handle);
        mLogoMesh->mIndices.assign(indices.begin(), indices.end());
        mLogoMesh->initVAO(3, 3);
        releaseTexture(mLogoMap);
        mLogoMap = createTextureObject(GL_NEAREST);
        if (!uploadLensMapTexture(*mLogoMesh, mLogoMap)) releaseTexture(mLogoMap);
        mLogoFolded = std::make_unique<gf::FoldedMesh>(*mLogoMesh);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (mFolded && mStitchedFrameStale) return;
    // The logo mesh is a lens-grid mesh like the lenses' (its rows from the zenith).
    const Matrix4 mvp = stitchedFrameMvp();
    const Matrix4 flip = diagonal(1, -1);
    context.mMakePanoProgram.draw(mvp.data(), flip.data(), mLogoTexture, 0, 0, 0, *mLogoMesh);
}

// Makes up for the stitch that the folded way put off. It can be called in the middle of another
// pass, so framebuffer and viewport are put back at the end.
void ExportView::stitchHeldLenses() {
    // Cleared first, since drawCameraLogo skips its drawing while the flag is set. It also stays
    // cleared when the checks below give up, so the attempt is not repeated on every query.
    mStitchedFrameStale = false;
    const StitchVideo::DecodeToStitch& held = mHeldLenses[mHeldIndex];
    auto& renderer = mRenderers[std::clamp(held.yuvType, 0, kYuvSlots - 1)];
    if (!mFolded || !renderer || !mFoldContext) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLint previous = mStitchedFrame.begin(mStitchedFrame.mWidth, mStitchedFrame.mHeight);
    glViewport(0, 0, mStitchedFrame.mWidth, mStitchedFrame.mHeight);
    renderer->draw(0x11, &held, mFolded->depth, &mHeldMeshMatrices);
    if (mFolded->logo != 0) drawCameraLogo(*mFoldContext);
    checkGlError("ExportView stitch of the held lenses");
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

const FboBuffer* ExportView::stitchedFrame() const {
    // A getter that may issue GL commands: the first query after a folded set stitches, later ones
    // find the flag cleared. mFolded stays, so the views go on sampling the lenses.
    if (mStitchedFrameStale) const_cast<ExportView*>(this)->stitchHeldLenses();
    return &mStitchedFrame;
}

const gf::FoldedLenses* ExportView::foldedLenses() const {
    return mFolded.get();
}

void ExportView::drawSelf(UIPrograme&) {
    arrangeWindows();
    showWatermarkLogoIfExported();  // watermark logo
}

const std::vector<algo::SensorMarker>& ExportView::sensorMarkers() {
    sensorHelperGetMarkers(mSensorHelper, &mMarkers);
    return mMarkers;
}

// Does two separate jobs: windows are placed again only when the split value changes, and cameras
// follow their key frames only when the play time changes. A split of -2 stands for tracking,
// which shows the selected window alone; 0 means no split.
void ExportView::arrangeWindows() {
    int split = 0;
    if (!gPlayerMode && !mPanoViews[0]->mFlat) {
        if (editorMode() == KEYFRAME_AI_TRACK) {
            split = -2;
        } else if (const KeyFrameBase* k =
                       lastStartedBy(KEYFRAME_SPLIT_SCREEN, currentPlayTime.load() + kStartSlackUs)) {
            split = static_cast<int>(k->params[0]);
        }
    }
    if (split != mSplit) {
        mSplit = split;
        if (split == -2) {
            for (auto& v : mPanoViews) {
                v->mVisible = v->mSelected;
                if (v->mSelected) v->setRectScaled(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
            }
        } else {
            // rect holds x0, x1, y0, y1 as fractions of the container, y counted from the bottom:
            // {0, 1, 0.5, 1} is the upper half.
            struct Place {
                int view;
                UIRect rect;
            };
            std::vector<Place> places;
            const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
            switch (split) {
                case 2:
                    places = {{0, {0, 1, 0.5f, 1}}, {1, {0, 1, 0, 0.5f}}};
                    break;
                case 3:
                    places = {
                        {0, {0, 1, twoThirds, 1}}, {1, {0, 1, third, twoThirds}}, {2, {0, 1, 0, third}}};
                    break;
                case 4:
                    places = {{0, {0, 0.5f, 0.5f, 1}},
                              {1, {0.5f, 1, 0.5f, 1}},
                              {2, {0, 0.5f, 0, 0.5f}},
                              {3, {0.5f, 1, 0, 0.5f}}};
                    break;
                case 5:
                    places = {{0, {0, 0.5f, 0, 1}}, {1, {0.5f, 1, 0, 1}}};
                    break;
                case 6:
                    places = {
                        {0, {0, third, 0, 1}}, {1, {third, twoThirds, 0, 1}}, {2, {twoThirds, 1, 0, 1}}};
                    break;
                case 7:
                    places = {{0, {0, 1, 0, 1}}, {1, {0.75f, 1, 0.75f, 1}}};
                    break;
                default:
                    // Split 0 and any value not listed end up here, with window 0 filling the
                    // area.
                    places = {{0, {0, 1, 0, 1}}};
                    break;
            }
            for (auto& v : mPanoViews) v->mVisible = false;
            for (const Place& p : places) {
                // In split 7 window 1 lies over window 0's upper right corner. Shifting all four
                // edges by -10 moves it off the border without resizing: in a 1000 wide area it
                // spans 740 to 990.
                const bool corner = split == 7 && p.view == 1;
                PanoView& v = *mPanoViews[size_t(p.view)];
                v.setRectScaled(p.rect, corner ? UIRect(-10, -10, -10, -10) : UIRect(0, 0, 0, 0));
                v.mVisible = true;
            }
            bool anySelected = false;
            for (auto& v : mPanoViews) {
                const bool parentShown = !v->mParent || v->mParent->isVisibleInTree();
                // A hidden window must not stay selected, or input and currentPanoView would go to
                // a view nobody sees.
                if (!v->mVisible || !parentShown) v->setSelected(false);
                anySelected = anySelected || v->mSelected;
            }
            // The seek bar's active window follows once the timeline widgets exist.
            if (!anySelected && !gPlayerMode) mPanoViews[0]->setSelected(true);
        }
    }
    // The views follow their key frames when the play head has moved; in between (paused) the
    // user's turn and zoom stay.
    const int64_t now = currentPlayTime.load();
    // mViewKeyFrameTime starts at INT64_MIN, so the first call applies the key frames even at play
    // time 0.
    if (now == mViewKeyFrameTime) return;
    mViewKeyFrameTime = now;
    for (auto& v : mPanoViews) v->applyViewKeyFrames(now);
}

bool ExportView::setParamByMedia(const std::string& path) {
    if (startsWith(path, "fd://") || startsWith(path, "_")) return false;
    if (!getParamFromMedia(path.c_str())) return false;
    logInfo("setParamByMedia %s", path.c_str());
    return true;
}

bool ExportView::isStitchedHere() const {
    if (isFlatMedia(mMedia)) return false;
    // Only video is turned away for being 2:1, as it is a finished panorama; a 2:1 photo such as
    // 5760x2880 still counts as stitched here.
    if (mMedia.isVideo() && mMedia.width == 2 * mMedia.height) return false;
    return !mMedia.isJson();
}

void ExportView::setLensProtected(int flag) {
    if (!isStitchedHere()) return;
    // The sources are tried in order and the first that yields lens text wins. This must come
    // before the meshes are built below, since they are made from the loaded text.
    bool loaded = !mMedia.param.empty() && setParamByMedia(mMedia.param);
    if (!loaded) loaded = setParamByMedia(mMedia.getThumbnailSourcePath());
    if (!loaded) loaded = setParamByMedia(mMedia.getFirstLensPath());
    if (!loaded) setParamByMedia(mMedia.workDir + "/preview.mp4");

    if (flag == -1) flag = mMedia.lensProtected;
    gLensProtected = flag;
    if (flag != 0) logInfo("setLensProtected[%d]", flag);

    // The held lenses go through the old meshes (their maps go with the renderers).
    if (mStitchedFrameStale) stitchHeldLenses();
    // Its mesh pointers lead into the renderers reset on the next line.
    mFolded.reset();
    for (auto& renderer : mRenderers) renderer.reset();
    for (OpticalFlowDepth*& depth : mSeamDepth) resetOpticalFlowDepth(&depth, nullptr);

    gf::DrawablePano lens0(20, 1, 0, false, false), lens1(20, 1, 1, false, false);
    // Both lenses need triangles; one empty mesh would leave its part of the panorama black.
    mLensMeshesBuilt = !lens0.mIndices.empty() && !lens1.mIndices.empty();
    if (!mLensMeshesBuilt)
        logError("ExportView: the lens text of %s gives no stitching mesh", mMedia.url.c_str());
    releaseTexture(mRowMap);
    mRowMap = createTextureObject(GL_LINEAR);
    uploadBlendMaskTexture({&lens0, &lens1}, mRowMap);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ExportView::useGyroscope(int mode, float lerp, bool useGravity, bool forCalibration) {
    const std::string& url = mMedia.url;
    // For the media passed over here nothing happens at all, so even mode 0 leaves an existing
    // helper in place. JPGs get through only with "_u.jpg" in their url.
    if (mMedia.isVideo()) return;
    if (mMedia.isJpg() && url.find("_u.jpg") == std::string::npos) return;
    if (mMedia.isJson()) return;
    if (startsWith(mMedia.workDir, "fd://") || startsWith(mMedia.workDir, "_")) return;

    logInfo("RootUI useGyroscope use: %d lerp: %f, filename: %s", mode, double(lerp), mMedia.workDir.c_str());
    int height = mMedia.height;
    // For example, height 1920 at 29.97 fps is passed on as 2900, while 1920 at 60 fps stays 1920.
    // Rates of exactly 20 and 40 are outside the range.
    if (height <= 2000 && std::fabs(mMedia.fps - 30.0f) < 10.0f) height = 2900;
    if (mode != 0)
        createSensorHelper(&mSensorHelper, mMedia.workDir.c_str(), height, mMedia.fps, useGravity);
    else
        releaseSensorHelper(&mSensorHelper);
    if (mSensorHelper) {
        // Mode 23 splits into stabilisation mode 3 and sub-mode 2. A negative mode gives negative
        // remainders, which the max turns into 0.
        sensorHelperSetStabMode(mSensorHelper, std::max(mode % 10, 0), lerp, std::max((mode / 10) % 10, 0));
        if (forCalibration) sensorHelperSetForCalibration(mSensorHelper);
    }
}

// The unstitched view takes precedence over the flat view, and that over the chosen aspect index.
float ExportView::getViewAspect() {
    if (mNoStitch) {
        std::error_code error;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // no directory and the media's own size is used.
        if (std::filesystem::is_directory(mMedia.url, error) || mMedia.height == 0) return 2.0f;
        return float(mMedia.width) / float(mMedia.height);
    }
    if (mPanoViews[0]->mFlat) return mCustomAspect;
    return kAspects[std::clamp(mAspectIndex, 0, 4)];
}

void ExportView::selectPanoWindow(int windowIndex) {
    // The stabilisation mode's refusal (its toast) needs the editor states.
    for (int i = 0; i < int(mPanoViews.size()); ++i) mPanoViews[size_t(i)]->setSelected(windowIndex == i);
}

void ExportView::setPanoViewsInteractive(bool on) {
    for (auto& v : mPanoViews) {
        PanoCamera& c = v->mCamera;
        c.mYawEnabled = c.mPitchEnabled = c.mRollEnabled = c.mZoomEnabled = on;
    }
}

void ExportView::setMirrorImage(bool mirror) {
    logInfo("setMirrorImage %d", int(mirror));
    mMirror = mirror;
    pushViewChanged();
    for (auto& v : mPanoViews) v->mCamera.mMirror = mirror;
}

void ExportView::setDistortionCorrection(bool on) {
    logInfo("setDistortionCorrection %d", int(on));
    for (auto& v : mPanoViews) v->mCamera.mDistortionCorrection = on;
    pushViewChanged();
}

void ExportView::resetStabSmoothing() {
    // Overwritten in place rather than reassigned, so pointers given out by smoothingQuaternion
    // stay valid.
    for (auto& q : mSmoothingQuaternions) q = {0, 0, 0, 0};
}

void ExportView::setFlatView(bool flat) {
    mHudView->mVisible = !flat;
    mPanoViews[0]->mFlat = flat;
    updateLayout();
}

void ExportView::setDepthMode(int mode) {
    mDepthMode = mode;
    // The held lenses' depth goes with the seam-depth objects.
    if (mStitchedFrameStale) stitchHeldLenses();
    // The depth texture belongs to an object released on the next line, so the views must stop
    // sampling it. Stitching has to come earlier, while that texture still exists.
    if (mFolded) mFolded->depth = 0;
    for (OpticalFlowDepth*& depth : mSeamDepth) resetOpticalFlowDepth(&depth, nullptr);
}

bool ExportView::onKeyDown(SDL_Scancode key) {
    if (key != SDL_SCANCODE_C && key != SDL_SCANCODE_P && key != SDL_SCANCODE_S) return false;
    const SDL_Keymod mods = SDL_GetModState();
    // C, P and S count as handled even without Alt and Shift, so they do not travel on; only the
    // full combination has an effect.
    if (!(mods & KMOD_ALT) || !(mods & KMOD_SHIFT)) return true;
    if (key == SDL_SCANCODE_C) {
        mNoStitch = !mNoStitch;
    } else if (key == SDL_SCANCODE_P) {
        PanoView& first = *mPanoViews[0];
        // Reads the flag before it is flipped: leaving the flat view brings the HUD back, entering
        // it hides the HUD.
        mHudView->mVisible = first.mFlat;
        first.mFlat = !first.mFlat;
        updateLayout();
    } else if (mSensorHelper) {
        useGyroscope(0, 0, true, false);
    } else {
        useGyroscope(3, 0, true, false);
    }
    return true;
}

void ExportView::updateLayout() {
    if (mParent) {
        const float a = getViewAspect();
        const float W = mParent->mRect.x1 - mParent->mRect.x0, H = mParent->mRect.y1 - mParent->mRect.y0;
        // A minimised window has no height: the whole parent then, never a NaN rectangle.
        if (a == 0 || !(W > 0) || !(H > 0) || !std::isfinite(a)) {
            mRelativeRect = UIRect(0, 1, 0, 1);
            mAbsoluteRect = UIRect(0, 0, 0, 0);
        } else if (W / H > a) {
            // The parent is wider than the view: full height, with the width centred. A 2000x1000
            // parent at aspect 1.5 gives offsets of -750 and 750, so 1500x1000. The last branch
            // does the same for the height: 1000x1000 at aspect 2 gives 1000x500.
            mRelativeRect = UIRect(0.5f, 0.5f, 0, 1);
            mAbsoluteRect = UIRect(-H * a / 2, H * a / 2, 0, 0);
        } else {
            mRelativeRect = UIRect(0, 1, 0.5f, 0.5f);
            mAbsoluteRect = UIRect(0, 0, -W / a / 2, W / a / 2);
        }
        computeRect();
        for (UIBase* child : mChildren) child->updateLayout();
        return;
    }
    const Matrix4 saved = gUIProjection;
    computeRect();
    for (UIBase* child : mChildren) child->updateLayout();
    // Without a parent the view's own rectangle defines the projection. It is known only after
    // computeRect, so the children are laid out again under it, and the shared projection is then
    // restored for the rest of the interface.
    gUIProjection.setOrtho(0, mRect.x1 - mRect.x0, 0, mRect.y1 - mRect.y0, -100, 100);
    for (UIBase* child : mChildren) child->updateLayout();
    gUIProjection = saved;
}

}  // namespace Editor
