/*
 * Turns the EXIF part of a JPEG into an ExifInfo in two stages. parseFromJpegFile steps over
 * segments by their stored lengths until it meets the Exif payload, then hands the bytes after the
 * 6-byte signature to parseFromTiff. That function settles the byte order, copies the bytes, and
 * reads IFD0 and then the sub-IFD it points to. readIfd does the bounds checks for both lists, so
 * the value readers can index the data directly. Both entry points reset the output first, so a
 * failed call leaves no fields of an earlier photo.
 */
#include "stitch/ExifReader.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Exif {

namespace {

constexpr uint16_t kExifIfdPointer = 0x8769;

// A view of the caller's bytes with their byte order; it owns nothing. u16 and u32 do not check
// bounds, so the range must be checked beforehand, by has() or by the length test in
// parseFromTiff.
struct Tiff {
    const uint8_t* d;
    size_t n;
    bool big;

    // Compares by subtraction because at + len could wrap around: with n = 100, at = 90 and len =
    // 11, the test 11 <= 10 fails.
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    uint16_t u16(size_t at) const {
        return big ? uint16_t((d[at] << 8) | d[at + 1]) : uint16_t(d[at] | (d[at + 1] << 8));
    }
    uint32_t u32(size_t at) const {
        return big ? (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) |
                         d[at + 3]
                   : uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
                         (uint32_t(d[at + 3]) << 24);
    }
};

// Bytes per element of a TIFF field type. The 0 for unknown types makes readIfd skip the entry,
// since the extent of its value cannot be worked out.
size_t typeSize(uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 0;
    }
}

struct Entry {
    uint16_t tag, type;
    uint32_t count;
    size_t valueAt;  // offset of the value in the TIFF data
};

// Reads the entries of the IFD at `at`; false when it does not fit the data. Entries whose value
// lies outside the data are skipped.
bool readIfd(const Tiff& t, size_t at, std::vector<Entry>& out) {
    if (!t.has(at, 2)) return false;
    const uint16_t count = t.u16(at);
    if (!t.has(at + 2, size_t(count) * 12)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t e = at + 2 + size_t(i) * 12;
        Entry entry{t.u16(e), t.u16(e + 2), t.u32(e + 4), 0};
        const size_t unit = typeSize(entry.type);
        if (unit == 0) continue;
        // Widened to 64 bits so that a huge count cannot wrap.
        const uint64_t bytes = uint64_t(unit) * entry.count;
        // Values of up to 4 bytes sit in the entry itself; longer ones are reached through an
        // offset. One SHORT takes 2 bytes and is read at e + 8, while a 20-byte date makes the
        // same field a pointer.
        entry.valueAt = bytes <= 4 ? e + 8 : t.u32(e + 8);
        if (bytes > t.n || !t.has(entry.valueAt, size_t(bytes))) continue;
        out.push_back(entry);
    }
    return true;
}

// The text ends at the first zero byte or after count bytes, so a value stored without a
// terminator stays within its checked range.
std::string asciiValue(const Tiff& t, const Entry& e) {
    if (e.type != 2 && e.type != 7) return {};
    const char* s = reinterpret_cast<const char*>(t.d + e.valueAt);
    return std::string(s, strnlen(s, e.count));
}

// Only SHORT and LONG are understood; other types and empty values give 0. Of several elements the
// first one counts.
uint32_t numberValue(const Tiff& t, const Entry& e) {
    if (e.count < 1) return 0;
    if (e.type == 3) return t.u16(e.valueAt);
    if (e.type == 4) return t.u32(e.valueAt);
    return 0;
}

ValueLocation locate(const Entry& e) {
    return ValueLocation{int64_t(e.valueAt), e.type, e.count};
}

}  // namespace

Result parseFromTiff(const uint8_t* data, size_t length, ExifInfo& info) {
    info = ExifInfo{};
    if (!data || length < 8) return kCorrupt;
    bool big;
    if (data[0] == 'I' && data[1] == 'I') {
        big = false;
    } else if (data[0] == 'M' && data[1] == 'M') {
        big = true;
    } else {
        return kCorrupt;
    }
    const Tiff t{data, length, big};
    if (t.u16(2) != 42) return kCorrupt;
    info.bigEndian = big;
    // Offsets recorded by locate() hold for this copy too, because it starts at the same TIFF
    // header as data.
    info.raw.assign(data, data + length);

    std::vector<Entry> ifd0;
    if (!readIfd(t, t.u32(4), ifd0)) return kCorrupt;
    // Kept in 64 bits so that -1 can mean no pointer without taking away a 32-bit offset.
    int64_t exifIfd = -1;
    for (const Entry& e : ifd0) {
        switch (e.tag) {
            case 0x010F:
                info.Make = asciiValue(t, e);
                break;
            case 0x0110:
                info.Model = asciiValue(t, e);
                break;
            case 0x0131:
                info.Software = asciiValue(t, e);
                break;
            case 0x013B:
                info.Artist = asciiValue(t, e);
                break;
            case 0x0132:
                info.DateTime = asciiValue(t, e);
                info.dateTime = locate(e);
                break;
            case 0x0100:
                info.ImageWidth = numberValue(t, e);
                info.imageWidth = locate(e);
                break;
            case 0x0101:
                info.ImageHeight = numberValue(t, e);
                info.imageLength = locate(e);
                break;
            case kExifIfdPointer:
                exifIfd = numberValue(t, e);
                break;
            default:
                break;
        }
    }
    if (exifIfd < 0) return kOk;
    std::vector<Entry> sub;
    if (!readIfd(t, size_t(exifIfd), sub)) return kOk;  // IFD0 is still good
    for (const Entry& e : sub) {
        switch (e.tag) {
            case 0x9003:
                info.DateTimeOriginal = asciiValue(t, e);
                info.dateTimeOriginal = locate(e);
                break;
            case 0x9004:
                info.DateTimeDigitized = asciiValue(t, e);
                info.dateTimeDigitized = locate(e);
                break;
            case 0xA002:
                info.PixelXDimension = numberValue(t, e);
                info.pixelXDimension = locate(e);
                break;
            case 0xA003:
                info.PixelYDimension = numberValue(t, e);
                info.pixelYDimension = locate(e);
                break;
            default:
                break;
        }
    }
    return kOk;
}

Result parseFromJpegFile(const std::string& path, ExifInfo& info) {
    info = ExifInfo{};
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
    if (!file) return kNoFile;
    uint8_t soi[2];
    if (fread(soi, 1, 2, file.get()) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return kNotJpeg;
    for (;;) {
        int c = fgetc(file.get());
        if (c != 0xFF) return kNoExif;
        int marker;
        do {
            marker = fgetc(file.get());
        } while (marker == 0xFF);  // fill bytes
        if (marker == EOF || marker == 0xD9 || marker == 0xDA) return kNoExif;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        uint8_t lb[2];
        if (fread(lb, 1, 2, file.get()) != 2) return kNoExif;
        // The segment length is big-endian whatever the TIFF order is, and it counts its own two
        // bytes: 0x0010 means 14 payload bytes follow.
        const size_t length = size_t((lb[0] << 8) | lb[1]);
        if (length < 2) return kNoExif;
        const size_t n = length - 2;
        if (marker == 0xE1 && n >= 6) {
            std::vector<uint8_t> payload(n);
            if (fread(payload.data(), 1, n, file.get()) != n) return kNoExif;
            if (memcmp(payload.data(), "Exif\0\0", 6) == 0)
                return parseFromTiff(payload.data() + 6, n - 6, info);
            // Another kind of APP1; its payload is already consumed, so the file stands at the
            // next marker.
            continue;
        }
        if (fseek(file.get(), long(n), SEEK_CUR) != 0) return kNoExif;
    }
}

}  // namespace Exif
