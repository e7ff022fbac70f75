#pragma once
// The AI-tracking client: the only code that talks to the tracking library. It renders the
// stitched panorama into its own 1024 x 512 frame buffer once per displayed frame of the
// AI-tracking mode; without a target it hands that frame to the library's person detection
// (asynchronous, results on the library's worker thread), with a target it runs the library's
// synchronous tracking step, answering the library's view requests by rendering rolled crops of
// the panorama. It keeps the latest detections, the selected target and the count of failed
// steps, and tells its listener when the target is dropped.
//
// Images reach the library top row first: the `draw` callable renders the panorama with its top
// on the frame buffer's row 0, so a glReadPixels read-back is already in the library's order, for
// the whole panorama and for every crop.
//
// UI thread with the GL context current, except the detection callback, which writes the
// detection list under its mutex on the library's thread.
#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gl/FboBuffer.h"
#include "render/DrawableBase.h"
#include "render/InterfacePrograms.h"
#include "timeline/KeyFrame.h"
#include "tracker/ObjectInfo.h"
#include "views/QmzLibrary.h"

namespace gf::Detection {

enum Message : int32_t {
    TRACK_LOST = 0,  // the target was dropped after too many failed steps; the argument is 0
};

class Detection {
public:
    // functions: the library's calls; null binds the shipped library (qmzLibrary()) when
    // tracking first needs it. The constructor does not contact the library.
    explicit Detection(const QmzFunctions* functions = nullptr);
    ~Detection();
    Detection(const Detection&) = delete;
    Detection& operator=(const Detection&) = delete;

    // One step per displayed frame: `draw` renders the stitched panorama, top row first, into
    // the bound frame buffer. False only while the library cannot be initialised (nothing drawn).
    bool drawFboBegin(const std::function<void()>& draw);
    // The one way the target changes: a copy of `box`, or none (which also empties the
    // detections). Zeroes the lost count.
    void setSelected(const ObjectInfo* box);

    std::vector<ObjectInfo> detections();
    void setDetections(std::vector<ObjectInfo> detections);
    std::optional<ObjectInfo> target() const { return mHasTarget ? std::optional<ObjectInfo>(mTarget) : std::nullopt; }
    bool hasTarget() const { return mHasTarget; }
    // False when the library is absent or lacks a function: tracking cannot run at all.
    // The first call binds the shipped library when none was given.
    bool available() {
        const QmzFunctions* f = functions();
        return f && f->init && f->detection && f->tracking && f->release;
    }

    // The library's view requests during a tracking step (see QmzRenderView), on this panorama
    // rolled by `shift` (u read at u - shift).
    cv::Mat renderView(float shift, float a, float b, float c, float d);
    void onResult(std::vector<ObjectInfo>& detections, const cv::Mat& image, int64_t frameIndex);
    void dumpDebugImage(const std::string& name, cv::Mat image, const std::vector<ObjectInfo>& boxes);

    cv::Mat mViewImage;   // 256 x 256 RGBA, the last crop
    cv::Mat mFrameImage;  // 512 x 1024 RGBA, the last whole panorama read back
    bool mInitialized = false;
    FboBuffer mFrameFbo{GL_RGBA};
    FboBuffer mViewFbo{GL_RGBA};
    FboBuffer mFullFbo{GL_RGBA};
    PlaneProgram mProgram{false, YUV_TYPE_RGBA};
    DrawableQuad mQuad;
    void* mHandle = nullptr;
    std::vector<ObjectInfo> mDetections;
    std::mutex mDetectionsMutex;
    ObjectInfo mTarget;
    bool mHasTarget = false;
    int32_t mLostCount = 0;
    int32_t mLostLimit = 10;
    std::function<void(Message, int32_t)> mListener;
    std::string mDebugDir;

private:
    const QmzFunctions* functions();
    const QmzFunctions* mFunctions = nullptr;
    bool mBound = false;
    int32_t mLastInitError = 0;  // the failure already logged, so a failing library logs once
};

// Incremented once per step after the panorama was drawn; the frame index of detection requests
// and the number in debug file names.
extern std::atomic<int64_t> gDetectionFrameIndex;

// The `draw` of a step: the stitched frame `texture` (its top at v = 1, as every stitched frame
// holds it) drawn over the bound target upside down, its top on row 0, where the library reads
// the top of a glReadPixels image.
void drawStitchedTopFirst(PlaneProgram& program, const DrawableBase& quad, GLuint texture);

// The zero-padded debug name of a frame: at least four digits, then the suffix.
std::string debugImageName(int64_t frameIndex, const char* suffix);

// The tracking sample of a target box: yaw (degrees in [0, 360)) and pitch (degrees, -90 at the
// top) of its centre.
void trackSampleAngles(const ObjectInfo& box, float& yaw, float& pitch);
// The KEYFRAME_TRACK_DATA sample of a target box for a window at a play time (microseconds).
KeyFrameBase trackSample(const ObjectInfo& box, int window, int64_t timeUs);

}  // namespace gf::Detection

// The one client, set by the player panel unless "player_mode" is given.
extern gf::Detection::Detection* gDetection;
