#pragma once
// The one concrete sensor helper. With a media path its construction ties the media's time line to
// the sensor clock and, for videos, starts the motion-log reader; without one it reads the camera's
// calibration and debug files (below the camera root).
#include <string>

#include "stitch/SensorHelperBase.h"

namespace algo {

class SensorHelperBmi270 : public SensorHelperBase {
public:
    // eventRate is the rate of a live feed, which this system does not have; it is only logged.
    SensorHelperBmi270(const char* mediaPath, int mediaHeight, float fps, int eventRate, bool useGravity);
    ~SensorHelperBmi270() override;

    void handleEvent(const ImuEvent* event, int ignored, bool useGravity) override;
    void stabSetMediaHeightInfo(int cameraType, int mediaHeight, float fps) override;

    bool mIsDebug = false;
    int32_t mRestartImuTimeMs = 500;

private:
    void readDebugFile();

    // Accelerometer low-pass state: filtered time and x, y, z (reader thread).
    ImuEvent mFilteredAccel;
};

// Properties-line lookups of the camera's ini files (shell/Properties.h does the parsing).
// readIniValue: the unescaped value of the first line whose key equals `key` (a CR of a CR LF line
// end excluded), "" when none or the file cannot be opened. readIniInt: that value as an integer
// with automatic base (0x hexadecimal, leading 0 octal), else the default.
std::string readIniValue(const std::string& path, const std::string& key);
int64_t readIniInt(const std::string& path, const std::string& key, int64_t defaultValue);

}  // namespace algo
