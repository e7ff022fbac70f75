#pragma once
// The on-disk cache of list thumbnails: one file per medium in "thumbnail" under the per-user
// data folder, named by a key made of the medium's file name and its byte count. A file holds
// a JPEG (quality 80) of the tile's finished thumbnail followed by a 64-byte trailer:
//   bytes 0-3 "data", 4-11 media width, 12-19 media height, 20-27 duration in microseconds
//   (each 64-bit little-endian signed), 28-63 zero.
// A file without the trailer (shorter than 64 bytes, or not ending in a "data" block) is still
// a thumbnail; its three values read as 0. Files are never refreshed: a changed size gives a new
// key. Pure functions over the file system; any thread.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>

namespace Editor {

struct ThumbMediaValues {
    int64_t mediaWidth = 0;
    int64_t mediaHeight = 0;
    int64_t durationUs = 0;
};

constexpr size_t kThumbTrailerSize = 64;

// The key of `path`: its last element followed by the decimal byte size of the file, or of the
// folder's "0.mp4" for a recording folder; an unreadable size is 18446744073709551615. False (no
// key) for a path that is no regular file and holds no "0.mp4".
bool thumbCacheKey(const std::string& path, std::string& key);
// The cache file of a key: the "thumbnail" folder of the per-user data folder, then the key and
// ".jpg"; just the key and ".jpg" (relative to the working folder) when there is no such folder.
std::string thumbCachePath(const std::string& key);

// The 64-byte trailer of the values.
std::string thumbCacheTrailer(const ThumbMediaValues& values);
// The values of a cache file's trailer; all 0 when the file is short or has none.
ThumbMediaValues readThumbCacheValues(const std::string& cachePath);
// Writes a cache file: `pixels` (8-bit, 3 channels) encoded as JPEG quality 80 byte for byte as
// given, then the trailer, replacing the file safely (folders are made). Tiles pass the frame
// buffer's read-back as it is, RGB with the bottom row first: decoded as BGR and uploaded as RGB
// it gives the right picture again. False with a log line on failure.
bool writeThumbCacheFile(const std::string& cachePath, const cv::Mat& pixels, const ThumbMediaValues& values);

}  // namespace Editor
