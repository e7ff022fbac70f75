/*
 * Turns motion-log records into filter input, frame times, markers and GPS data, and picks the
 * timing offsets that suit the media height. Construction stores default offsets, then either
 * hands the helper to the media loader or reads the debug settings. Each record is counted and
 * then dispatched on its type; with useGravity off, only gyroscope records reach the filter. The
 * accelerometer and gyroscope branches carry state from one record to the next, so records must
 * arrive in log order and from one thread.
 */
#include "stitch/SensorHelperBmi270.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "base/Properties.h"
#include "stitch/CameraRoot.h"
#include "stitch/MotionLog.h"
#include "stitch/SensorTime.h"

namespace algo {

std::string readIniValue(const std::string& path, const std::string& key) {
    // The camera's ini files are properties files: the shell's reader parses and unescapes them.
    return ::readProperty(path, key);
}

int64_t readIniInt(const std::string& path, const std::string& key, int64_t defaultValue) {
    const std::string value = readIniValue(path, key);
    if (value.empty()) return defaultValue;
    // A value that is present but not a number gives 0, not the default.
    return std::strtoll(value.c_str(), nullptr, 0);
}

SensorHelperBmi270::SensorHelperBmi270(const char* mediaPath, int mediaHeight, float fps, int eventRate,
                                       bool useGravity)
    : SensorHelperBase(mediaPath) {
    // Defaults go in before the loader runs, because the reader it starts may store values for the
    // media height, which a later store here would overwrite.
    mImuTimestampOffset.store(18000000);
    mRollingShutterDuration.store(24000000);
    if (mediaPath && *mediaPath) {
        loadImuData(this, mediaPath, mediaHeight, fps, useGravity);
    } else {
        readDebugFile();
    }
    logInfo("SensorHelperBmi270 init event rate[%d] useGravity[%d] mIsDebug[%d] mRestartImuTimeMs[%d]",
            eventRate, useGravity ? 1 : 0, mIsDebug ? 1 : 0, mRestartImuTimeMs);
}

SensorHelperBmi270::~SensorHelperBmi270() {
    logInfo("SensorHelperBmi270 release");
    // The reader calls the virtual handleEvent, which uses mFilteredAccel, so it must have ended
    // before this class's part of the object is destroyed.
    stopReader();
    logInfo("SensorHelperBmi270 release end");
}

void SensorHelperBmi270::readDebugFile() {
    const std::string path = orvex::cameraPath(kDebugFilePath);
    mIsDebug = readIniInt(path, "debug", 0) != 0;
    mRestartImuTimeMs = static_cast<int32_t>(readIniInt(path, "restart_imu_time_ms", 500));
    bool any = false;
    std::lock_guard<std::mutex> lock(mEventCountLock);
    for (int i = 0; i < 4; ++i) {
        const int64_t type = readIniInt(path, "record_imu_" + std::to_string(i), 0);
        // Type 0 stands for an unset key. A type listed twice keeps a single entry.
        if (type != 0) {
            mEventTypeCounts.emplace(static_cast<int32_t>(type), 0);
            any = true;
        }
    }
    if (!any) {
        mEventTypeCounts.emplace(kImuGyroscopeUncalibrated, 0);
        mEventTypeCounts.emplace(kImuGravity, 0);
    }
}

void SensorHelperBmi270::handleEvent(const ImuEvent* e, int /*ignored*/, bool useGravity) {
    if (!e) return;
    countEvent(e->type);
    switch (e->type) {
        case kImuAccelerometer:
        case kImuAccelerometerUncalibrated: {
            if (!useGravity) break;
            // Time 0 marks the filter as not started. Seeding it with the first record makes the
            // average start at the measured values instead of climbing from zero.
            if (mFilteredAccel.timeNs == 0) mFilteredAccel = *e;
            // The time gets the same 1 to 99 weighting as the values, so it lags as they do: 1000
            // stored and 2000 new give 1010.
            mFilteredAccel.timeNs =
                saturatingInt64(double(e->timeNs) * 0.01 + double(mFilteredAccel.timeNs) * 0.99);
            float filtered[3];
            for (int i = 0; i < 3; ++i) {
                const double v = double(e->floatAt(i)) * 0.01 + double(mFilteredAccel.floatAt(i)) * 0.99;
                // The result feeds the next average, so one NaN or infinity kept here would spoil
                // every later value. The bound lies just under the largest float, which keeps the
                // narrowing in range.
                filtered[i] = std::isfinite(v) && std::fabs(v) < 3.4e38 ? float(v) : 0.0f;
            }
            std::memcpy(mFilteredAccel.payload, filtered, sizeof filtered);
            // One accelerometer correction in four: the first record and every fourth after it.
            if (++mAccelCounter % 4 == 0)
                filter.correct({filtered[0], filtered[1], filtered[2]}, mFilteredAccel.timeNs);
            break;
        }
        case kImuGyroscope:
        case kImuGyroscopeUncalibrated: {
            const float y = std::fabs(e->floatAt(1)) < 0.015f ? 0.0f : e->floatAt(1);
            // A jump of more than 60 between neighbouring readings is taken as a flipped axis, and
            // the sign stays turned until the next such jump. From 35 to -34 is 69, so the filter
            // goes on receiving a positive 34. The comparison uses readings without the sign
            // applied.
            if (std::fabs(mLastGyroY - y) > 60) mGyroSign = -mGyroSign;
            mLastGyroY = y;
            filter.predict({e->floatAt(0), y * mGyroSign, e->floatAt(2)}, e->timeNs);
            break;
        }
        case kImuGravity:
            if (useGravity) filter.correct({e->floatAt(0), e->floatAt(1), e->floatAt(2)}, e->timeNs);
            break;
        case kImuFrameTime: {
            std::lock_guard<std::mutex> lock(mFrameTimeLock);
            mFrameTimeEvents.push_back(*e);
            break;
        }
        case kImuMarker: {
            std::lock_guard<std::mutex> lock(mMarkerLock);
            mMarkers.push_back({e->timeNs, e->int64At(0)});
            break;
        }
        case kImuGpsPosition:
            // Positions from up to half a second before the media's start are kept, earlier ones
            // dropped. Only a kept position marks the media as having GPS; a speed record does
            // not.
            if (e->timeNs > saturatingSub(mMp4Time, 500000000)) {
                mHasGps.store(true);
                mGpsTrack->addPoint(e->timeNs, e->doubleAt(0), e->doubleAt(1));
            }
            break;
        case kImuGpsSpeed:
            if (e->timeNs > saturatingSub(mMp4Time, 500000000)) mGpsTrack->addSpeed(e->timeNs, e->floatAt(0));
            break;
        case kImuEndOfRecording:
            mEventFileStopTime.store(e->timeNs);
            break;
        default:
            break;
    }
}

void SensorHelperBmi270::stabSetMediaHeightInfo(int cameraType, int mediaHeight, float fps) {
    logInfo("stabSetMediaHeightInfo [%d] fileGyroscopeRate[%f]", mediaHeight, double(mGyroscopeRate.load()));
    // -1 means no match: above 6000 the values already stored stay in force.
    int64_t offset = -1, rolling = -1;
    if (mediaHeight <= 1500) {
        offset = 7000000, rolling = 9000000;
    } else if (mediaHeight <= 2000) {
        offset = 10000000, rolling = 16000000;
    } else if (mediaHeight <= 3000) {
        offset = 18000000, rolling = 31467014;
    } else if (mediaHeight <= 4000) {
        offset = 45000000, rolling = 80000000;
    } else if (mediaHeight <= 6000) {
        offset = 90000000, rolling = 160000000;
    }
    // Camera type 5 replaces the general values for heights from 1501 to 4000; outside that range
    // it keeps them.
    if (cameraType == 5 && mediaHeight > 1500) {
        if (mediaHeight <= 2200) {
            offset = 10500000, rolling = 15000000;
        } else if (mediaHeight <= 3000) {
            // At 50 fps the distance from 60 is 10, giving 11.2 ms; at 30 fps it is 30, giving
            // 12.2 ms.
            offset = std::fabs(fps - 60) < 15 ? 11200000 : 12200000;
            rolling = 19000000;
        } else if (mediaHeight <= 4000) {
            offset = 19000000, rolling = 32000000;
        }
    }
    if (offset >= 0) mImuTimestampOffset.store(offset);
    if (rolling >= 0) mRollingShutterDuration.store(rolling);
}

}  // namespace algo
