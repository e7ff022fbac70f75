#pragma once
// A small EXIF reader for JPEG photos: walks the JPEG segments to the "Exif" APP1 segment and reads
// the standard tags of its TIFF structure (IFD0 and the EXIF sub-IFD). Keeps the segment's raw
// payload and where the time and size values lie in it, for writers that patch a copy of it.
// Plain data; no state outside the object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Exif {

// Where one tag's value lies in `ExifInfo::raw` (offsets count from the start of the TIFF header,
// which is 6 bytes into the APP1 payload, after "Exif\0\0").
struct ValueLocation {
    int64_t offset = -1;  // -1: the tag is absent
    uint16_t type = 0;    // TIFF field type (2 ASCII, 3 SHORT, 4 LONG, ...)
    uint32_t count = 0;
};

struct ExifInfo {
    std::string Make, Model, Software, Artist;          // IFD0 0x010F, 0x0110, 0x0131, 0x013B
    std::string DateTime;                               // IFD0 0x0132 "YYYY:MM:DD HH:MM:SS"
    std::string DateTimeOriginal, DateTimeDigitized;    // EXIF 0x9003, 0x9004
    uint32_t ImageWidth = 0, ImageHeight = 0;           // IFD0 0x0100, 0x0101
    uint32_t PixelXDimension = 0, PixelYDimension = 0;  // EXIF 0xA002, 0xA003
    bool bigEndian = false;                             // "MM" byte order
    std::vector<uint8_t> raw;                           // the TIFF structure (APP1 payload after "Exif\0\0")
    ValueLocation dateTime, dateTimeOriginal, dateTimeDigitized, pixelXDimension, pixelYDimension, imageWidth,
        imageLength;
};

enum Result {
    kOk = 0,
    kNoFile = 1,   // the file cannot be opened
    kNotJpeg = 2,  // no start-of-image marker
    kNoExif = 3,   // no "Exif" APP1 segment before the image data
    kCorrupt = 4,  // the TIFF structure is damaged
};

// Reads the EXIF of the JPEG file at `path` into `info`.
Result parseFromJpegFile(const std::string& path, ExifInfo& info);
// Reads a TIFF structure (the APP1 payload after "Exif\0\0").
Result parseFromTiff(const uint8_t* data, size_t length, ExifInfo& info);

}  // namespace Exif
