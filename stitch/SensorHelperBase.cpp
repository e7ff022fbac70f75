/*
 * Gives the sensor helper what it needs whatever its records mean: typed reads of record payloads,
 * the calibration read, clock mappings, record counts and the reader's shutdown. Calibration is
 * read during construction, and only when no media path is given. The mappings share one scale
 * factor and one start time; two go from media to sensor time, the marker one goes back. Counting
 * and the snapshot of the counts take the same lock.
 */
#include "stitch/SensorHelperBase.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/Log.h"
#include "stitch/CameraRoot.h"
#include "stitch/SensorTime.h"

namespace algo {

float ImuEvent::floatAt(int index) const {
    float v = 0;
    // Copying bytes avoids reading the array through a pointer of another type. The index is not
    // checked: 3 is the last, since 4 * 3 + 4 reaches the end of the 16 bytes.
    std::memcpy(&v, payload + 4 * index, sizeof v);
    return v;
}

double ImuEvent::doubleAt(int index) const {
    double v = 0;
    std::memcpy(&v, payload + 8 * index, sizeof v);
    return v;
}

int64_t ImuEvent::int64At(int index) const {
    int64_t v = 0;
    std::memcpy(&v, payload + 8 * index, sizeof v);
    return v;
}

namespace {
// Pieces of a calibration line between "=" and ";"; a trailing empty piece is not produced.
std::vector<std::string> splitCalibrationLine(const std::string& line) {
    std::vector<std::string> tokens(1);
    for (char c : line) {
        if (c == '=' || c == ';') {
            tokens.emplace_back();
        } else {
            tokens.back() += c;
        }
    }
    // A line such as key=1;2;3;4; gives five tokens, the key and four values.
    if (tokens.back().empty()) tokens.pop_back();
    return tokens;
}

double tokenValue(const std::string& token) {
    return std::strtof(token.c_str(), nullptr);
}
}  // namespace

SensorHelperBase::SensorHelperBase(const char* mediaPath) : mGpsTrack(std::make_unique<GpsTrack>()) {
    if (!mediaPath || !*mediaPath) loadCalibration();
    logInfo("SensorHelper init filename: %s", mediaPath ? mediaPath : "");
}

SensorHelperBase::~SensorHelperBase() {
    stopReader();
}

void SensorHelperBase::stopReader() {
    mLoading.store(false);
    // Destroying a std::thread that is still joinable ends the program. The test lets both
    // destructors call this: the second finds nothing to join.
    if (mReaderThread.joinable()) mReaderThread.join();
}

void SensorHelperBase::loadCalibration() {
    const std::string path = orvex::cameraPath(kCalibrationFilePath);
    std::ifstream file(path);
    bool rotationRead = false;
    if (!file) {
        logError("SensorHelperBase open /efs/panoconfig.txt failed");
    } else {
        std::string line;
        while (std::getline(file, line)) {
            const std::vector<std::string> t = splitCalibrationLine(line);
            if (line.find("calibration_imu_to_camera_rotation") != std::string::npos && t.size() >= 5) {
                const Quaternion q{tokenValue(t[1]), tokenValue(t[2]), tokenValue(t[3]), tokenValue(t[4])};
                mImuToCameraRotation.store(q);
                mCalibratedImuToCameraRotation.store(q);
                rotationRead = true;
            }
            // The rotation line wins wherever it stands: it overwrites what a gravity line stored,
            // and once read it shuts out later gravity lines.
            if (line.find("calibration_gravity_direction") != std::string::npos && t.size() >= 4 &&
                !rotationRead) {
                // The rotation that turns the measured gravity back onto (0, 1, 0).
                OrientationFilter temporary;
                temporary.correct({tokenValue(t[1]), tokenValue(t[2]), tokenValue(t[3])}, 0);
                temporary.predict({0, 0, 0}, 0);
                const Quaternion q = quaternionConjugate(temporary.orientationAt(0));
                mImuToCameraRotation.store(q);
                mCalibratedImuToCameraRotation.store(q);
            }
        }
    }
    logInfo("SensorHelper readFromImuToCameraRotationKey[%d] mImuToCameraRotation %s", rotationRead ? 1 : 0,
            quaternionToText(mImuToCameraRotation.load()).c_str());
}

int64_t SensorHelperBase::rotationTimeOf(int64_t mediaTimeNs) const {
    // With a factor of 2, media time 10 ms falls 5 ms after mMp4Time, plus the offset.
    return saturatingInt64(double(mediaTimeNs) / mMemomotionTimeMulti + double(mMp4Time) +
                           double(mImuTimestampOffset.load()));
}

int64_t SensorHelperBase::gpsTimeOf(int64_t mediaTimeNs) const {
    return saturatingInt64(double(mediaTimeNs) / mMemomotionTimeMulti + double(mMp4Time));
}

int64_t SensorHelperBase::markerMediaTimeUs(int64_t sensorTimeNs) const {
    // Undoes rotationTimeOf, so the offset goes before scaling: 3000000 ns left over with a factor
    // of 2 gives 6000 microseconds.
    const double d = double(saturatingSub(saturatingSub(sensorTimeNs, mMp4Time), mImuTimestampOffset.load()));
    return saturatingInt64(d * mMemomotionTimeMulti) / 1000;
}

void SensorHelperBase::countEvent(int32_t type) {
    std::lock_guard<std::mutex> lock(mEventCountLock);
    mEventTypeCounts[type] += 1;
}

std::map<int32_t, int64_t> SensorHelperBase::eventTypeCounts() const {
    std::lock_guard<std::mutex> lock(mEventCountLock);
    return mEventTypeCounts;
}

}  // namespace algo
