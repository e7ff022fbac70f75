/*
 * Feeds recorded sensor data and media timing into a SensorHelperBase. loadImuData handles a photo
 * at once from its metadata; for a video folder it first stores the media start time and the time
 * factor, then starts the reader thread, so that the thread sees both values. The reader takes the
 * mode and rotations from the log's header and passes the records to handleEvent in file order
 * before it logs statistics. mLoading links the two sides: clearing it from outside stops the
 * reader, and the reader clears it itself when it ends.
 */
#include "stitch/MotionLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "stitch/CameraInfo.h"
#include "stitch/MediaMetadata.h"
#include "stitch/SensorHelperBase.h"
#include "stitch/SensorTime.h"

namespace algo {

namespace {
// Records read and dispatched per read call; the dispatch order is the file order.
constexpr size_t kRecordsPerRead = 65536;

// Moved into the reader thread, so the path does not depend on the caller's string. The helper is
// a plain pointer and has to outlive the thread.
struct ReaderArgs {
    std::string mediaPath;
    SensorHelperBase* helper = nullptr;
    int32_t mediaHeight = 0;
    float fps = 0;
    bool useGravity = true;
};

bool isReadableFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool parseFloatField(const std::string& field, float& out) {
    const char* begin = field.c_str();
    char* end = nullptr;
    // strtof does not clear errno, so an old ERANGE would reject a good field. Text after the
    // number is ignored: "0.5abc" gives 0.5.
    errno = 0;
    const float v = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    out = v;
    return true;
}

void readMotionLog(ReaderArgs args) {
    SensorHelperBase* helper = args.helper;
    setThreadName("ImuReader");
    const std::string path = args.mediaPath + "/stabilization";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        logError("SensorHelperBase loadImuData can not open %s", path.c_str());
        // Each way out of this function has to clear the flag, or whoever waits for the loading to
        // end would wait for ever.
        helper->mLoading.store(false);
        return;
    }
    int64_t size = 0;
    if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
    fseeko(file, 0, SEEK_SET);
    // A file of 164 bytes has 100 after the header, which makes 3 records and 4 trailing bytes. A
    // size below 64, including the -1 of a failed ftello, gives 0 and skips the parsing.
    const int64_t count = size < 64 ? 0 : (size - 64) / 32;
    int cameraType = 0;
    if (count > 0) {
        StabFileHeader header;
        if (std::fread(&header, sizeof header, 1, file) != 1) header = StabFileHeader{};
        cameraType = header.cameraType;
        helper->stabSetMediaHeightInfo(header.cameraType, args.mediaHeight, args.fps);
        if (std::memcmp(header.magic, "STAB", 4) != 0) {
            logError("SensorHelperBase loadImuData %s is no motion log (wrong magic)", path.c_str());
        } else {
            const int64_t trailing = (size - 64) % 32;
            if (trailing != 0)
                logWarning("SensorHelperBase loadImuData ignores a partial last record (%lld bytes) of %s",
                           static_cast<long long>(trailing), path.c_str());
            helper->storeHeaderStabMode(header.axisFlag != 0 ? 3 : 2);
            // When the fourth component is within 0.001 of 0 the header's rotation is ignored and
            // the helper keeps the rotations it has.
            if (std::fabs(header.rotation[3]) > 0.001f) {
                Quaternion q{header.rotation[0], header.rotation[1], header.rotation[2], header.rotation[3]};
                // For camera type 5 a y component near 0 is replaced by a fixed value. That
                // changes the quaternion's length, hence the normalising.
                if (std::fabs(q.y) < 0.0001 && header.cameraType == 5) {
                    q.y = 0.03009999915957451;
                    q = quaternionNormalise(q);
                }
                helper->mImuToCameraRotation.store(q);
                helper->mCalibratedImuToCameraRotation.store(q);
            }
            // Set before the first record is dispatched. The parameter is 32 bits wide, so a
            // larger count is clamped.
            helper->filter.setHistoryCapacity(static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
            std::vector<ImuEvent> records(static_cast<size_t>(std::min<int64_t>(count, kRecordsPerRead)));
            int64_t done = 0, firstTime = 0, lastTime = 0;
            bool shortRead = false;
            while (done < count && helper->mLoading.load()) {
                // 100000 records take two rounds, of 65536 and 34464. The buffer is sized for the
                // first and reused.
                const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, kRecordsPerRead));
                size_t got = shortRead ? 0 : std::fread(records.data(), sizeof(ImuEvent), want, file);
                if (got < want) {
                    // Records a short read leaves unfilled are zero (type 0).
                    shortRead = true;
                    // After a short read no further read is tried, and the rest of the count is
                    // dispatched as zero records, so done still reaches count and the loop ends.
                    // Without the fill, records of the previous round would be dispatched again.
                    std::fill(records.begin() + got, records.begin() + want, ImuEvent{});
                }
                for (size_t i = 0; i < want; ++i) {
                    // Tested per record as well, so a stop request takes effect after the current
                    // event and not after a whole round.
                    if (!helper->mLoading.load()) break;
                    if (done == 0) firstTime = records[i].timeNs;
                    lastTime = records[i].timeNs;
                    helper->handleEvent(&records[i], 0, args.useGravity);
                    ++done;
                    // Relaxed order suffices for a bare counter; seeing a count here does not
                    // promise that other data of the helper is visible.
                    helper->mDispatchedCount.store(done, std::memory_order_relaxed);
                }
            }
            // The flag is reset at the end of the function, so unless it was cleared from outside
            // mLoading stays true through this pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            logInfo(
                "SensorHelperBase sensor time [%.3f(%lld) - %.3f(%lld)] mImuToCameraRotation%s "
                "mEventFileStopTime[%.3f] cameraType[%d]",
                double(saturatingSub(firstTime, helper->mMp4Time)) / 1e9, static_cast<long long>(firstTime),
                double(saturatingSub(lastTime, helper->mMp4Time)) / 1e9, static_cast<long long>(lastTime),
                quaternionToText(helper->mImuToCameraRotation.load()).c_str(),
                double(helper->mEventFileStopTime.load()) / 1e9, cameraType);
            // Converting before subtracting keeps extreme time stamps from overflowing. 5000
            // events over a span of 5 seconds give a rate of 1000; a span of 0 or less gives 0 and
            // leaves mGyroscopeRate alone.
            const double span = (double(lastTime) - double(firstTime)) / 1e9;
            int64_t unknown = 0;
            for (const auto& [type, n] : helper->eventTypeCounts()) {
                const float rate = span > 0 ? float(double(n) / span) : 0.0f;
                logInfo("SensorHelperBase type[%d] count[%lld] rate[%0.2f]", type, static_cast<long long>(n),
                        double(rate));
                if ((type == kImuGyroscope || type == kImuGyroscopeUncalibrated) && span > 0)
                    helper->mGyroscopeRate.store(rate);
                switch (type) {
                    case kImuAccelerometer:
                    case kImuAccelerometerUncalibrated:
                    case kImuGyroscope:
                    case kImuGyroscopeUncalibrated:
                    case kImuGravity:
                    case kImuFrameTime:
                    case kImuMarker:
                    case kImuGpsPosition:
                    case kImuGpsSpeed:
                    case kImuEndOfRecording:
                        break;
                    default:
                        unknown += n;
                }
            }
            if (unknown > 0)
                logWarning("SensorHelperBase %s holds %lld records of unknown types", path.c_str(),
                           static_cast<long long>(unknown));
        }
    }
    std::fclose(file);
    logInfo(
        "SensorHelperBase mp4 time[%lld] stab axis count[%d] event count[%lld], memomotionTimeMulti[%f] "
        "mImuTimestampOffset[%lld] mRollingShutterDuration[%lld]",
        static_cast<long long>(helper->mMp4Time), helper->mStabMode.load(), static_cast<long long>(count),
        helper->mMemomotionTimeMulti, static_cast<long long>(helper->mImuTimestampOffset.load()),
        static_cast<long long>(helper->mRollingShutterDuration.load()));
    // Follows the last use of the helper, so when the reader itself ends the loading its rates and
    // counts are final.
    helper->mLoading.store(false);
}
}  // namespace

bool isPhotoMotionPath(const std::string& path) {
    std::string lower = path;
    // Taking the byte as unsigned char keeps values above 127 within the range tolower accepts.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find(".jpg") != std::string::npos;
}

bool parseRotationVector(const std::string& text, float out[4]) {
    size_t commas[3];
    size_t from = 0;
    // Only the first three commas split the text: in "1,2,3,4,5" the last field is "4,5", which
    // reads as 4.
    for (size_t& c : commas) {
        c = text.find(',', from);
        if (c == std::string::npos) return false;
        from = c + 1;
    }
    const std::string fields[4] = {
        text.substr(0, commas[0]), text.substr(commas[0] + 1, commas[1] - commas[0] - 1),
        text.substr(commas[1] + 1, commas[2] - commas[1] - 1), text.substr(commas[2] + 1)};
    float values[4];
    for (int i = 0; i < 4; ++i)
        if (!parseFloatField(fields[i], values[i])) return false;
    // Copied once all four fields have parsed, so out is untouched on failure.
    std::copy(values, values + 4, out);
    return true;
}

void loadImuData(SensorHelperBase* helper, const char* mediaPath, int mediaHeight, float fps,
                 bool useGravity) {
    const std::string path = mediaPath ? mediaPath : "";
    if (isPhotoMotionPath(path)) {
        const char* text = getZuRotationVectorC(path.c_str());
        float q[4];
        // The text lives in the thread's JPEG result string, which the getZuLockYawC call below
        // overwrites, so it has to be parsed before that call.
        if (text && parseRotationVector(text, q)) helper->filter.addOrientation(1, {q[0], q[1], q[2], q[3]});
        helper->storeHeaderStabMode(getZuLockYawC(path.c_str()) ? 3 : 2);
        return;
    }

    std::string mediaFile = path + "/preview.mp4";
    int64_t mp4Time = 0;
    // The preview is preferred and its first-frame key used directly. Without a preview, or when
    // the key is missing or 0, the time comes from getMp4Info.
    if (isReadableFile(mediaFile)) {
        std::vector<int64_t> firstFrames{0, 0};
        getZuFirstFrameUsC(mediaFile.c_str(), &firstFrames);
        mp4Time = firstFrames[0];
    } else {
        mediaFile = path + "/0.mp4";
    }
    if (mp4Time == 0) {
        int width = 0;
        const int result = getMp4Info(mediaFile.c_str(), &mp4Time, &width);
        if (result != 0) logError("SensorHelper getMp4Info can not info ret[%d]", result);
    }
    // Microseconds to nanoseconds.
    int64_t mp4TimeNs = 0;
    // Beyond about 9.2e15 microseconds the product no longer fits, and the time is held at the
    // limit of its sign.
    if (__builtin_mul_overflow(mp4Time, int64_t(1000), &mp4TimeNs))
        mp4TimeNs = mp4Time < 0 ? INT64_MIN : INT64_MAX;
    helper->mMemomotionTimeMulti = getZuMemomotionTimeMultiC(mediaFile.c_str());
    // A first frame at 2000000 microseconds is 2000000000 ns, and a factor of 4 turns it into
    // 500000000. The getter replaces 0 by 1, so this does not divide by zero.
    helper->mMp4Time = saturatingInt64(double(mp4TimeNs) / helper->mMemomotionTimeMulti);

    ReaderArgs args{path, helper, mediaHeight, fps, useGravity};
    // Started last: the thread reads mMp4Time and mMemomotionTimeMulti, which are set above and
    // need no lock because starting a thread makes earlier writes visible to it.
    helper->mReaderThread = std::thread(readMotionLog, std::move(args));
}

}  // namespace algo
