// The player panel's side of exports and stills: the export start, the window-less export of
// the start-up options, what the exporting panel asks of the player (ExportingPanelHost), the
// rendering of the export view into a frame buffer, the capture of a picture and the still
// export. Everything here runs on the UI thread with its GL context current.
#include <GLES3/gl3.h>

#include <climits>
#include <ctime>
#include <mutex>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserDataFolder.h"
#include "editor/EditorStateBase.h"
#include "export/ExportPaths.h"
#include "export/HeadlessExport.h"
#include "export/StillExport.h"
#include "gl/FboBuffer.h"
#include "media/AudioPacket.h"
#include "media/AudioUtil.h"
#include "media/JpegWriter.h"
#include "player/PlayerPanel.h"
#include "render/DrawableBase.h"
#include "render/InterfacePrograms.h"
#include "render/UIPrograme.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "views/ExportView.h"

namespace Editor {

namespace {

int deviceForm() {
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

bool templateSoundTrack(StitchVideo::AudioPacket* hub) {
    if (!hub) return false;
    std::lock_guard<std::mutex> lock(hub->mutex);
    return hub->templateAudio;
}

}  // namespace

bool PlayerPanel::openExportingDialog(StitchVideo::ExportInfo& info, int showPanel, bool useGivenSettings) {
    if (!mMedia || !mExportView) {
        logError("openExportingDialog: no media is open");
        return false;
    }
    if (!mExportView->lensMeshesBuilt()) {
        // Its panorama would be black.
        logError("export refused: the lens parameters of %s could not be read", mMedia->url.c_str());
        if (gCommandLine.has("console"))
            ExportingPanel::failConsoleExport("the lens parameters of " + mMedia->url +
                                              " could not be read (no stitching mesh)");
        else
            showMessageDialog("LensParamFailedTip", "ConfirmOption", nullptr, [](bool) {});
        return false;
    }
    StitchVideo::AudioPacket* hub = mDecode.mAudioHub;
    ExportStartContext context;
    context.media = mMedia;
    context.options = &gCommandLine;
    context.form = deviceForm();
    context.templateSound = templateSoundTrack(hub);
    context.exportCountPano = getMediaPrefInt("Export_count_s", 0);
    context.exportCountFlat = getMediaPrefInt("Export_count", 0);
    const auto ranges = keptRanges.load();
    context.outputDurationUs = ranges ? gKeyFrameManager.outputDurationAfterSpeed(*ranges) : 0;
    context.gpuEncode = gAppPreferences.getInt("gpu_encode", 1) != 0;
    context.desktop = userDesktopFolder();
    context.saveTitle = getLocalizedText("saveOption");
    context.saveDialog = mExportSaveDialog;
    context.availableMiB = [](const std::string& folder) { return availableDiskMiB(folder); };
    const std::string dataFolder = getUserDataFolder();
    if (!dataFolder.empty()) context.appHostFolder = dataFolder + "export";
    context.now = std::time(nullptr);

    switch (prepareExportStart(info, useGivenSettings, context)) {
        case ExportStartResult::kStart:
            break;
        case ExportStartResult::kNoSpace:
            logError("export refused: too little free disk space for %s", info.outputPath.c_str());
            if (gCommandLine.has("console"))
                ExportingPanel::failConsoleExport("too little free disk space for " + info.outputPath);
            showMessageDialog("storageInsufficientInfo", "getInfo", nullptr, [](bool) {});
            return false;
        case ExportStartResult::kNoDesktop:
        case ExportStartResult::kCancelled:
        case ExportStartResult::kNoFolder:
            return false;
    }
    if (gCommandLine.has("console")) {
        // Said before anything is written, in the line the user sees.
        const std::string problem = outputFolderProblem(info.outputPath);
        if (!problem.empty()) {
            ExportingPanel::failConsoleExport(problem);
            return false;
        }
    }

    // The previous panel goes first: it gives the player back its state before the new one
    // takes it.
    mExportingPanel.reset();
    mDecode.mExporting = true;
    mExportingPanel =
        std::make_unique<ExportingPanel>(this, info, hub, showPanel != 0, useGivenSettings, this);
    if (mExportingPanel && mEditorLayer) mEditorLayer->setVisible(false);
    return true;
}

const StitchVideo::StitchInfo& PlayerPanel::exportSource() {
    static const StitchVideo::StitchInfo kNone;
    return mMedia ? *mMedia : kNone;
}

int PlayerPanel::editorMode() {
    return gEditorState ? static_cast<int>(gEditorState->mType) : static_cast<int>(KEYFRAME_NONE);
}

int PlayerPanel::startHeadlessExportIfAsked() {
    if (!gCommandLine.has("export_plane") && !gCommandLine.has("export_pano")) return 0;
    if (!mMedia || !mExportView) return 1;
    if (mMedia->width <= 0 || mMedia->height <= 0) {
        // Nothing could read its picture (a photo whose segments run past its end): there is no
        // size to export at, and no frame will come.
        const std::string cause = "the media could not be decoded: " + mMedia->url;
        logError("headless export refused: %s", cause.c_str());
        if (gCommandLine.has("console")) ExportingPanel::failConsoleExport(cause);
        mDecode.stop();
        return 1;
    }
    StitchVideo::ExportInfo info = headlessExportInfo(*mMedia, gCommandLine);
    if (gCommandLine.has("o") && exportPathWithExtension(info.outputPath, info.fps, true) != info.outputPath) {
        // A video export writes MP4: another name would be silently changed.
        const std::string cause = "-o " + info.outputPath + ": a video export writes an .mp4 file";
        logError("headless export refused: %s", cause.c_str());
        if (gCommandLine.has("console")) ExportingPanel::failConsoleExport(cause);
        mDecode.stop();
        return 1;
    }
    // A flat single video keeps the export view as it is; any other media shows the whole
    // panorama for a panorama export and the first view's camera for a flat one.
    if (!(mMedia->isVideo() && mMedia->width != 2 * mMedia->height)) mExportView->setFlatView(info.isPano);
    logInfo("headless export: %s %dx%d isPano[%d] bitrate[%d] fps[%.3f]", info.outputPath.c_str(), info.width,
            info.height, info.isPano ? 1 : 0, info.bitrate, static_cast<double>(info.fps));
    if (!openExportingDialog(info, 0, true)) {
        logError("headless export: the export of %s could not start", mMedia->url.c_str());
        // init fails with this result, and leaves no thread behind.
        mDecode.stop();
        return 1;
    }
    return 0;
}

bool PlayerPanel::advanceExport(UIPrograme& ctx) {
    if (!mExportingPanel) return false;
    if (!mExportingPanel->pushFrame(mPlayhead, mExportView, ctx)) return true;
    currentPlayTime = mPlayhead;
    mPlayhead = nextPlayTime(mPlayhead);
    return true;
}

bool PlayerPanel::finishExport(int64_t editEnd, UIPrograme& ctx) {
    if (!mExportingPanel) return false;
    setPlayState(false);
    if (!mExportingPanel->pushFrame(INT64_MAX, mExportView, ctx)) return true;
    currentPlayTime = editEnd;
    if (gEditorState) gEditorState->onPlaybackEnd();
    return true;
}

void PlayerPanel::keepExportPlaying(UIPrograme& ctx) {
    mDrawContext = &ctx;
    if (mAudio) mAudio->mExporting = mExportingPanel != nullptr;
    if (mExportingPanel && mExportingPanel->jobStarted() && !mExportingPanel->endState() && !isPlaying() &&
        !mInBackground)
        setPlayState(true);
}

UIPrograme& PlayerPanel::renderContext() {
    if (mDrawContext) return *mDrawContext;
    if (!mCaptureContext) mCaptureContext = std::make_unique<UIPrograme>();
    return *mCaptureContext;
}

void PlayerPanel::renderViewToFbo(int width, int height, FboBuffer& fbo) {
    mExportView->setParent(nullptr);
    mExportView->setRect(UIRect(0, 0, 0, 0), UIRect(0, float(width), 0, float(height)));
    const GLint previous = fbo.begin(width, height);
    glViewport(0, 0, width, height);
    mExportView->draw(renderContext());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    // Back in its host it lays itself out again.
    mExportView->setParent(mExportViewHost);
}

bool PlayerPanel::captureView(cv::Mat& out, int width, int height, int outWidth, int outHeight) {
    if (!mExportView || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
    captureRenderSize(width, height, outWidth);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    while (glGetError() != GL_NO_ERROR) {
    }
    {
        FboBuffer rendered(GL_RGBA);
        renderViewToFbo(width, height, rendered);
        FboBuffer scaled(GL_RGBA);
        scaled.begin(outWidth, outHeight);
        glViewport(0, 0, outWidth, outHeight);
        // The copy turns the picture upside down, so that reading it bottom row first yields it
        // top row first.
        static constexpr float kFlip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        gf::PlaneProgram program(false, gf::YUV_TYPE_RGBA);
        gf::DrawableQuad quad;
        program.draw(kFlip, kIdentity, rendered.mTexture, 0, 0, quad);
        out.create(outHeight, outWidth, CV_8UC4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, outWidth, outHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        logError("captureView %dx%d -> %dx%d failed: glError 0x%x", width, height, outWidth, outHeight,
                 error);
        out.release();
        return false;
    }
    return true;
}

int PlayerPanel::exportJpg(const StitchVideo::ExportInfo& info) {
    setPlayState(false);
    cv::Mat picture;
    if (!captureView(picture, info.width, info.height, info.width, info.height)) {
        logError("exportJpg: the view could not be captured for %s", info.outputPath.c_str());
        return StitchVideo::kJpegEncodeFailed;
    }
    return writeStillExport(info, mMedia ? mMedia->url : std::string(), picture);
}

void PlayerPanel::closeExportingPanel() {
    // The panel's destructor gives the player back its state (play, half step, depth, view).
    mExportingPanel.reset();
    mDecode.mExporting = false;
    if (mAudio) mAudio->mExporting = false;
    if (mEditorLayer) mEditorLayer->setVisible(true);
}

void PlayerPanel::showMessageDialog(const char* text, const char* confirm, const char* cancel,
                                    std::function<void(bool confirmed)> result) {
    showMessageDialog(nullptr, text, std::move(result), confirm, cancel);
}

void PlayerPanel::setFlatView(bool flat) {
    if (mExportView) mExportView->setFlatView(flat);
}

void PlayerPanel::updateWatermarkLogo(bool mp4Output, int width, int height) {
    if (mExportView) mExportView->updateWatermarkLogo(mp4Output, width, height);
}

void PlayerPanel::setDepthMode(int mode) {
    if (mExportView) mExportView->setDepthMode(mode);
}

void PlayerPanel::resetStabSmoothing() {
    if (mExportView) mExportView->resetStabSmoothing();
}

float PlayerPanel::getViewAspect() {
    return mExportView ? mExportView->getViewAspect() : 2.0f;
}

int PlayerPanel::aspectIndex() {
    return mExportView ? mExportView->mAspectIndex : 0;
}

float PlayerPanel::currentFov() {
    PanoView* view = mExportView ? mExportView->currentPanoView() : nullptr;
    return view ? view->mCamera.mFov : 0.0f;
}

void PlayerPanel::setHalfStep(bool halfStep) {
    mHalfStep = halfStep;
}

void PlayerPanel::seekTo(int64_t timeUs) {
    requestSeek(timeUs);
}

}  // namespace Editor
