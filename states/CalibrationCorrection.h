#pragma once
// The correcting step of the calibration state: from the heights of the chessboard's centre
// corner in two frames taken at different orientations, the y component of the IMU-to-camera
// rotation is moved until both heights agree, within ten steps. Pure; the caller reads the
// orientations and the rotation from the sensor helper and writes the new y back.
#include <string>

namespace Editor {

struct ImuToCameraRotation {
    float x = 0, y = 0, z = 0, w = 1;
};

class CalibrationCorrection {
public:
    struct Step {
        bool setY = false;  // write `newY` as the rotation's y
        float newY = 0;
        bool report = false;  // the measurement has ended: report `value` and `text`
        float value = 0;      // 0 success, 1 failure, 2 an implausible rotation
        std::string text;
    };

    // One measurement: yPos0/yPos1 the heights (crop pixels, negative failure codes), q0z/q1z
    // the third components of the raw orientations at the two capture times, r the current
    // rotation. yPos0 and yPos1 may be replaced by the orientation failure codes -3 and -4.
    Step step(float& yPos0, float& yPos1, float q0z, float q1z, const ImuToCameraRotation& r);

    bool finished() const { return mRetryCount <= 0; }

    int mRetryCount = 10;  // steps left; 0 failed, -1 succeeded
    float mLastDeltaYDeg = 0;
    float mCorrectionSign = 1.0f;
};

}  // namespace Editor
