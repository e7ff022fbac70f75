/*
 * Casts an opaque handle back to a TrackerContext, forwards the work and turns an exception into a
 * log line and a return. A handle is valid from init until release, which destroys the context
 * behind it.
 */
#include "tracker/QmzCalls.h"

#include <exception>
#include <utility>

#include "base/Log.h"

namespace qmz {

namespace {

// The one way a failure leaves the interface: a log line (exceptions must not cross it).
void logFailure(const char* function, const std::exception* error) {
    logError("%s failed: %s", function, error ? error->what() : "unknown exception");
}

}  // namespace

int32_t init(void** handle, bool mode, bool async, const ContextSeam& seam) {
    if (!handle) return 5;
    *handle = nullptr;
    try {
        auto* context = new TrackerContext(seam);
        *handle = context;
        return context->init(mode, async);
    } catch (const std::exception& error) {
        logFailure("qmzInit", &error);
    } catch (...) {
        logFailure("qmzInit", nullptr);
    }
    return 2;
}

// Returns 0 for a null handle and after a caught exception too, so the return value does not tell
// whether a detection was requested.
int32_t detection(void* handle, int32_t frameIndex, const cv::Mat& image, QmzResultCallback onResult) {
    if (!handle) return 0;
    try {
        static_cast<TrackerContext*>(handle)->requestDetection(frameIndex, image, std::move(onResult));
    } catch (const std::exception& error) {
        logFailure("qmzDetection", &error);
    } catch (...) {
        logFailure("qmzDetection", nullptr);
    }
    return 0;
}

int32_t tracking(void* handle, const QmzRenderView& renderView, const gf::Detection::ObjectInfo* box,
                 gf::Detection::ObjectInfo* result) {
    if (!handle || !box || !result) return 5;
    const ObjectBox in{box->x, box->y, box->w, box->h, 0.0f, box->label};
    // Defined values in case the step writes no box: out is copied to the result whatever the
    // code, while an exception leaves the result untouched.
    ObjectBox out{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1};
    int32_t code;
    try {
        code = static_cast<TrackerContext*>(handle)->trackingStep(renderView, in, out);
    } catch (const std::exception& error) {
        logFailure("qmzTracking", &error);
        return 12;  // no answer for this step: the caller treats the target as lost
    } catch (...) {
        logFailure("qmzTracking", nullptr);
        return 12;
    }
    *result = {out.x, out.y, out.w, out.h, out.label};
    return code;
}

void release(void* handle) {
    if (!handle) return;
    try {
        delete static_cast<TrackerContext*>(handle);
    } catch (const std::exception& error) {
        logFailure("qmzRelease", &error);
    } catch (...) {
        logFailure("qmzRelease", nullptr);
    }
}

}  // namespace qmz
