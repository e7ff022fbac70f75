/*
 * Names, writes and reads the cached list thumbnails. A medium's path becomes a key, the key a
 * file path, and that file carries the JPEG with the media values behind it, so a cache hit needs
 * no look into the medium itself. JPEG decoders stop at the end-of-image marker, which lets the
 * trailer follow the picture unnoticed.
 */
#include "camera/FileItemThumbCache.h"

#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/SafeReplace.h"
#include "base/UserDataFolder.h"

namespace Editor {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kUnknownSize = ~uint64_t(0);

uint64_t fileSize(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? kUnknownSize : uint64_t(size);
}

// Writes the lowest byte first whatever the machine's byte order: 1920 (0x780) becomes 80 07 and
// six zero bytes. The string must already reach to at + 8.
void putLittleEndian(std::string& out, size_t at, int64_t value) {
    uint64_t bits = uint64_t(value);
    for (int i = 0; i < 8; ++i, bits >>= 8) out[at + size_t(i)] = char(bits & 0xFF);
}

int64_t getLittleEndian(const char* in) {
    uint64_t bits = 0;
    // Goes from the highest byte down. The uint8_t cast matters where char is signed: a byte of
    // 0x80 would otherwise extend its sign over the bits gathered so far.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | uint8_t(in[i]);
    return int64_t(bits);
}

}  // namespace

bool thumbCacheKey(const std::string& path, std::string& key) {
    std::error_code error;
    const fs::path p(path);
    uint64_t size = 0;
    if (fs::is_regular_file(p, error)) {
        size = fileSize(p);
    } else {
        // A folder has no byte count of its own, so its first lens file stands in. A 1234-byte
        // "a.jpg" gets the key "a.jpg1234".
        const fs::path lens = p / "0.mp4";
        if (!fs::exists(lens, error)) return false;
        size = fileSize(lens);
    }
    key = lastPathElement(path) + std::to_string(size);
    return true;
}

std::string thumbCachePath(const std::string& key) {
    const std::string folder = getUserDataFolder();
    if (folder.empty()) return key + ".jpg";
    return folder + "thumbnail/" + key + ".jpg";
}

std::string thumbCacheTrailer(const ThumbMediaValues& values) {
    // Starting from all zeros leaves the bytes after the third value (4 + 3 * 8 = 28) at zero.
    std::string trailer(kThumbTrailerSize, '\0');
    std::memcpy(trailer.data(), "data", 4);
    putLittleEndian(trailer, 4, values.mediaWidth);
    putLittleEndian(trailer, 12, values.mediaHeight);
    putLittleEndian(trailer, 20, values.durationUs);
    return trailer;
}

ThumbMediaValues readThumbCacheValues(const std::string& cachePath) {
    ThumbMediaValues values;
    std::ifstream in(cachePath, std::ios::binary | std::ios::ate);
    if (!in) return values;
    // The stream was opened at its end, so the position is the file size; for 10064 bytes the
    // trailer is read from 10000.
    const std::streamoff size = in.tellg();
    if (size < std::streamoff(kThumbTrailerSize)) return values;
    char trailer[kThumbTrailerSize];
    in.seekg(size - std::streamoff(kThumbTrailerSize));
    if (!in.read(trailer, sizeof(trailer)) || std::memcmp(trailer, "data", 4) != 0) return values;
    values.mediaWidth = getLittleEndian(trailer + 4);
    values.mediaHeight = getLittleEndian(trailer + 12);
    values.durationUs = getLittleEndian(trailer + 20);
    return values;
}

bool writeThumbCacheFile(const std::string& cachePath, const cv::Mat& pixels,
                         const ThumbMediaValues& values) {
    std::vector<uchar> jpeg;
    try {
        // An encoder that returns false and one that throws both end with an empty buffer, so the
        // single test below handles either.
        if (!cv::imencode(".jpg", pixels, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80})) jpeg.clear();
    } catch (const cv::Exception& e) {
        logError("writeThumbCacheFile %s", e.what());
        jpeg.clear();
    }
    if (jpeg.empty()) {
        logError("writeThumbCacheFile cannot encode %s", cachePath.c_str());
        return false;
    }
    std::error_code error;
    const fs::path parent = fs::path(cachePath).parent_path();
    // The error is not examined here: if the folder could not be made, the replacement fails and
    // its result is returned.
    if (!parent.empty()) fs::create_directories(parent, error);
    std::string data(jpeg.begin(), jpeg.end());
    data += thumbCacheTrailer(values);
    return replaceFileContents(cachePath, data);
}

}  // namespace Editor
