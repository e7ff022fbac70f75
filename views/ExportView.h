#pragma once
// The root widget of the panorama viewports and the one place where a decoded frame set becomes
// a panorama, for preview and export alike. The player panel creates one per opened media,
// publishes it in gExportView and hands it every due frame set: drawLensCorrectionFrame waits on
// the GPU for the decoder's upload, stitches the lenses (or draws a flat picture) into the
// stitched frame, stamps the camera-side logo, and fences the set for the decoder. A two-lens
// video set is folded instead (mFoldViews): its planes are copied and the views sample the
// lenses themselves, once per output pixel, the stitched frame being made only when something
// asks for it. When the widget tree draws, the view lays out its four pano views for the
// split-screen key frame and turns the motion log's markers into key frames; each pano view then
// draws the stitched frame (or the folded lenses) through its own camera. It owns the stabilisation sensor helper, the HUD view and the
// trajectory line, the mirror and distortion switches and the view aspect. Drawn without a
// parent (export and stills) it lays itself out with a projection of its own.
//
// Over the views lies the 2-D watermark logo (ExportViewWatermark.cpp), shown only on flat frames
// drawn off-screen. In the AI-tracking mode each drawn frame feeds the tracking client (gDetection)
// and, while an AI-tracking range is recorded, leaves one tracking sample. Not here yet: the
// stabilisation-mode toast and the seek bar's active window. The current editor state's mode is
// read where there is one (0 without).
//
// Threads: everything on the UI thread, its GL context current. The frame set's fences order
// the GPU work against the decoder thread's shared context (see media/DecodeToStitch.h).
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/FboBuffer.h"
#include "media/DecodeToStitch.h"
#include "media/StitchInfo.h"
#include "render/DrawableBase.h"
#include "stitch/SensorHelperApi.h"
#include "ui/UIBase.h"
#include "views/PanoView.h"
#include "views/PanoViewHost.h"

class OpticalFlowDepth;
class PanoRenderer;

namespace gf {
class PlaneProgram;
struct FoldedLenses;
class FoldedMesh;
}

namespace Editor {

class DrawableHud;
class HudView;
class WatermarkLogo;

class ExportView : public UIBase, public PanoViewHost {
public:
    static constexpr int kViewCount = 4;
    static constexpr int kYuvSlots = 3;
    static constexpr float kAspects[5] = {0.5625f, 1.7777778f, 1.0f, 1.3333334f, 2.3333333f};

    // media: the opened media (width and height of one lens file for lens folders).
    ExportView(UIBase* parent, const StitchVideo::StitchInfo& media);
    ~ExportView() override;

    // The renderer side of a decoded frame set; see the file comment. A set with a plane layout
    // above 2 is drawn as nothing, but its fences are handled all the same.
    void drawLensCorrectionFrame(StitchVideo::DecodeToStitch* frame, UIPrograme& context);
    void drawSelf(UIPrograme& ctx) override;
    // The motion log's event markers as the sensor helper has them now (left as they were
    // without a helper). The player panel turns them into key frames; a draw only reads.
    const std::vector<algo::SensorMarker>& sensorMarkers();
    bool onKeyDown(SDL_Scancode key) override;
    void updateLayout() override;

    // Shows the split-screen key frame in force and moves each pano view to its view key frames.
    void arrangeWindows();
    // Loads the lens text of a media or text; descriptor inputs ("fd://") and names starting with
    // "_" carry none and are passed over.
    static bool setParamByMedia(const std::string& path);
    // Stores the lens-protector flag (-1: the media's) and rebuilds renderers, seam depth and row
    // map from the new meshes; ignored for media that are not stitched here.
    void setLensProtected(int flag);
    // False when the media is stitched here but its lens text gave no stitching mesh (a lens text
    // that cannot be deciphered or parsed): its panorama would be black.
    bool lensMeshesBuilt() const { return mLensMeshesBuilt; }
    // mode: units digit the stabilisation mode, tens digit the sub-mode; 0 releases the helper.
    void useGyroscope(int mode, float lerp, bool useGravity, bool forCalibration);
    float getViewAspect();
    PanoView* currentPanoView();
    // The AI-tracking client's step on the stitched frame just drawn, then the tracking sample of
    // the range being recorded. Only in the AI-tracking mode, and not while playing without a
    // target.
    void trackStitchedFrame(UIPrograme& context);
    void selectPanoWindow(int windowIndex) override;
    void setPanoViewsInteractive(bool on);
    void setMirrorImage(bool mirror);
    void setDistortionCorrection(bool on);
    // Zeroes every window's smoothing quaternion: smoothing restarts from the orientation now.
    void resetStabSmoothing();
    // flat: the stitched frame drawn flat at the media's aspect by the first view, HUD hidden.
    void setFlatView(bool flat);

    void setAspectIndex(int index) { mAspectIndex = index; }
    // Stores the seam-depth mode (0 off, -1 automatic, n > 0 every n frames) and drops every
    // seam-depth object so the next frame builds them for the new mode.
    void setDepthMode(int mode);
    void setStabilizationEnabled(bool on) { mStabilizationEnabled = on; }
    // A quaternion (x, y, z, w) that replaces the mirror scale of the sphere pass, or empty.
    void setViewOrientation(const std::vector<float>& quaternion) { mViewOrientation = quaternion; }

    // PanoViewHost.
    bool playerExists() const override { return false; }
    bool isPlaying() const override { return mPlaying; }
    bool playerMode() const override;
    bool exportRunning() const override { return false; }
    void togglePlay() override {}
    int editorMode() const override;
    // The stitched frame, stitched now from the held lens pictures when the views fold the
    // stitch into their pass and it is older than them.
    const FboBuffer* stitchedFrame() const override;
    const gf::FoldedLenses* foldedLenses() const override;
    const FboBuffer* stitchedFrameAsIs() const override { return &mStitchedFrame; }
    bool noStitch() const override { return mNoStitch; }
    bool mirrorImage() const override { return mMirror; }
    bool stabilizationEnabled() const override { return mStabilizationEnabled; }
    SensorHelperHandle sensorHelper() const override { return mSensorHelper; }
    GLuint rowMapTexture() const override { return mRowMap; }
    const float* viewOrientation() const override;
    float* smoothingQuaternion(int window) override;
    DrawableHud* trajectory() override { return mTrajectory.get(); }
    bool isCurrentPanoView(const PanoView* view) const override;
    // The built-in preset of that id (assets/FilterPresets.h); an empty table for an unknown id.
    FilterPresetTable findFilterPreset(int id) const override;

    std::vector<std::unique_ptr<PanoView>> mPanoViews;
    std::vector<std::array<float, 4>> mSmoothingQuaternions;
    float mCustomAspect = 2.0f;
    int mSplit = -1;
    int64_t mViewKeyFrameTime = INT64_MIN;  // the play time the views last followed their key frames
    SensorHelperHandle mSensorHelper = nullptr;
    bool mStabilizationEnabled = true;
    std::vector<algo::SensorMarker> mMarkers;
    int mAspectIndex = 0;
    FboBuffer mStitchedFrame{GL_RGBA};
    GLuint mRowMap = 0;
    bool mNoStitch = false;
    std::unique_ptr<PanoRenderer> mRenderers[kYuvSlots];
    std::unique_ptr<gf::PlaneProgram> mFlatPrograms[kYuvSlots];
    UIBase* mViewsContainer = nullptr;
    HudView* mHudView = nullptr;
    GLuint mLogoTexture = 0;
    std::unique_ptr<gf::DrawableBase> mLogoMesh;
    OpticalFlowDepth* mSeamDepth[kYuvSlots] = {nullptr, nullptr, nullptr};
    int mDepthMode = 0;
    std::vector<float> mViewOrientation;
    std::unique_ptr<DrawableHud> mTrajectory;
    bool mMirror = false;
    // The media this view was made for.
    StitchVideo::StitchInfo mMedia;
    // The player's playing flag, which the seam depth's schedule reads; set by the player.
    bool mPlaying = false;

    // --- folded view pass ---
    // On: a stitched two-lens video set is not stitched into the stitched frame; its lens planes
    // are copied and the views sample them straight through the lens meshes, so each output
    // pixel is resampled once. Sets the fold cannot take (photos, flat sets, "no_stitch",
    // meshes off the lens grid) and explicit sources still go through the stitched frame.
    bool mFoldViews = true;
    // Copies of the last two folded sets' planes, used in turn: a copy never waits for the
    // views still reading the one before.
    StitchVideo::DecodeToStitch mHeldLenses[2];
    int mHeldIndex = 0;  // the copy the views read now
    std::unique_ptr<gf::FoldedLenses> mFolded;  // null while the views draw the stitched frame
    std::vector<StitchVideo::TexMatrix> mHeldMeshMatrices;
    GLuint mLogoMap = 0;
    std::unique_ptr<gf::FoldedMesh> mLogoFolded;
    bool mStitchedFrameStale = false;  // the stitched frame is older than mFolded
    UIPrograme* mFoldContext = nullptr;
    // --- end folded view pass ---

    // --- watermark logo (ExportViewWatermark.cpp) ---
    // Reloads the logo for an output of that kind and size (pixels).
    void updateWatermarkLogo(bool isVideo, int outputWidth, int outputHeight);
    // The logo shows only while the view draws off-screen (no parent) a flat view of a
    // panoramic media.
    void showWatermarkLogoIfExported();
    WatermarkLogo* mWatermarkLogo = nullptr;
    // --- end watermark logo ---

private:
    bool isStitchedHere() const;
    // The camera-side logo over the bound stitched frame, unless a logo key frame hides it.
    bool logoShown() const;
    void drawCameraLogo(UIPrograme& context);
    void stitchHeldLenses();
    bool mLensMeshesBuilt = true;
};

}  // namespace Editor

// The export view of the open player; null while none exists. Set by the player panel.
extern Editor::ExportView* gExportView;
