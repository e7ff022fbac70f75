#pragma once
// The JPEG writer of photo exports. A file is assembled segment by segment: start of image, an
// EXIF segment (the source photo's own EXIF with the export's size and time patched in, or a
// minimal EXIF), an XMP segment marking the picture as an equirectangular panorama and carrying the
// camera's keys forward from the source, then OpenCV's JPEG stream. `injectThumbnail` afterwards
// puts a small JPEG into IFD1 of the EXIF segment.
//
// Both writers replace the output as a whole (a temporary beside it, renamed over it), so a failed
// write never leaves a cut-down file under the output's name.
//
// Threads: plain synchronous calls; any thread, one call per output file at a time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace StitchVideo {

// Results of generateJPEGwithOldExif.
enum JpegWriteResult : int {
    kJpegWritten = 0,
    kJpegCannotCreate = 4,  // the output cannot be created
    kJpegEncodeFailed = 5,  // encoding the picture failed
    kJpegWriteFailed = 6,   // writing or putting the file in place failed (disk full, ...)
};

// Results of injectThumbnail.
enum ThumbnailResult : int {
    kThumbnailDone = 0,
    kThumbnailTooLarge = 1,  // longer than kMaxThumbnailBytes: nothing changed
    kThumbnailNoExif = 2,    // the file does not begin with an EXIF segment: nothing changed
    kThumbnailNoRoom = 3,    // the EXIF data leaves no room even for a shrunk thumbnail: nothing changed
    kThumbnailCannotOpen = 251,
    kThumbnailWriteFailed = 252,  // the file could not be rewritten: it stays as it was
};

constexpr size_t kMaxThumbnailBytes = 60000;
// The most payload one segment can carry (its 16-bit length counts itself).
constexpr size_t kMaxSegmentPayload = 65533;

// The current local time as "%Y:%m:%d %T" (19 characters).
std::string exifNowText();

// The 164-byte minimal EXIF payload ("Exif", two zero bytes, big-endian TIFF data) of a picture:
// sizes and three date texts in IFD0.
std::vector<uint8_t> buildMinimalExif(int width, int height);

// `source`'s EXIF payload (from "Exif" on) with the size and time fields patched: dates with
// `nowText`, each size written in the width of its entry's type (SHORT or LONG) and in the TIFF
// data's byte order. Empty when the source cannot be read or has no EXIF.
std::vector<uint8_t> patchedSourceExif(const std::string& source, int width, int height,
                                       const std::string& nowText);

// `text` with &, <, > and " replaced by their XML entities, for an attribute value.
std::string escapeXmlAttribute(const std::string& text);

// The XMP packet text: GPano panorama attributes when `pano`, then the camera keys that `source`
// carries (values escaped).
std::string buildXmpPacket(const std::string& source, int width, int height, bool pano);

// Encodes `pixels` (height rows of width pixels, top row first, R G B (A)) at quality 95 and appends
// the stream without its start-of-image marker. Leaves the buffer in B G R (A) order. 0 on success.
int genJpegRaw(FILE* out, uint8_t* pixels, int width, int height, int channels);

// Writes the photo export at `outPath`; `source` is the opened media (for a lens folder its
// "0.mp4"). `channels` is 4 for RGBA, else RGB. A JpegWriteResult.
int generateJPEGwithOldExif(const std::string& outPath, const std::string& source, uint8_t* pixels, int width,
                            int height, int channels, int panoFlag);

// Puts `thumbnail` (a JPEG) into IFD1 of the EXIF segment that begins the file at `path`,
// replacing an IFD1 that was there. When EXIF data and thumbnail together would pass one
// segment, the thumbnail is re-encoded smaller until it fits, or the file is left without one
// (kThumbnailNoRoom). A ThumbnailResult.
int injectThumbnail(const std::string& path, const std::vector<uint8_t>& thumbnail);

}  // namespace StitchVideo
