#pragma once
// The gyro-editing state (mode 21): a flat video is recorded while the 360-degree media plays and
// the view is steered by the camera's own orientation. Every drawn frame a smoothed orientation
// rotates the view; dragging turns it sideways and zooms it. The record button starts and stops a
// recording job that encodes exactly the frames shown, each recording into a file of its own
// beside the media ("_out.mp4", then "_out_01.mp4", ...); a storage check refuses or stops a
// recording when less than 1 GiB is left. The state edits no key frames: on entry the list is
// cleared and the whole media is the one kept range.
//
// The orientation comes from the media's own motion log at the shown frame's time (the export
// view's sensor helper): on the desktop there is no live camera to feed one, and the recorded
// camera's turns are what a desktop user has. For tests, the environment variable
// "ORVEX_GYRO_TEST_YAW_RATE" (degrees a second) replaces that source by a turn about the vertical
// at that rate over media time, and "ORVEX_GYRO_TEST_FREE_MIB_FILE" names a file whose number
// (MiB) answers the free-space query each time it is asked (the real query while it holds none).
//
// Threads: UI thread, except the recording job's callbacks, which run on its encoder thread and
// only post tasks to the state.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/ExportInfo.h"
#include "states/EditorStateEditBase.h"
#include "states/GyroRecording.h"
#include "timeline/KeptRanges.h"

namespace Editor {

class ButtonGroup;
class ColorLabel;
class HorizontalLayout;
class ImageLabel;
class RecordUtil;
class ScrollBar;
class TextLabel;

// The quaternion (x, y, z, w) of a turn by `degrees` about the vertical (y) axis.
std::array<float, 4> yawQuaternion(float degrees);
// One smoothing step from `current` toward `target` (normalised linear blend by `amount`, the
// shorter way round); an all-zero `current` takes the target at once.
void smoothOrientation(float current[4], const float target[4], float amount);
// The played fraction of the kept ranges at media time `timeUs` (1 when they are empty).
float keptFraction(const KeptRangeVector& ranges, int64_t timeUs);

class EditorStateGyroEditing : public EditorStateEditBase {
public:
    struct GyroLayout : LayoutBase {
        GyroLayout();
        ImageLabel* closeFilterButton = nullptr;
        UIBase* filterBack = nullptr;
        UIBase* filterButton = nullptr;
        ImageLabel* fovBarBack = nullptr;
        UIBase* fovPos = nullptr;
        ImageLabel* helpTip = nullptr;
        UIBase* noneFilterButton = nullptr;
        HorizontalLayout* pauseTag = nullptr;
        ImageLabel* playButton = nullptr;
        ColorLabel* playProgress = nullptr;
        ColorLabel* playProgressBack = nullptr;
        ImageLabel* recordButton = nullptr;
        HorizontalLayout* recordTime = nullptr;
        TextLabel* recordTimeText = nullptr;
        ColorLabel* seekbarBack = nullptr;
        ButtonGroup* tempBG = nullptr;
        ScrollBar* tempScrollBar = nullptr;
    };

    // The orientation of a shown frame: true with `quat` (x, y, z, w) filled.
    using OrientationSource = std::function<bool(int64_t frameTimeNs, float quat[4])>;

    explicit EditorStateGyroEditing(UIBase* parent);
    ~EditorStateGyroEditing() override;

    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    void onPlaybackEnd() override;
    bool onFrameDrawn(UIPrograme& ctx, int64_t frameTimeUs) override;
    // Leaves the player (the argument is not used).
    void onBackButton(bool ask) override;

    // False (logged) when the output folder has less than 1024 MiB available.
    bool checkAvailableSpace();
    void onRecordClicked();
    void onPlayClicked();
    bool recording() const { return mRecordUtil != nullptr; }
    // The file the running (or last) recording writes.
    const std::string& recordingPath() const { return mExportInfo.outputPath; }

    GyroLayout mGyroLayout;
    std::unique_ptr<RecordUtil> mRecordUtil;
    int64_t mSinceEntryUs = 0;
    int64_t mSpaceCheckCountdownUs = 0;
    int64_t mLastStopRecordTimeUs = 0;
    float mOrientation[4] = {0, 0, 0, 0};
    StitchVideo::ExportInfo mExportInfo;
    OrientationSource mOrientationSource;
    SpaceQuery mSpaceQuery;

private:
    // Ends the running recording: the end marker closes the file (with a render context seen).
    // With `lockOut` the record button rests for half a second.
    void stopRecording(bool lockOut);
    // The encoder thread: the host's result, and a toast when the file was not written.
    void onRecordingFinished(const std::string& path, bool success);
    // Waits (bounded) until the stopped recording has closed its file, then deletes it.
    void waitForFinishingJob();
    // Deletes the stopped recording once it has closed its file.
    void finishedJobs();
    std::unique_ptr<RecordUtil> mFinishingJob;
    // Hands the shown frame to the running recording.
    void pushShownFrame(int64_t frameTimeUs);
    int64_t mLastPushedUs = -1;
    int mPushesOfLast = 0;
    bool mHalfStep = false;
    // The path the base output path gives for a new recording.
    std::string mBaseOutputPath;
    UIPrograme* mContext = nullptr;
};

}  // namespace Editor
