#pragma once
// Stabilisation rotations: the rotation matrices a view draws a frame through, sampled across the
// frame's readout (rolling shutter), for a stabilisation mode. UI thread.
//
// Modes (`mStabMode`, the number of axes held still): 0 and negative: only the rolling-shutter
// spread is corrected; 1: roll held, heading and pitch follow; 2 and other positive values: the
// horizon stays level, heading follows; 3: all held (a fixed reference).
#include <cstdint>

#include "stitch/RotationMath.h"

namespace algo {

class SensorHelperBase;

// Longest time a rotation request waits for the motion-log reader to reach its time, so that the
// player stays responsive; callers that must not answer from a partial history (the export) wait
// with stabWaitLoadedPast first.
inline constexpr int kStabMaxWaitMs = 100;

// The correction for a camera orientation q (world directions into the camera frame).
Quaternion stabCorrection(const Quaternion& q, int mode, int subMode);

// The sensor time a request for this media time looks up: the media clock mapped to the sensor
// clock, moved to the middle of the frame's exposure.
int64_t stabRequestTime(SensorHelperBase& helper, int64_t mediaTimeNs);

// Waits in 1 ms steps until the reader has dispatched past the sensor time t or loading has ended;
// maxWaitMs < 0 waits without a bound. True when the history then covers t, false when loading
// ended short of it or the bound ran out; a helper without a reader does not wait. The first
// bounded wait of a helper that runs out logs one warning; later ones are silent.
bool stabWaitLoadedPast(SensorHelperBase& helper, int64_t t, int maxWaitMs);

// count matrices (row-major, nine floats each) for a media time; mats may be null; rawOut gets the
// camera orientation at the exposure middle; smooth is a smoothing quaternion or null.
void stabMatricesAt(SensorHelperBase& helper, int64_t mediaTimeNs, float* mats, int count, float* rawOut,
                    float* smooth);

void stabSetMode(SensorHelperBase& helper, int mode, float smoothing, int subMode);

}  // namespace algo
