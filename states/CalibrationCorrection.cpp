/*
 * Each step checks the two orientations, turns the height difference into an angle and either
 * proposes a new y or reports the end. The retry counter, last error and sign carry over between
 * calls, so one object serves one calibration run.
 */
#include "states/CalibrationCorrection.h"

#include <cmath>
#include <cstdio>

#include "base/Log.h"

namespace Editor {

namespace {

constexpr float kFrameHeight = 2880;
constexpr float kUnsuitable = -3;
constexpr float kTooClose = -4;

}  // namespace

CalibrationCorrection::Step CalibrationCorrection::step(float& yPos0, float& yPos1, float q0z, float q1z,
                                                        const ImuToCameraRotation& r) {
    Step out;
    if (mRetryCount > 0) {
        mRetryCount -= 1;
        if (std::fabs(q0z) < 0.65f) {
            mRetryCount = 0;
            yPos0 = kUnsuitable;
        } else if (std::fabs(q1z) < 0.65f) {
            mRetryCount = 0;
            yPos1 = kUnsuitable;
        } else if (std::fabs(q0z - q1z) < 1.3f) {
            mRetryCount = 0;
            yPos0 = yPos1 = kTooClose;
        }
        if (yPos0 > 0 && yPos1 > 0) {
            // Heights 1000 and 968 give 32 * 180 / 2880 * 0.5 = 1 degree.
            const float d = (yPos0 - yPos1) * 180.0f / kFrameHeight * 0.5f;
            if (std::fabs(d) > 0.05f) {
                // An error larger than the last one means y moved the wrong way, so the direction
                // flips.
                if (mLastDeltaYDeg != 0 && std::fabs(d) > std::fabs(mLastDeltaYDeg)) mCorrectionSign = -mCorrectionSign;
                mLastDeltaYDeg = d;
                logInfo("cal rotation time[%d] deltaYDeg[%f]", mRetryCount, d);
                out.setY = true;
                out.newY = d * mCorrectionSign / 114.6f * 0.9f + r.y;
            } else {
                // -1 ends the run and also keeps the failure block below from running.
                mRetryCount = -1;
                char text[160];
                std::snprintf(text, sizeof text, "calibration_imu_to_camera_rotation=%.5f;%.5f;%.5f;%.5f", r.x, r.y, r.z,
                              r.w);
                out.report = true;
                out.text = text;
                if (std::fabs(r.y) > 2) {
                    logError("calculateYPos failed: rotation[1]==%f", r.y);
                    out.value = 2.0f;
                } else {
                    logInfo("calculateYPos success time[%d] deltaYDeg[%f] %s", mRetryCount, d, text);
                    out.value = 0.0f;
                }
            }
        }
        // Reached by a bad orientation or by the tenth step without agreement; a y proposed just
        // above is withdrawn.
        if (mRetryCount == 0) {
            out.report = true;
            out.value = 1.0f;
            out.text = "error[" + std::to_string(std::lround(yPos0)) + "][" + std::to_string(std::lround(yPos1)) + "]";
            out.setY = false;
            logError("calculateYPos failed: %s", out.text.c_str());
        }
    }
    return out;
}

}  // namespace Editor
