#pragma once
// The screen shown while an export runs and after it ends. It prepares the player and the export
// view, starts the export job (a video) or asks the player for the still (a photo), passes every
// frame the player draws on to the job, shows progress, the estimated size and a preview picture,
// throttles the export while the camera's battery is hot, and at the end shows the result: success
// only when the job or the still writer reported a complete file. With the option "console" it
// ends the program instead, leaving the outcome in consoleExportResult() for the exit code.
//
// Threads: construction, pushFrame, events, clicks, the end screen and destruction on the UI
// thread. The export job's thread "encodeRun" runs the progress and finished callbacks (hence
// updateProgress and onExportEnd); what they change on screen goes through the panel's task queue.
// The job is deleted, joining that thread, before any widget of the panel is destroyed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "export/ExportPaths.h"
#include "export/ExportingPanelHost.h"
#include "export/RecordUtil.h"
#include "media/AudioPacket.h"
#include "media/ExportInfo.h"
#include "ui/ImageBase.h"
#include "ui/LayoutBase.h"
#include "ui/TextureCache.h"
#include "ui/UIBase.h"

namespace Editor {

class Button;
class ButtonGroup;
class ColorLabel;
class HorizontalLayout;
class ImageLabel;
class ProgressBar;
class TextLabel;
class VerticalLayout;

class ExportingPanel : public UIBase {
public:
    // `visible` false: the headless export of the start-up options; `start` false: nothing to
    // encode, the export ends at once as a success.
    ExportingPanel(UIBase* parent, const StitchVideo::ExportInfo& info, StitchVideo::AudioPacket* audio,
                   bool visible, bool start, ExportingPanelHost* host);
    ~ExportingPanel() override;

    // The AC back key (scan code 270) asks to cancel; other keys are declined.
    bool onKeyDown(SDL_Scancode key) override;
    // ON_EXPORT_PROGRESS moves the bar; ON_STILL_EXPORT_READY writes the still.
    void onSDLMessage(const SDL_Event& e) override;

    // Every frame the player draws while the panel exists, once more with INT64_MAX at the end.
    // True: taken, the player advances; false: offer it again.
    bool pushFrame(int64_t timeUs, UIBase* view, UIPrograme& ctx);
    // Any thread.
    void updateProgress(float fraction, bool logNow, int64_t frameCount);
    // Any thread; runs once per export.
    void onExportEnd(bool success);
    // The close button and the back key.
    void confirmCancelExport();
    // Any thread (reads the key frames through their snapshot).
    std::string buildStatistics();

    bool jobStarted() const { return mJob != nullptr; }
    bool endState() const { return mEndState.load(); }

    // The outcome of the last export that ended with the option "console": -1 none yet, 0 the
    // file is complete with its metadata, 1 it failed. Any thread.
    static int consoleExportResult();
    // A console export's failure: the cause the program's last line names (the first one noted
    // wins), and the end of the program. Any thread.
    static void failConsoleExport(const std::string& cause);
    static std::string consoleFailureCause();

    struct ExportingPanelLayout : LayoutBase {
        explicit ExportingPanelLayout(ExportingPanel* panel);
        ImageLabel* backImageButton = nullptr;
        Button* completeButton = nullptr;
        UIBase* exportCompleteInfo = nullptr;
        TextLabel* exportTitle = nullptr;
        ImageLabel* exportViewPlayButton = nullptr;
        UIBase* exportingInfo = nullptr;
        TextLabel* fileSizeTextLabel = nullptr;
        ImageLabel* previewImageLabel = nullptr;
        ProgressBar* progressBar = nullptr;
        HorizontalLayout* saveToGallery = nullptr;
        ImageLabel* saveToGalleryImage = nullptr;
        TextLabel* saveToGalleryLable = nullptr;
        VerticalLayout* shareTo = nullptr;
        ButtonGroup* shareToBG = nullptr;
        ColorLabel* toHotTip = nullptr;
    };

    bool mStart;
    StitchVideo::ExportInfo mInfo;
    int64_t mEncodeTimeUs = 0;
    bool mPreviewFromExport = false;
    std::chrono::steady_clock::time_point mStartTime;
    ExportingPanelLayout mLayout;
    ImageBase::TextureInfo mPreviewTexture;
    std::atomic<int64_t> mThrottleMs{0};
    std::atomic<bool> mEndState{false};
    std::atomic<bool> mCancelAsked{false};
    std::unique_ptr<RecordUtil> mJob;

private:
    void showEndScreen(bool success);
    void onCancelConfirmed(bool confirmed);
    void onComplete();
    void onPreviewClicked();
    void onShareItem(int index);
    void updatePreviewTexture();
    void sendResultReports();
    bool isJpgOutput() const;
    bool isMp4Output() const;

    ExportingPanelHost* mHost;
    StitchVideo::AudioPacket* mAudio;
    // Taken on the UI thread at construction; the statistics read them on the encoder thread.
    int64_t mOutputDurationUs = 0;
    int mAspectIndex = 0;
    float mFov = 0;
    float mSourceFps = 0;
    std::atomic<bool> mEnded{false};  // onExportEnd ran
    // The output file before the job started: a failed job removes only what it wrote.
    OutputFileStamp mOutputBefore;
};

}  // namespace Editor
