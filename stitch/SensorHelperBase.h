#pragma once
// The sensor helper: a camera's motion data turned into stabilising rotations, GPS values, a
// track picture and markers. Reached by the rest of the program only through the C functions of
// stitch/SensorHelperApi.h.
//
// Threads: the UI thread creates, uses and releases a helper. A helper made for a video has one
// reader thread (stitch/MotionLog.cpp) that is the only caller of handleEvent and so the only
// writer of the filter, the frame-time queue, the markers, the GPS track, the event counts and the
// accelerometer state. Four locks each guard one container (filter history, frame times, markers,
// GPS track) and are never held together; values both threads touch are atomics.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stitch/GpsTrack.h"
#include "stitch/OrientationFilter.h"
#include "stitch/RotationMath.h"

namespace algo {

// One 32-byte motion-log record, little-endian as stored. The payload depends on the type.
struct ImuEvent {
    int32_t type = 0;
    int32_t padding = 0;
    int64_t timeNs = 0;  // sensor clock
    uint8_t payload[16] = {};

    float floatAt(int index) const;    // index 0..3: bytes 16 + 4 index
    double doubleAt(int index) const;  // index 0..1: bytes 16 + 8 index
    int64_t int64At(int index) const;  // index 0..1
};
static_assert(sizeof(ImuEvent) == 32, "motion-log records are 32 bytes");

// The 64-byte header of the motion log.
struct StabFileHeader {
    char magic[4] = {};  // "STAB"
    int32_t unused = 0;
    int32_t axisFlag = 0;    // not 0: stabilisation mode 3, 0: mode 2
    float rotation[4] = {};  // sensor frame to camera frame, x y z w; used when |w| > 0.001
    int32_t cameraType = 0;
    uint8_t reserved[32] = {};
};
static_assert(sizeof(StabFileHeader) == 64, "the motion-log header is 64 bytes");

// Motion-log record types.
enum ImuEventType : int32_t {
    kImuAccelerometer = 1,
    kImuAccelerometerUncalibrated = 35,
    kImuGyroscope = 4,
    kImuGyroscopeUncalibrated = 16,
    kImuGravity = 9,
    kImuFrameTime = 100,
    kImuMarker = 103,
    kImuGpsPosition = 110,
    kImuGpsSpeed = 111,
    kImuEndOfRecording = 999,
};

// A marker press: the helper holds the sensor time in nanoseconds; handed out, the time is in
// media microseconds. The duration is as recorded (the timeline reads it as microseconds).
struct SensorMarker {
    int64_t time = 0;
    int64_t duration = 0;
};

// A quaternion shared between threads as one whole value.
class AtomicQuaternion {
public:
    explicit AtomicQuaternion(const Quaternion& q = {}) : mValue(q) {}
    Quaternion load() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mValue;
    }
    void store(const Quaternion& q) {
        std::lock_guard<std::mutex> lock(mLock);
        mValue = q;
    }

private:
    mutable std::mutex mLock;
    Quaternion mValue;
};

class SensorHelperBase {
public:
    SensorHelperBase(const char* mediaPath);
    SensorHelperBase(const SensorHelperBase&) = delete;
    SensorHelperBase& operator=(const SensorHelperBase&) = delete;

    // One motion-log record, on the reader thread.
    virtual void handleEvent(const ImuEvent* event, int ignored, bool useGravity) = 0;
    virtual ~SensorHelperBase();
    // Timestamp offset and rolling-shutter duration from the media height, on the reader thread.
    virtual void stabSetMediaHeightInfo(int cameraType, int mediaHeight, float fps) = 0;

    // Media clock mappings (nanoseconds; saturated so INT64_MAX stays the latest time).
    int64_t rotationTimeOf(int64_t mediaTimeNs) const;
    int64_t gpsTimeOf(int64_t mediaTimeNs) const;
    // Sensor time of a marker to media microseconds.
    int64_t markerMediaTimeUs(int64_t sensorTimeNs) const;

    bool isLoading() const { return mLoading.load(); }
    bool hasReaderThread() const { return mReaderThread.joinable(); }
    // Records dispatched so far by the reader.
    int64_t dispatchedCount() const { return mDispatchedCount.load(); }
    // Snapshot of the per-type record counts; complete once loading has ended.
    std::map<int32_t, int64_t> eventTypeCounts() const;

    OrientationFilter filter;
    Quaternion mFixedStabReference;     // UI thread
    std::atomic<int32_t> mStabMode{3};  // also written by the reader (header)
    // A mode set through stabSetMode is the caller's choice: the reader's header mode, which can
    // arrive after it, then leaves it alone. Both writers take the mutex.
    std::mutex mStabModeMutex;
    bool mStabModeChosen = false;  // under mStabModeMutex
    // The reader's mode from the motion log or photo keys, unless a mode was chosen already.
    void storeHeaderStabMode(int32_t mode) {
        std::lock_guard<std::mutex> lock(mStabModeMutex);
        if (!mStabModeChosen) mStabMode.store(mode);
    }
    float mStabSmoothing = 0.05f;       // UI thread
    int32_t mStabSubMode = 0;           // UI thread
    int64_t mMp4Time = 0;               // set before the reader starts
    double mMemomotionTimeMulti = 1.0;  // set before the reader starts
    std::atomic<int64_t> mImuTimestampOffset{0};
    std::atomic<int64_t> mEventFileStopTime{0};
    std::atomic<int64_t> mRollingShutterDuration{0};
    mutable std::mutex mFrameTimeLock;
    std::deque<ImuEvent> mFrameTimeEvents;      // guarded by mFrameTimeLock, in time order
    float mSmoothQuaternion[4] = {0, 0, 0, 0};  // UI thread; all 0 = not started
    AtomicQuaternion mCalibratedImuToCameraRotation;
    AtomicQuaternion mImuToCameraRotation;
    mutable std::mutex mEventCountLock;
    std::map<int32_t, int64_t> mEventTypeCounts;  // guarded by mEventCountLock
    std::atomic<bool> mHasGps{false};
    std::unique_ptr<GpsTrack> mGpsTrack;
    mutable std::mutex mMarkerLock;
    std::vector<SensorMarker> mMarkers;  // guarded by mMarkerLock
    std::atomic<float> mGyroscopeRate{800};
    std::thread mReaderThread;
    std::atomic<bool> mLoading{true};
    float mLastGyroY = 0;    // reader thread
    float mGyroSign = 1.0f;  // reader thread
    // Accelerometer decimation counter, one per helper so that helpers loading at once do not
    // share it; reader thread only.
    int64_t mAccelCounter = -1;
    std::atomic<int64_t> mDispatchedCount{0};
    // Set by the first bounded rotation wait that ran out, so that a log still loading is reported
    // once per helper (each helper loads its log once), not once per frame.
    std::atomic<bool> mStabWaitGaveUp{false};

protected:
    void countEvent(int32_t type);
    // Stops and joins the reader; called first by the concrete destructor.
    void stopReader();

private:
    void loadCalibration();
};

// The camera's calibration file and debug file, below the camera root.
inline constexpr const char* kCalibrationFilePath = "/efs/panoconfig.txt";
inline constexpr const char* kDebugFilePath = "/sdcard/tessary/.config/pano.ini";

}  // namespace algo
