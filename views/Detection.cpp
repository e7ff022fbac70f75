/*
 * Runs one AI-tracking step per call of drawFboBegin: it sets up the library if needed, draws the
 * panorama into mFrameFbo and then either tracks the target or queues a detection. Tracking calls
 * back into renderView during the step, on the same frame, and its result replaces mTarget;
 * detection reports later through onResult, which stores the list for detections(). setSelected
 * switches between the two modes, and a run of failed tracking steps calls it to drop the target.
 * Small helpers turn a box into angles and key frame samples.
 */
#include "views/Detection.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "base/Log.h"
#include "gl/ProgramBase.h"
#include "render/Matrix4.h"
#include "timeline/KeyFrameType.h"
#include "base/FrameRequest.h"

gf::Detection::Detection* gDetection = nullptr;

namespace gf::Detection {

std::atomic<int64_t> gDetectionFrameIndex{0};

namespace {

constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 512;
constexpr int kViewSize = 256;

// Horizontal repeat lets renderView read u beyond 0..1 and come round the panorama's seam;
// vertically there is nothing to wrap to, so the edge rows are held.
void setupFbo(FboBuffer& fbo) {
    fbo.mFormat = GL_RGBA;
    fbo.mType = GL_UNSIGNED_BYTE;
    fbo.mWrapS = GL_REPEAT;
    fbo.mWrapT = GL_CLAMP_TO_EDGE;
    fbo.mContentTime = -1;
}

}  // namespace

void drawStitchedTopFirst(PlaneProgram& program, const DrawableBase& quad, GLuint texture) {
    // In column-major order, element 5 scales y and element 13 moves it.
    Matrix4 flip;  // t' = 1 - t
    flip[5] = -1;
    flip[13] = 1;
    const Matrix4 identity;
    glDisable(GL_BLEND);
    program.draw(identity.data(), flip.data(), texture, 0, 0, quad);
}

// Frame 7 with "_detection" gives "0007_detection", frame 12345 gives "12345_detection". Names
// longer than 63 characters are cut.
std::string debugImageName(int64_t frameIndex, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%04" PRId64 "%s", frameIndex, suffix);
    return name;
}

void trackSampleAngles(const ObjectInfo& box, float& yaw, float& pitch) {
    yaw = (box.x + box.w * 0.5f) * 360.0f;
    if (yaw < 0) yaw += 360.0f;
    else if (yaw >= 360.0f) yaw -= 360.0f;
    pitch = (box.y + box.h * 0.5f) * 180.0f - 90.0f;
}

KeyFrameBase trackSample(const ObjectInfo& box, int window, int64_t timeUs) {
    KeyFrameBase sample;
    sample.wid = int16_t(window);
    sample.type = KEYFRAME_TRACK_DATA;
    sample.trans = 3;
    sample.t0 = timeUs;
    sample.t1 = timeUs + 1;
    sample.point = false;
    trackSampleAngles(box, sample.params[0], sample.params[1]);
    sample.params[2] = 0;
    sample.params[3] = -1;
    return sample;
}

// Both images get their full size here because glReadPixels later writes straight into their
// memory. Given functions count as bound already, so functions() won't replace them.
Detection::Detection(const QmzFunctions* functions)
    : mViewImage(kViewSize, kViewSize, CV_8UC4, cv::Scalar::all(0)),
      mFrameImage(kFrameHeight, kFrameWidth, CV_8UC4, cv::Scalar::all(0)),
      mFunctions(functions),
      mBound(functions != nullptr) {
    setupFbo(mFrameFbo);
    setupFbo(mViewFbo);
    setupFbo(mFullFbo);
}

const QmzFunctions* Detection::functions() {
    if (!mBound) {
        mFunctions = qmzLibrary();
        // Set even when qmzLibrary() returned null, so a missing library is looked up once and not
        // on every frame.
        mBound = true;
    }
    return mFunctions;
}

Detection::~Detection() {
    // Joins the library's worker: no onResult runs after this.
    if (mInitialized && mFunctions) mFunctions->release(mHandle);
    mHandle = nullptr;
}

// Returns a copy, as the library's thread may replace the list at any moment.
std::vector<ObjectInfo> Detection::detections() {
    std::lock_guard<std::mutex> lock(mDetectionsMutex);
    return mDetections;
}

void Detection::setDetections(std::vector<ObjectInfo> detections) {
    std::lock_guard<std::mutex> lock(mDetectionsMutex);
    mDetections = std::move(detections);
}

void Detection::setSelected(const ObjectInfo* box) {
    logInfo("qmz setSelected %p", box ? static_cast<const void*>(&mTarget) : nullptr);
    mLostCount = 0;
    if (box) {
        mTarget = *box;
        mHasTarget = true;
    } else {
        mHasTarget = false;
        mTarget = ObjectInfo();
        setDetections({});
    }
}

bool Detection::drawFboBegin(const std::function<void()>& draw) {
    if (!available()) return false;  // the loader said why, once
    if (!mInitialized) {
        void* handle = nullptr;
        const int32_t code = mFunctions->init(&handle, true, true);
        if (code != 0) {
            // Logged once per distinct code: the step retries on every displayed frame.
            if (code != mLastInitError) logError("qmz init error [%d]", code);
            mLastInitError = code;
            // A failed init may still have produced a handle; it is released here, since the
            // destructor releases only after a successful init.
            if (handle) mFunctions->release(handle);
            mHandle = nullptr;
            return false;
        }
        mHandle = handle;
        logInfo("qmz init succeed");
        mInitialized = true;
    }
    checkGlError("DetectionHelper::drawFbo begin");
    // The frame buffer bound before is kept and bound again at the end, because renderView binds
    // others in between.
    const GLint previous = mFrameFbo.begin(kFrameWidth, kFrameHeight);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    draw();
    const int64_t frameIndex = ++gDetectionFrameIndex;

    if (mHasTarget) {
        // The roll that brings the target's centre to u = 0.5, so that a person across the seam
        // reaches the tracker in one piece. With x = 0.9 and w = 0.1 the centre is 0.95, the
        // difference -0.45 and the shift 0.55; box.x becomes 0.45.
        double shift = std::fmod(0.5 - (double(mTarget.x) + double(mTarget.w) * 0.5), 1.0);
        if (shift < 0) shift += 1.0;
        ObjectInfo box = mTarget;
        box.x = 0.5f - box.w * 0.5f;
        if (box.y + box.h > 1.0f) box.y = 1.0f - box.h;
        ObjectInfo result;
        // Preset to the whole panorama. If the tracker fails without filling it in, dumpDebugImage
        // draws no rectangle, since it skips boxes of full width or height.
        result.x = 0;
        result.y = 0;
        result.w = 1;
        result.h = 1;
        result.label = 0;
        const float s = float(shift);
        int32_t code = 0;
        try {
            code = mFunctions->tracking(
                mHandle, [this, s](float a, float b, float c, float d) { return renderView(s, a, b, c, d); }, &box,
                &result);
        } catch (const std::exception& e) {
            logError("qmz tracking threw: %s", e.what());
            // An exception counts as a failed step like any other error code.
            code = -1;
        }
        if (!mDebugDir.empty())
            dumpDebugImage(debugImageName(frameIndex, "_track_origin"), mViewImage.clone(), {result});
        if (code == 0) {
            // Undoes the roll. A result at 0.46 with shift 0.55 gives -0.09, then 0.91; with width
            // 0.1 it would end at 1.01, so it goes back to -0.09. A target across the seam
            // therefore has a negative x, which the next step and trackSampleAngles both handle.
            float x = result.x - s;
            if (x < 0) x += 1.0f;
            if (x + box.w > 1.0f) x -= 1.0f;
            result.x = x;
            if (double(result.y) > 0.97) {
                result.y = 0;
                logError("qmz tracking reset y to 0.");
            }
            mTarget = result;
            // Only failures in a row add up. With a limit of 10, nine failed steps keep the last
            // good box and the tenth drops it.
            mLostCount = 0;
        } else if (++mLostCount >= mLostLimit) {
            logWarning("qmz tracking index[%ld] lost selected object %p lostCount[%d]", long(frameIndex),
                       static_cast<const void*>(&mTarget), mLostCount);
            // Comes before the listener is told, so the listener already finds no target, and
            // after the warning, because it zeroes the count being logged.
            setSelected(nullptr);
            if (mListener) mListener(TRACK_LOST, 0);
        }
    } else {
        glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, mFrameImage.data);
        // The library owns its copy: the next step overwrites mFrameImage while the worker may
        // still read the frame.
        cv::Mat image = mFrameImage.clone();
        // The callback's copy of image shares the pixels by reference count and keeps them alive
        // until the result is in. The library gets the index as 32 bits, the callback keeps all
        // 64.
        mFunctions->detection(
            mHandle, int32_t(frameIndex), image,
            [this, image, frameIndex](std::vector<ObjectInfo>& found) { onResult(found, image, frameIndex); });
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    checkGlError("DetectionHelper::drawFbo end");
    return true;
}

// With a > 0 it renders a crop, otherwise the whole rolled panorama. The returned cv::Mat shares
// its pixels with the member image, so the next call of the same kind overwrites it.
cv::Mat Detection::renderView(float shift, float a, float b, float c, float d) {
    Matrix4 texMatrix;
    texMatrix.translate(-shift, 0, 0);
    if (a > 0) {
        mViewFbo.begin(kViewSize, kViewSize);
        glViewport(0, 0, kViewSize, kViewSize);
        // Where the crop reaches past the quad, this leaves the clear colour instead of pixels
        // from the previous crop.
        glClear(GL_COLOR_BUFFER_BIT);
        // A quad vertex (px, py) lands at ((px + c) / a, (py + d) / b).
        Matrix4 vertex;
        // With a = 0.5 and c = 0.2, quad points -0.7 and 0.3 land on the edges -1 and 1, so half
        // the panorama's width fills the crop.
        vertex[0] = 1.0f / a;
        vertex[5] = 1.0f / b;
        vertex.translate(c, d, 0);
        glDisable(GL_BLEND);
        mProgram.draw(vertex.data(), texMatrix.data(), mFrameFbo.mTexture, 0, 0, mQuad);
        glReadPixels(0, 0, kViewSize, kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, mViewImage.data);
        return mViewImage;
    }
    // A separate buffer is needed because mFrameFbo's texture is the source, and a texture can't
    // be read while it is being drawn to.
    mFullFbo.begin(mFrameImage.cols, mFrameImage.rows);
    glViewport(0, 0, mFrameImage.cols, mFrameImage.rows);
    const Matrix4 identity;
    glDisable(GL_BLEND);
    mProgram.draw(identity.data(), texMatrix.data(), mFrameFbo.mTexture, 0, 0, mQuad);
    glReadPixels(0, 0, mFrameImage.cols, mFrameImage.rows, GL_RGBA, GL_UNSIGNED_BYTE, mFrameImage.data);
    return mFrameImage;
}

void Detection::onResult(std::vector<ObjectInfo>& detections, const cv::Mat& image, int64_t frameIndex) {
    if (!mDebugDir.empty()) dumpDebugImage(debugImageName(frameIndex, "_detection"), image.clone(), detections);
    setDetections(detections);
    Editor::requestRedraw();  // the markers change
}

// Draws into the pixels of image, which a by-value cv::Mat still shares with the caller; that is
// why callers pass a clone.
void Detection::dumpDebugImage(const std::string& name, cv::Mat image, const std::vector<ObjectInfo>& boxes) {
    for (const ObjectInfo& box : boxes) {
        if (box.w == 1.0f || box.h == 1.0f) continue;
        cv::rectangle(image,
                      cv::Rect(int(float(image.cols) * box.x), int(float(image.rows) * box.y),
                               int(float(image.cols) * box.w), int(float(image.rows) * box.h)),
                      cv::Scalar(255, 255, 255, 255), 2, cv::LINE_8);
    }
    // The frames are read back red first; the file wants blue first.
    cv::Mat bgr;
    cv::cvtColor(image, bgr, image.channels() == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
    // Nothing is put between directory and name, so mDebugDir must end with a separator.
    const std::string path = mDebugDir + name + ".jpg";
    if (!cv::imwrite(path, bgr)) logWarning("qmz debug image not written: %s", path.c_str());
}

}  // namespace gf::Detection
