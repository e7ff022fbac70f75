#pragma once
// The tracking library QMZ.Windows (libQMZ.Windows.so): four C functions, nothing else exported.
// qmzInit makes a context (the handle), qmzDetection finds people in a panorama frame,
// qmzTracking follows one chosen box from frame to frame, qmzRelease destroys the context.
//
// An OpenCV matrix and std::function callables cross by value and a std::vector by reference,
// so the library and its caller must be built with the same compiler, standard library and
// OpenCV. All four functions are called from one thread, the caller's; qmzRelease never from
// inside onResult. A handle is stored even when qmzInit fails and is released like any other.
//
// Frames: 8-bit, rows top first, four channels red, green, blue, alpha (the program passes its
// RGBA read-back; three channels red, green, blue are taken as well). The detector sees the
// first three channels as red, green, blue. renderView answers in the same form.
// Tracking: the caller keeps the target in the middle of what renderView shows, rolling the
// panorama so that the box it last got back is centred before each step, as the AI-tracking
// client does; the library's boxes are in the coordinates of the panorama it was shown.
// renderView runs under the context's lock: it must not call back into the library.
// Threads: the networks run on OpenCV's threads; their number stays the caller's (qmzInit
// never changes it).
//
// Codes: 0 success; 2 a detector engine failed to initialise (or no detector is embedded);
// 5 null handle; 9 the detector model has not exactly one input and one output; 12 target lost.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <functional>
#include <vector>

#include "tracker/ObjectInfo.h"

#define QMZ_API __attribute__((visibility("default")))

// Gets the people found in one frame, label 1 each, possibly none. Runs on the context's worker
// thread for an asynchronous context, else on the caller's thread inside qmzDetection. The list
// may be read only during the call.
using QmzResultCallback = std::function<void(std::vector<gf::Detection::ObjectInfo>&)>;
// The caller's renderer, called on the caller's thread only inside qmzTracking:
// (widthFraction, heightFraction, offsetX, offsetY); all 0 asks for the whole 1024 x 512
// panorama, otherwise a 256 x 256 view of the region that size centred on the panorama point
// ((1 - offsetX) / 2, (1 - offsetY) / 2). 8-bit, 3 or 4 channels, row 0 at the top.
using QmzRenderView = std::function<cv::Mat(float, float, float, float)>;

extern "C" {

// Creates a context in *handle. mode true: deep tracking only (one detector engine); false:
// tracking with re-detection (a second engine). async true starts a worker thread that serves
// detection requests. Returns 0, 2 or 9; 5 when handle itself is null (nothing is created).
QMZ_API int32_t qmzInit(void** handle, bool mode, bool async);

// Asks for the people in `image` (the whole panorama, 8-bit, 3 or 4 channels, row 0 at the
// top). Asynchronous context: the request (a copy of the image) replaces one the worker has not
// taken yet, whose onResult is then never called; index -1 means "none" and is never served.
// Synchronous: detects at once and calls onResult before returning. Always 0; with a null
// handle nothing happens and onResult is not called.
QMZ_API int32_t qmzDetection(void* handle, int32_t frameIndex, cv::Mat image, QmzResultCallback onResult);

// One tracking step from `box` (the target as the caller last knew it) into `result`. Returns
// 0 or 12; 5, with result untouched and renderView never called, when the handle, box or result
// is null.
QMZ_API int32_t qmzTracking(void* handle, QmzRenderView renderView, const gf::Detection::ObjectInfo* box,
                            gf::Detection::ObjectInfo* result);

// Stops and joins the worker (a detection and callback in progress finish first), destroys the
// engines and frees the context. A null handle is ignored.
QMZ_API void qmzRelease(void* handle);
}
