#pragma once
// The edit model of the open media: one list of key frames, the AI-tracking view samples, and the
// values derived from them (view direction and zoom, kept ranges, speed, output duration), with
// their key-frame text file.
//
// Threads: every change and every operation here runs on the UI thread, except the ones marked
// "any thread". Those read the last published `KeyFrameSnapshot`: every operation of the manager
// that changes the list publishes a new one before it returns; code that writes fields of a key
// frame directly (an editor state changing a parameter, the playback clock moving the open range's
// end) calls `publishSnapshot()` when it is done.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "timeline/KeptRanges.h"
#include "timeline/KeyFrame.h"
#include "timeline/KeyFrameManagerBase.h"
#include "timeline/KeyFrameSnapshot.h"
#include "timeline/Published.h"

namespace Editor {

class KeyFrameManager : public gf::KeyFrameManagerBase {
public:
    // (field of view in degrees, eye distance) of a zoom on the camera of the view being drawn.
    using ZoomToFovDistance = std::function<std::pair<float, float>(float zoom)>;

    KeyFrameManager();
    ~KeyFrameManager() override;

    // Key frames of a kind for a window (wid -1: any window).
    bool hasKeyFrame(int wid, int type) const;
    // Starts a key frame at `time`, appended at the end of the list; it becomes mEditingKeyFrame.
    // A key frame still being added is finished first. Null when the time lies on an existing key
    // frame of the kind and window (AI tracking excepted).
    KeyFrame* startAddKeyFrame(int wid, int64_t time, int type);
    // Finishes mEditingKeyFrame: drops empty and too short ranges, orders the ends, sorts the list,
    // completes an AI-track range from the pending samples and saves auto-save kinds.
    void stopAddKeyFrame();
    void deleteKeyFrameAt(int wid, int64_t time, int type);
    // Deletes every key frame of the kind. A key frame of another kind still being added is
    // finished first.
    void deleteKeyFramesOfType(int type);
    // Deletes every key frame and sample and the description; the file path, the pending samples,
    // the duration and the tolerance stay.
    void clear();
    // Writes the one aspect key frame at time 0. Nothing is saved.
    void setAspectKeyFrame(int value);
    void getKeyFramesOfType(int type, std::vector<KeyFrameBase>& out) const;
    // Drops the samples that no AI-track key frame of their window covers, then sorts by t0.
    void pruneTrackSamples(std::list<KeyFrameBase>& samples);
    // The key frame of a kind for a window at a time (the shared rule), or null.
    KeyFrame* findKeyFrameAt(int wid, int64_t time, int type);

    // View direction at a time: yaw, pitch, roll in params 0..2 of mTrackViewResult, or null when
    // nothing steers the view. The result is overwritten by the next call.
    KeyFrameBase* getTrackViewAt(int wid, int64_t time, bool ignoreTrackSamples);
    // Zoom at a time in params 3..5 ("scale", "fov", "distance") of mViewResult: scale -2 = no zoom
    // key frame applies, -1 = use fov and distance. Overwritten by the next call.
    KeyFrameBase* getViewAt(int wid, int64_t time, const ZoomToFovDistance& zoomToFovDistance);
    // The same on a camera with `zoomToFovDistance(float)` returning (fov, distance).
    template <class Camera>
    KeyFrameBase* getViewAt(int wid, int64_t time, Camera* camera) {
        return getViewAt(wid, time, [camera](float zoom) {
            auto [fov, distance] = camera->zoomToFovDistance(zoom);
            return std::pair<float, float>(fov, distance);
        });
    }

    // Kept ranges of the current cut key frames, [0, mDuration] without any. The second form
    // replaces the program-wide list.
    void getKeptRanges(KeptRangeVector& out) const;
    void getKeptRanges(KeptRangeList& out) const;
    // Sum of the AI-track ranges' lengths, the one being added left out.
    int64_t getTrackedDuration() const;
    // Any thread: speed factor at a media time (window 0 only), at least MIN_SPEED_FACTOR.
    float getSpeedAt(int64_t time) const;
    // Any thread: appends the speed segments and adds kept lengths (does not clear `out`). Like
    // getSpeedAt, it counts the speed key frames of window 0 only.
    void getSpeedSegments(std::vector<SpeedSegment>& out) const;
    // Any thread: output duration after cuts and the speed key frames of window 0, at least 1.
    int64_t outputDurationAfterSpeed(const KeptRangeVector& ranges) const;

    // Any thread: the last published copy of the list.
    std::shared_ptr<const KeyFrameSnapshot> snapshot() const;
    // Publishes the list as it is now.
    void publishSnapshot();

    // Writes the list to mFilePath (nothing when it is empty; removes the file when the list is
    // empty), finishing an open key frame first. The file is replaced as a whole through a
    // temporary file, so a failed write leaves the previous file.
    void save();
    // Clears the model and reads `source`: the file it names when that exists, else the text itself
    // (a template). mFilePath becomes savePath; when the named file cannot be read it becomes empty,
    // so that no later save replaces the unread file. False when the file could not be read.
    bool read(const std::string& source, const std::string& savePath);

    std::string mFilePath;           // the key-frame file; empty: nothing is saved
    std::list<KeyFrame> mKeyFrames;  // elements keep their address (labels and states point in)
    std::array<std::list<KeyFrameBase>, 4> mTrackSamples;  // AI-tracking view samples per window
    std::list<KeyFrameBase> mPendingTrackSamples;          // samples of the AI-track range being added
    KeyFrameBase* mEditingKeyFrame = nullptr;              // the key frame being added, into mKeyFrames
    int64_t mDuration = 0;                                 // media duration, microseconds
    int64_t mSnapTolerance = 0;  // microseconds within which a point key frame lies at a time

private:
    std::list<KeyFrame>::iterator iteratorOf(const KeyFrameBase* keyFrame);
    void sortKeyFrames();
    void completeTrackRange(KeyFrame& range);
    void parseLine(const std::string& line);

    Published<KeyFrameSnapshot> mSnapshot;
};

}  // namespace Editor

// The one key-frame manager of the program, constructed before main.
extern Editor::KeyFrameManager gKeyFrameManager;
// The playhead, microseconds of media time; written by the playback clock, read by any thread.
extern std::atomic<int64_t> currentPlayTime;
