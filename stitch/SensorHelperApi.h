#pragma once
// The sensor helper's C interface (C linkage, not exported by name). The handle is a pointer to
// the helper, kept by the caller in a slot that the creation and release functions fill and clear.
// Every function taking a helper does nothing for a null one (false, "", outputs as stated).
// Media times are signed 64-bit nanoseconds on the media's own time line; quaternions are four
// floats x, y, z, w; matrices nine floats, row-major. UI thread, except where stated.
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stitch/SensorHelperBase.h"

using SensorHelperHandle = algo::SensorHelperBase*;

extern "C" {
// Releases what the slot holds, then builds a helper for the media (a recording folder or a
// photo) and starts reading its motion data. On failure the slot stays empty.
void createSensorHelper(SensorHelperHandle* slot, const char* mediaPath, int mediaHeight, float fps,
                        bool useGravity);
// A helper without media: reads the camera's calibration and debug files.
void createSensorHelperWithRate(SensorHelperHandle* slot, int eventRate);
// Deletes the helper (joining its reader) and clears the slot.
void releaseSensorHelper(SensorHelperHandle* slot);

void sensorHelperGetStabMatrices(SensorHelperHandle helper, int64_t mediaTimeNs, float* mat3Out, int count,
                                 float* rawQuatOut);
void sensorHelperGetSmoothedStabMatrices(SensorHelperHandle helper, int64_t mediaTimeNs, float* mat3Out,
                                         int count, float* smoothQuat);
// For callers that must not answer from a partial history (the export): waits, without the bound
// of the two requests above, until the motion log has loaded past the frame at this media time or
// loading has ended. True when the history then covers the frame; false when loading ended short
// of it. A helper without a reader does not wait: true when its history covers the frame.
bool sensorHelperWaitLoadedPast(SensorHelperHandle helper, int64_t mediaTimeNs);
void stabQuaternionToMatrix(const float quat[4], int stabMode, float mat3[9]);
void sensorHelperSetStabMode(SensorHelperHandle helper, int mode, float smoothing, int subMode);

// Speed in m/s and distance in km; both outputs are zeroed first, even without a helper.
void sensorHelperGetGpsInfo(SensorHelperHandle helper, int64_t mediaTimeNs, float* speed, float* distanceKm);
// Draws the GPS track into *texture (0: created here). Needs the GL context current.
void sensorHelperCalculateGpsTexture(SensorHelperHandle helper, int style, int64_t mediaTimeNs,
                                     GLuint* texture);
// False and `out` untouched when the marker count has not changed; else the markers with their
// times in media microseconds.
bool sensorHelperGetMarkers(SensorHelperHandle helper, std::vector<algo::SensorMarker>* out);
bool sensorHelperHasGps(SensorHelperHandle helper);

// Three lines: the timestamp offset, the rolling-shutter duration and the IMU-to-camera rotation.
std::string sensorHelperGetCalibrationInfo(SensorHelperHandle helper);
// keys: SDL's keyboard state by scancode (A 4, B 5, C 6, X 27, Y 28, Z 29).
bool sensorHelperAdjustCalibration(SensorHelperHandle helper, const uint8_t* keys, bool fine, float delta);
void sensorHelperResetImuToCameraRotation(SensorHelperHandle helper);
void sensorHelperGetImuToCameraRotation(SensorHelperHandle helper, float quat[4]);
void sensorHelperSetImuToCameraY(SensorHelperHandle helper, double y);
void sensorHelperSetForCalibration(SensorHelperHandle helper);
}
