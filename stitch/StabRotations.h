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

// Longest time a rotation request waits for the motion-log reader to reach its time.
inline constexpr int kStabMaxWaitMs = 100;

// The correction for a camera orientation q (world directions into the camera frame).
Quaternion stabCorrection(const Quaternion& q, int mode, int subMode);

// count matrices (row-major, nine floats each) for a media time; mats may be null; rawOut gets the
// camera orientation at the exposure middle; smooth is a smoothing quaternion or null.
void stabMatricesAt(SensorHelperBase& helper, int64_t mediaTimeNs, float* mats, int count, float* rawOut,
                    float* smooth);

void stabSetMode(SensorHelperBase& helper, int mode, float smoothing, int subMode);

}  // namespace algo
