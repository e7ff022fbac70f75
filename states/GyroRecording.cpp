/*
 * Works out the size, time text and output path of recordings made at a fixed 60 frames a second.
 * The functions share no state and need no order of calls. The space check and the path search
 * only look at the file system: nothing is created or reserved.
 */
#include "states/GyroRecording.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/Log.h"

namespace fs = std::filesystem;

namespace Editor {

namespace {

constexpr int kShortSide = 1440;
constexpr double kRecordFps = 60.0;
constexpr int64_t kMinimumFreeMiB = 1024;

}  // namespace

GyroRecordSize gyroRecordSize(float viewAspect) {
    GyroRecordSize size;
    if (viewAspect > 1) {
        size.height = kShortSide;
        size.width = static_cast<int>(std::lround(viewAspect * kShortSide));
    } else {
        size.width = kShortSide;
        // A zero or negative aspect counts as 1, which avoids the division by zero and gives 1440
        // x 1440.
        size.height = static_cast<int>(std::lround(kShortSide / (viewAspect > 0 ? viewAspect : 1.0f)));
    }
    // An aspect of 16:9 gives 2560 x 1440 and so 36864000. The product is taken in float because
    // times 60 it can pass the range of int.
    size.bitrate = static_cast<int>(static_cast<float>(size.width) * static_cast<float>(size.height) * 60.0f / 6.0f);
    return size;
}

bool gyroRecordHalfStep(float mediaFps) {
    // Rounding makes this a band, not an exact half: 29.97 and 25 (2.4) both give 2, while 24
    // gives 2.5, which rounds up to 3 and is refused.
    return mediaFps > 0 && std::lround(kRecordFps / mediaFps) == 2;
}

std::string gyroRecordTimeText(int64_t frameCount) {
    // 59 frames still read "00:00", and 216000 frames are 3600 seconds, the first value shown as
    // "01:00:00".
    const int64_t seconds = static_cast<int64_t>(static_cast<double>(frameCount) / kRecordFps);
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

int64_t availableBytes(const std::string& folder) {
    std::error_code ec;
    const fs::space_info info = fs::space(folder, ec);
    return ec ? -1 : static_cast<int64_t>(info.available);
}

bool gyroRecordHasSpace(const std::string& outputPath, const SpaceQuery& query) {
    fs::path folder = fs::path(outputPath).parent_path();
    // A bare file name has no parent, and the query needs a real folder.
    if (folder.empty()) folder = ".";
    const int64_t bytes = query ? query(folder.string()) : availableBytes(folder.string());
    if (bytes < 0) return true;
    // The shift drops the fraction, so 1023.9 MiB counts as 1023 and fails.
    const int64_t mib = bytes >> 20;
    if (mib < kMinimumFreeMiB) {
        logError("checkAvailableSpace not space, available space[%dMB]", static_cast<int>(mib));
        return false;
    }
    return true;
}

std::string freeRecordingPath(const std::string& outputPath) {
    std::error_code ec;
    if (!fs::exists(outputPath, ec)) return outputPath;
    const fs::path path(outputPath);
    const fs::path stem = path.parent_path() / path.stem();
    // Each candidate starts from the original stem, so suffixes do not pile up: x.mp4, x_01.mp4,
    // x_02.mp4. Two digits are a minimum; 99 is followed by 100.
    for (int n = 1;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02d", n);
        const std::string candidate = stem.string() + suffix + path.extension().string();
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

}  // namespace Editor
