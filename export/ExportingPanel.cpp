/*
 * Takes one export from preparing the player to showing its result. The constructor sets up the
 * player through the host, then posts an event for a still, creates the encode job for a video, or
 * ends at once when nothing is to be encoded. Frames the player draws enter the job through
 * pushFrame, while progress and the end come back on the job's thread and reach the widgets as SDL
 * events or posted tasks. All three paths meet in onExportEnd, which settles the outcome before
 * the reports and the end screen use it. The destructor puts the player back and ends the job
 * while the panel's members still exist.
 */
#include "export/ExportingPanel.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <list>
#include <mutex>
#include <string>
#include <sstream>
#include <thread>

#include "assets/EmbeddedLayouts.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/Properties.h"
#include "base/RecycleBin.h"
#include "base/UserEvent.h"
#include "export/ExportPaths.h"
#include "export/ExportProgress.h"
#include "export/ExportStatistics.h"
#include "gl/ProgramBase.h"
#include "media/StitchInfo.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/ProgressBar.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

namespace Editor {

namespace {

constexpr int kScancodeAcBack = 270;
constexpr unsigned kBackButtonImage = 74;  // "exporting_back_button"
// onShareItem recognises an entry by these image ids, not by its position, because the list of
// entries changes with the device form, the output and the options.
constexpr unsigned kShareFacebook = 76, kShareTiktok = 77, kSkipAlbum = 78;

// Static rather than panel members, so the outcome and its cause can still be read after the panel
// is deleted.
std::atomic<int> sConsoleResult{-1};
std::mutex sConsoleCauseMutex;
std::string sConsoleCause;

// The form is tested as bit flags. Without device information the program counts as a desktop.
int currentForm() {
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

// The text goes out as a pointer into the caller's string plus its length in bytes. Without a
// registered callback the report is dropped.
void report(int code, float value, const std::string& text) {
    if (hostCallback) hostCallback(code, value, text.c_str(), static_cast<int>(text.size()));
}

// SDL lets any thread push events, which is why the job's callbacks can use this to reach the UI
// thread.
void pushEvent(uint32_t type, int code) {
    SDL_Event e{};
    e.type = type;
    e.user.code = code;
    SDL_PushEvent(&e);
}

void show(UIBase* widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

void setLabel(TextLabel* label, const char* text) {
    if (label) label->setText(text);
}

}  // namespace

int ExportingPanel::consoleExportResult() {
    return sConsoleResult.load();
}

void ExportingPanel::failConsoleExport(const std::string& cause) {
    {
        std::lock_guard<std::mutex> lock(sConsoleCauseMutex);
        if (sConsoleCause.empty()) sConsoleCause = cause;
    }
    // The cause is stored before the result and the quit event, so whoever reacts to either finds
    // the cause in place.
    sConsoleResult = 1;
    pushEvent(SDL_QUIT, 0);
}

std::string ExportingPanel::consoleFailureCause() {
    std::lock_guard<std::mutex> lock(sConsoleCauseMutex);
    return sConsoleCause;
}

ExportingPanel::ExportingPanelLayout::ExportingPanelLayout(ExportingPanel* panel) {
    // The names are bound before the layout is created, so that creation can fill the members. A
    // member left unfilled stays null, hence the null checks throughout the panel.
    bind({{"backImageButton", boundMember(backImageButton)},
          {"completeButton", boundMember(completeButton)},
          {"exportCompleteInfo", boundMember(exportCompleteInfo)},
          {"exportTitle", boundMember(exportTitle)},
          {"exportViewPlayButton", boundMember(exportViewPlayButton)},
          {"exportingInfo", boundMember(exportingInfo)},
          {"fileSizeTextLabel", boundMember(fileSizeTextLabel)},
          {"previewImageLabel", boundMember(previewImageLabel)},
          {"progressBar", boundMember(progressBar)},
          {"saveToGallery", boundMember(saveToGallery)},
          {"saveToGalleryImage", boundMember(saveToGalleryImage)},
          {"saveToGalleryLable", boundMember(saveToGalleryLable)},
          {"shareTo", boundMember(shareTo)},
          {"shareToBG", boundMember(shareToBG)},
          {"toHotTip", boundMember(toHotTip)}});
    LayoutManager::createLayoutCanonical(*this, panel, embeddedLayoutExportingPanel());
}

ExportingPanel::ExportingPanel(UIBase* parent, const StitchVideo::ExportInfo& info,
                               StitchVideo::AudioPacket* audio, bool visible, bool start,
                               ExportingPanelHost* host)
    : UIBase(parent), mStart(start), mInfo(info), mLayout(this), mHost(host), mAudio(audio) {
    if (!visible) UIBase::setVisible(false);
    gKeyFrameManager.save();
    // A copy, so the duration, the first seek and the job work from the same ranges even if new
    // ones are published meanwhile. It must not be empty, because front() is read below.
    const KeptRangeVector ranges = *keptRanges.load();
    mOutputDurationUs = gKeyFrameManager.outputDurationAfterSpeed(ranges);
    mSourceFps = gStitchInfo.fps;
    if (mHost) {
        mAspectIndex = mHost->aspectIndex();
        mFov = mHost->currentFov();
        if (mInfo.isPano) {
            mHost->setFlatView(true);
        } else {
            mHost->updateWatermarkLogo(isMp4Output(), mInfo.width, mInfo.height);
        }
        // Rounding accepts ratios near two: 60 over 30 and 59.94 over 29.97 both give 2 and turn
        // half steps on, while 30 over 30 gives 1 and does not. The first test also keeps a zero
        // source rate out of the division.
        if (mSourceFps > 0 && std::lround(mInfo.fps / mSourceFps) == 2) mHost->setHalfStep(true);
        // An explicit option wins over the kind of source; without it JPEG and .hdr sources get 1
        // and everything else 5.
        int depth = 5;
        if (gCommandLine.has("d")) {
            depth = gCommandLine.getInt("d");
        } else if (gStitchInfo.isJpg() || StitchVideo::endsWithIgnoreCase(gStitchInfo.url, ".hdr")) {
            depth = 1;
        }
        mHost->setDepthMode(depth);
        mHost->resetStabSmoothing();
        if (isMp4Output()) {
            mHost->seekTo(ranges.front().first);
            mHost->setPlayState(true);
        }
    }

    ExportingPanelLayout& l = mLayout;
    show(l.saveToGallery, false);
    if (l.previewImageLabel) l.previewImageLabel->setClickCallback([this](UIBase*) { onPreviewClicked(); });
    if (l.backImageButton) {
        l.backImageButton->setVisible(!isJpgOutput());
        l.backImageButton->setClickCallback([this](UIBase*) { confirmCancelExport(); });
    }
    if (l.completeButton) {
        l.completeButton->setVisible(false);
        l.completeButton->setClickCallback([this](UIBase*) { onComplete(); });
    }
    setClickCallback([](UIBase*) {});

    const std::vector<std::string> items =
        exportShareItems(currentForm(), mInfo.isPano, isJpgOutput(), gCommandLine.has("hide_share_facebook"));
    if (l.shareToBG) {
        // Each entry becomes a small layout snippet holding one image, whose texture id is what
        // onShareItem later reads back.
        std::list<std::string> snippets;
        for (const std::string& item : items)
            snippets.push_back("{\"ui000\":{\"textureId\":\"" + item + "\"}}");
        l.shareToBG->setItems(snippets);
        l.shareToBG->onItemChecked = [this](const UIBase*, int index) { onShareItem(index); };
    }
    show(l.shareTo, !items.empty());

    show(l.exportViewPlayButton, false);
    show(l.exportCompleteInfo, false);
    // This first picture shows the view as it stands now; pushFrame replaces it when the first
    // frame is offered.
    updatePreviewTexture();
    mStartTime = std::chrono::steady_clock::now();

    setLabel(l.fileSizeTextLabel,
             exportSizeText(getLocalizedText("fileSizeToInfo"), mInfo.bitrate, mOutputDurationUs).c_str());
    // Ends the playback started above for an mp4. It resumes only after mJob is stored; a still
    // leaves it stopped.
    if (mHost) mHost->setPlayState(false);

    // Tested before mStart, so a still is written even when no encoding was asked for. The writing
    // is one blocking call without progress of its own, so the bar is put at half and the event
    // defers the call until the constructor has returned.
    if (isJpgOutput()) {
        updateProgress(0.5f, false, 0);
        pushEvent(ON_STILL_EXPORT_READY, 0);
    } else if (mStart) {
        // Waiting for the display's refresh would cap the encoding speed at the screen's rate. The
        // destructor turns the wait on again.
        SDL_GL_SetSwapInterval(0);
        // Must come before the job is created, since the job may touch the file as soon as it
        // exists.
        mOutputBefore = stampOutputFile(mInfo.outputPath);
        mJob = std::make_unique<RecordUtil>(
            mInfo, mAudio, ranges,
            [this](bool success, int64_t elapsedUs) {
                // Stored before onExportEnd, which builds the statistics from it in the same call.
                mEncodeTimeUs = elapsedUs;
                onExportEnd(success);
            },
            [this](float fraction, bool logNow, int64_t frames) {
                updateProgress(fraction, logNow, frames);
            });
        if (mHost) mHost->setPlayState(true);
    } else {
        onExportEnd(true);
    }
}

ExportingPanel::~ExportingPanel() {
    SDL_GL_SetSwapInterval(1);
    if (mHost) {
        mHost->setHalfStep(false);
        mHost->setPlayState(false);
        mHost->setDepthMode(-1);
        const bool photoOrVideo = gStitchInfo.isJpg() || gStitchInfo.isVideo();
        // Both 2:1 and 1:2 count as panoramic: a 3840 x 1920 source leaves the flat view off, a
        // 1920 x 1080 photo or video turns it on.
        const bool panoramic =
            gStitchInfo.width == 2 * gStitchInfo.height || 2 * gStitchInfo.width == gStitchInfo.height;
        mHost->setFlatView(photoOrVideo && !panoramic);
    }
    report(HOST_EXPORT_CLOSED, 0, "");
    report(HOST_INFO_PANEL, gStitchInfo.isIntervalOrBurstPhoto() ? 1.0f : 0.0f, "");
    if (mHost) mHost->seekTo(keptRanges.load()->front().first);
    pushEvent(ON_EXPORT_PANEL_CLOSED, 0);
    // Reset explicitly, because members declared after mJob, mEnded among them, would otherwise be
    // destroyed first while the job's callbacks could still use them.
    mJob.reset();
    if (mPreviewTexture.texture) {
        const GLuint texture = mPreviewTexture.texture;
        glDeleteTextures(1, &texture);
        mPreviewTexture.texture = 0;
    }
}

bool ExportingPanel::isJpgOutput() const {
    return StitchVideo::endsWithIgnoreCase(mInfo.outputPath, ".jpg");
}

bool ExportingPanel::isMp4Output() const {
    return StitchVideo::endsWithIgnoreCase(mInfo.outputPath, ".mp4");
}

bool ExportingPanel::pushFrame(int64_t timeUs, UIBase* view, UIPrograme& ctx) {
    if (!mPreviewFromExport) {
        mPreviewFromExport = true;
        updatePreviewTexture();
    }
    // Sleeping here slows the player and so the supply of frames to the encoder. The delay is set
    // by updateProgress on the job's thread, hence the atomic.
    if (const int64_t throttle = mThrottleMs.load(); throttle > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(throttle));
    }
    // Without a job, as for a still or after a cancel, the frame counts as not taken.
    if (!mJob) return false;
    return mJob->pushFrame(timeUs, view, ctx);
}

void ExportingPanel::updateProgress(float fraction, bool logNow, int64_t frameCount) {
    const float p = std::clamp(fraction, 0.0f, 1.0f);
    report(HOST_EXPORT_PROGRESS, p, "");
    // The event carries an integer, so the fraction travels in ten-thousandths: 0.5 is sent as
    // 5000 and onSDLMessage divides it back to 0.5.
    pushEvent(ON_EXPORT_PROGRESS, static_cast<int>(p * 10000));
    if (!logNow) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - mStartTime).count();
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(2);
    line << p * 100 << "%"
         << " 帧数" << frameCount << " 耗时" << seconds << "s";
    if (currentForm() & FORM_CAMERA_SCREEN) {
        static const bool throttledModel = gDeviceInfo && gDeviceInfo->model == "orvexv5";
        // The reading is in tenths of a degree, so 385 is logged as 38.
        const int t = readBatteryTemperature(throttledModel ? "/sys/class/battery/battery_sys/temp"
                                                            : "/sys/class/power_supply/battery/temp");
        line << " temperature[" << t / 10 << "]";
        if (throttledModel) {
            // Read once per process, so a changed setting needs a restart. A missing, zero or
            // negative value gives 500.
            static const int maxDelay = [] {
                const int v =
                    readPropertyInt("/sdcard/tessary/.config/pano.ini", "bettery_temp_max_down_time");
                return v > 0 ? v : 500;
            }();
            const int64_t throttle = batteryThrottleMs(t, maxDelay);
            mThrottleMs = throttle;
            line << " BetteryToHotShowDownTimeMs[" << throttle << "]";
            // This may be the job's thread, so the widget is changed in a task. The tip's present
            // visibility goes into the decision, which lets it depend on whether the tip is
            // already showing.
            postTask([this, throttle, t] {
                if (mLayout.toHotTip)
                    mLayout.toHotTip->setVisible(hotTipVisible(throttle, t, mLayout.toHotTip->mVisible));
            });
        }
    }
    logInfo("%s", line.str().c_str());
}

void ExportingPanel::onSDLMessage(const SDL_Event& e) {
    if (e.type == ON_EXPORT_PROGRESS) {
        if (mLayout.progressBar) mLayout.progressBar->setProgress(static_cast<float>(e.user.code) / 10000.0f);
    } else if (e.type == ON_STILL_EXPORT_READY) {
        // A late or repeated event must not write the file again once the export has ended.
        if (mEnded || !isJpgOutput()) return;
        // Without a host nobody can write the still, so -1 makes it a failure.
        const int result = mHost ? mHost->exportJpg(mInfo) : -1;
        if (result != 0)
            logError("ExportingPanel still export failed result[%d] %s", result, mInfo.outputPath.c_str());
        onExportEnd(result == 0);
    }
}

void ExportingPanel::onExportEnd(bool success) {
    // The exchange lets only the first caller through, even when two threads arrive together.
    if (mEnded.exchange(true)) return;
    logInfo("onExportEnd state[%d]", success ? 1 : 0);
    mEndState = success;
    // The job has closed its output before it reports. This runs on the job's thread, which
    // can end before the UI thread has stored mJob, so the output kind decides, not mJob.
    if (!success && !isJpgOutput()) removeIncompleteOutput(mInfo.outputPath, mOutputBefore);
    // A console run has no one to read a result screen, so it records the outcome, asks the
    // program to quit and skips the host reports.
    if (gCommandLine.has("console")) {
        if (!success) {
            const std::string cause = RecordUtil::lastFailureCause();
            failConsoleExport(cause.empty() ? "no complete file was written" : cause);
            return;
        }
        sConsoleResult = 0;
        pushEvent(SDL_QUIT, 0);
        return;
    }
    updateProgress(1.0f, false, 0);
    pushEvent(ON_EXPORT_FINISHED, 0);
    if (success) {
        // A cancel being asked holds the result back until it is declined.
        if (!mCancelAsked) sendResultReports();
        // The value separates this from the destructor's report of the same code: 1 means the
        // export succeeded, 0 that the panel is going away.
        report(HOST_EXPORT_CLOSED, 1.0f, "");
    } else {
        report(HOST_EXPORT_RESULT, -1.0f, "");
    }
    // The outcome is captured by value and the widgets are changed from the task queue, since the
    // caller may be the job's thread.
    postTask([this, success] { showEndScreen(success); });
}

void ExportingPanel::sendResultReports() {
    // 2 means nothing was encoded, 1 a panorama and 0 a flat output. A failure is reported
    // elsewhere as -1.
    const float kind = mStart ? (mInfo.isPano ? 1.0f : 0.0f) : 2.0f;
    report(HOST_EXPORT_RESULT, kind, mInfo.outputPath);
    report(HOST_EXPORT_STATS, mInfo.isPano ? 1.0f : 0.0f, buildStatistics());
}

std::string ExportingPanel::buildStatistics() {
    // The input holds only raw pointers, so this shared pointer must live until the JSON has been
    // built.
    const std::shared_ptr<const KeyFrameSnapshot> keys = gKeyFrameManager.snapshot();
    ExportStatisticsInput input;
    input.source = &gStitchInfo;
    input.exportInfo = &mInfo;
    input.keyFrames = keys.get();
    // Stays 0 when no job ran, as for a still.
    input.encodeTimeUs = mEncodeTimeUs;
    input.outputDurationUs = mOutputDurationUs;
    input.aspectIndex = mAspectIndex;
    input.fov = mFov;
    input.mediaPrefInt = [](const std::string& key, int defaultValue) {
        return getMediaPrefInt(key, defaultValue);
    };
    const std::string json = mapToJsonString(gatherExportStatistics(input));
    logInfo("jsonString:%s", json.c_str());
    return json;
}

void ExportingPanel::showEndScreen(bool success) {
    ExportingPanelLayout& l = mLayout;
    const int form = currentForm();
    show(l.toHotTip, false);
    if (l.backImageButton) {
        l.backImageButton->setVisible(true);
        if (l.backImageButton->textureId != kBackButtonImage) l.backImageButton->setTexture(kBackButtonImage);
    }
    show(l.exportingInfo, false);
    show(l.progressBar, false);
    // Only an mp4 gets the play button: on a desktop for either kind, on a camera screen for a
    // flat video only. onPreviewClicked refuses the same panorama case.
    show(l.exportViewPlayButton,
         isMp4Output() && ((form & FORM_DESKTOP) || ((form & FORM_CAMERA_SCREEN) && !mInfo.isPano)));
    show(l.exportCompleteInfo, true);
    show(l.saveToGallery, !(form & FORM_CAMERA_SCREEN));
    show(l.completeButton, true);
    if (success) {
        setLabel(l.exportTitle, "exportFinishInfo");
        if (form & FORM_DESKTOP) {
            setLabel(l.saveToGalleryLable, mInfo.outputPath.c_str());
            // Flat and panorama exports are counted separately and stored as text; a count not yet
            // present starts from 0 and becomes "1".
            const char* key = mInfo.isPano ? "Export_count_s" : "Export_count";
            gMediaPreferences.setString(key, std::to_string(getMediaPrefInt(key, 0) + 1));
        } else {
            setLabel(l.saveToGalleryLable, "savedToGalleryInfo");
        }
    } else {
        setLabel(l.exportTitle, "exportFailInfo");
        // The button keeps its click handler and only looks like a cancel button. onComplete then
        // closes the panel without asking the host to save, because mEndState is false.
        if (l.completeButton) {
            if (TextLabel* caption = l.completeButton->findChildTextLabel()) {
                caption->setText("cancelOption");
                caption->color = {0, 0, 0, 1};
            }
            l.completeButton->color = {0.957f, 0.957f, 0.957f, 1};
        }
        show(l.shareTo, false);
        show(l.saveToGallery, true);
        show(l.saveToGalleryImage, false);
        // The notice would claim a saved file; the title says what happened.
        show(l.saveToGalleryLable, false);
    }
    // Run once at the end, after all changes of text and visibility that can move other widgets.
    updateLayout();
}

bool ExportingPanel::onKeyDown(SDL_Scancode key) {
    if (static_cast<int>(key) != kScancodeAcBack) return false;
    logInfo("SDL_SCANCODE_AC_BACK ExportingDialog");
    confirmCancelExport();
    return true;
}

void ExportingPanel::confirmCancelExport() {
    // Only a success closes without a question.
    if (mEndState) {
        if (mHost) mHost->closeExportingPanel();
        return;
    }
    mCancelAsked = true;
    if (mHost) {
        mHost->showMessageDialog("confirmCancelExportInfo", "ConfirmOption", "cancelOption",
                                 [this](bool confirmed) { onCancelConfirmed(confirmed); });
    }
}

void ExportingPanel::onCancelConfirmed(bool confirmed) {
    mCancelAsked = true;
    if (confirmed) {
        // Deleting the job joins its thread, so it no longer writes the file when that is moved to
        // the recycle bin.
        mJob.reset();
        if ((currentForm() & FORM_DESKTOP) && !moveToRecycleBin({mInfo.outputPath})) {
            logError("moveToRecycleBin error:%s", mInfo.outputPath.c_str());
        }
        if (mHost) mHost->closeExportingPanel();
        return;
    }
    if (mEndState) sendResultReports();
}

void ExportingPanel::onComplete() {
    // Copied to locals because closing deletes the panel. The save request follows the closing, so
    // the host hears of the closed panel first.
    const bool succeeded = mEndState;
    const bool pano = mInfo.isPano;
    const bool desktop = (currentForm() & FORM_DESKTOP) != 0;
    ExportingPanelHost* host = mHost;
    if (host) host->closeExportingPanel();  // the panel is gone from here on
    if (succeeded && !desktop) {
        report(HOST_SAVE_EXPORT, pano ? 1.0f : 0.0f, "");
        logInfo("send save export message");
    }
}

void ExportingPanel::onPreviewClicked() {
    if (!mEndState) return;
    // A desktop opens the file itself and still goes on to the report below; a panorama on a
    // camera screen stops before it.
    if (currentForm() & FORM_DESKTOP) {
        SDL_OpenURL(mInfo.outputPath.c_str());
    } else if ((currentForm() & FORM_CAMERA_SCREEN) && mInfo.isPano) {
        return;
    }
    report(HOST_PLAY_EXPORT, 0, "");
    logInfo("send save export play message");
}

void ExportingPanel::onShareItem(int index) {
    if (!mLayout.shareToBG) return;
    Button* item = index >= 0 && index < static_cast<int>(mLayout.shareToBG->mItems.size())
                       ? mLayout.shareToBG->mItems[static_cast<size_t>(index)]
                       : nullptr;
    if (!item) return;
    const ImageLabel* image = item->findChild<ImageLabel>();
    const unsigned id = image ? image->textureId : 0;
    if (id == kShareFacebook) {
        report(HOST_SHARE, 2.0f, "");
        logInfo("send share to facebook message");
    } else if (id == kShareTiktok) {
        report(HOST_SHARE, 1.0f, "");
        logInfo("send share to tiktok message");
    } else if (id == kSkipAlbum) {
        report(HOST_SHARE, 0, "");
        logInfo("send share to skip_album message");
    }
    // The entries act as push buttons, not as a lasting choice, so the check is taken back and the
    // same entry can be tapped again.
    item->setCheck(false, false);
}

void ExportingPanel::updatePreviewTexture() {
    if (!mHost || !mLayout.previewImageLabel) return;
    auto [boxW, boxH] =
        exportPreviewBox(currentForm(), mInfo.width, mInfo.height, mInfo.isPano, mHost->getViewAspect());
    // The box is in layout units; the scale turns it into whole pixels, dropping fractions.
    const int w = static_cast<int>(boxW * UI_SCALE), h = static_cast<int>(boxH * UI_SCALE);
    cv::Mat picture;
    // All checks come before any GL call, so a failed capture leaves the earlier picture on
    // screen. The upload reads four bytes per pixel, hence the type test.
    if (w <= 0 || h <= 0 || !mHost->captureView(picture, mInfo.width, mInfo.height, w, h) ||
        picture.empty() || picture.type() != CV_8UC4) {
        return;
    }
    const GLuint texture = createTextureObject(GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The upload expects rows without gaps, so a picture with padded rows is cloned into packed
    // memory. The temporary clone lives until the call returns, by which time GL has copied the
    // pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.cols, picture.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.isContinuous() ? picture.data : picture.clone().data);
    if (mPreviewTexture.texture) {
        const GLuint old = mPreviewTexture.texture;
        glDeleteTextures(1, &old);
    }
    mPreviewTexture = ImageBase::TextureInfo{};
    mPreviewTexture.texture = texture;
    mPreviewTexture.width = static_cast<uint32_t>(picture.cols);
    mPreviewTexture.height = static_cast<uint32_t>(picture.rows);
    ImageLabel* label = mLayout.previewImageLabel;
    label->textureId = 0;
    // The label points at the panel's own member, so later pictures change the contents behind the
    // same pointer.
    label->texture = &mPreviewTexture;
    // The size is reset before the layout runs, so that one worked out for an earlier picture is
    // not kept.
    label->mWidth = -1;
    label->mHeight = -1;
    (label->mParent ? label->mParent : label)->updateLayout();
}

}  // namespace Editor
