/*
 * Assembles a photo export as a JPEG, segment by segment, and can later splice a thumbnail into
 * it. generateJPEGwithOldExif writes the start marker, an EXIF payload (patched from the source or
 * built from nothing), the XMP packet and then the stream of genJpegRaw without its own start
 * marker. injectThumbnail works on such a finished file, so it runs afterwards: it relies on EXIF
 * being the first segment, extends the TIFF data in it and copies the bytes behind it unchanged.
 * TIFF numbers go through TiffOrder, so source data keeps its byte order.
 */
#include "media/JpegWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/Log.h"
#include "base/SafeReplace.h"
#include "stitch/ExifReader.h"
#include "stitch/MediaMetadata.h"

namespace StitchVideo {

namespace {

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters, then a zero byte
constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// Entry count 2, three entries of 12 bytes, next-IFD offset 4: 2 + 36 + 4 = 42. It must change
// with the entries injectThumbnail appends, because the thumbnail's offset and the free room are
// computed from it.
constexpr size_t kIfd1Size = 42;

// TIFF numbers in the byte order the TIFF header names.
struct TiffOrder {
    bool big = true;
    uint16_t u16(const uint8_t* p) const {
        return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t u32(const uint8_t* p) const {
        // The casts come before the shifts because a byte of 0x80 or more shifted left by 24 does
        // not fit a signed int.
        return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    void put16(uint8_t* p, uint16_t v) const {
        p[big ? 0 : 1] = uint8_t(v >> 8);
        p[big ? 1 : 0] = uint8_t(v);
    }
    void put32(uint8_t* p, uint32_t v) const {
        // i = 0 takes the top byte, which lands at index 0 in big-endian data and at index 3 in
        // little-endian data: 158 becomes 00 00 00 9E or 9E 00 00 00.
        for (int i = 0; i < 4; ++i) p[big ? i : 3 - i] = uint8_t(v >> (24 - 8 * i));
    }
    void append16(std::vector<uint8_t>& out, uint16_t v) const {
        out.resize(out.size() + 2);
        put16(out.data() + out.size() - 2, v);
    }
    void append32(std::vector<uint8_t>& out, uint32_t v) const {
        out.resize(out.size() + 4);
        put32(out.data() + out.size() - 4, v);
    }
    // Appends only the first 8 bytes of a 12-byte IFD entry; the caller must follow with exactly 4
    // more, the value itself or its offset from the TIFF start.
    void appendEntry(std::vector<uint8_t>& out, uint16_t tag, uint16_t type, uint32_t count) const {
        append16(out, tag);
        append16(out, type);
        append32(out, count);
    }
};

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool writeAll(FILE* out, const void* data, size_t size) {
    return size == 0 || fwrite(data, 1, size, out) == size;
}

// Marker, 16-bit big-endian length (payload + 2), payload. The caller keeps the payload within
// kMaxSegmentPayload.
bool writeSegment(FILE* out, uint8_t marker, const std::vector<uint8_t>& payload) {
    // The length counts its own two bytes but not the marker: a 164-byte payload gives 166,
    // written as 00 A6.
    const size_t length = payload.size() + 2;
    const uint8_t head[4] = {0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
    return writeAll(out, head, 4) && writeAll(out, payload.data(), payload.size());
}

// Writes a size into a value field in the width its type gives; other types are left alone.
void patchSize(std::vector<uint8_t>& tiff, const TiffOrder& order, const Exif::ValueLocation& at,
               uint32_t value) {
    if (at.offset < 0 || at.count < 1) return;
    const size_t pos = size_t(at.offset);
    if (at.type == 3 && pos + 2 <= tiff.size()) {
        // A SHORT holds at most 65535, so a width of 70000 is stored as 65535 instead of wrapping
        // to 4464.
        order.put16(tiff.data() + pos, uint16_t(std::min<uint32_t>(value, 0xFFFF)));
    } else if (at.type == 4 && pos + 4 <= tiff.size()) {
        order.put32(tiff.data() + pos, value);
    }
}

void patchDate(std::vector<uint8_t>& tiff, const Exif::ValueLocation& at, const std::string& nowText) {
    // An EXIF date is 19 characters and a zero byte, so only a text entry (type 2) of at least 20
    // bytes is overwritten.
    if (at.offset < 0 || at.type != 2 || at.count < 20 || nowText.size() != 19) return;
    const size_t pos = size_t(at.offset);
    if (pos + 20 > tiff.size()) return;
    memcpy(tiff.data() + pos, nowText.data(), 19);
    tiff[pos + 19] = 0;
}

void appendAttribute(std::string& text, const char* name, const std::string& value) {
    text += name;
    text += "=\"";
    text += escapeXmlAttribute(value);
    text += "\"\n";
}

// The data sit in one rdf:Description as attributes, so everything has to be appended before the
// closing slash. The GPano prefix is declared even without pano because the camera keys use it
// too. With cameraKeys false nothing is read from the source.
std::string buildPacket(const std::string& source, int width, int height, bool pano, bool cameraKeys) {
    std::string text;
    text += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.1.0-jc003\">\n";
    text += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    text += "<rdf:Description rdf:about=\"\"\n";
    appendAttribute(text, "xmlns:GPano", "http://ns.google.com/photos/1.0/panorama/");
    if (pano) {
        appendAttribute(text, "GPano:CroppedAreaImageWidthPixels", std::to_string(width));
        appendAttribute(text, "GPano:CroppedAreaImageHeightPixels", std::to_string(height));
        appendAttribute(text, "GPano:FullPanoWidthPixels", std::to_string(width));
        appendAttribute(text, "GPano:FullPanoHeightPixels", std::to_string(height));
        appendAttribute(text, "GPano:CroppedAreaLeftPixels", "0");
        appendAttribute(text, "GPano:CroppedAreaTopPixels", "0");
        appendAttribute(text, "GPano:ProjectionType", "equirectangular");
        appendAttribute(text, "GPano:UsePanoramaViewer", "True");
    }
    const char* path = source.c_str();
    auto optional = [&](const char* name, const char* value) {
        if (value) appendAttribute(text, name, value);
    };
    if (cameraKeys) {
        optional("GPano:PoseHeadingDegrees", getPoseHeadingDegreesC(path));
        optional("GPano:ZuStitchParam", getZuStitchParamC(path));
        // Zero counts as no value and leaves the attribute out, whereas ZuLensProtected below is
        // written whatever its value.
        if (const int64_t firstFrame = getZuFirstFrameUsUTCC(path); firstFrame != 0)
            appendAttribute(text, "GPano:ZuFirstFrameUsUTC", std::to_string(firstFrame));
        appendAttribute(text, "GPano:ZuLensProtected", std::to_string(getZuLensProtectedC(path)));
        optional("GPano:ZuDeviceSN", getZuDeviceSNC(path));
        optional("GPano:ZuRotationVector", getZuRotationVectorC(path));
    }
    text += "/></rdf:RDF>\n";
    text += "</x:xmpmeta>\n";
    return text;
}

std::vector<uint8_t> xmpPayload(const std::string& packet) {
    std::vector<uint8_t> payload(kXmpSignature, kXmpSignature + sizeof kXmpSignature);  // with its zero byte
    payload.insert(payload.end(), packet.begin(), packet.end());
    payload.push_back(0);
    return payload;
}

// Re-encodes a thumbnail until it fits `room` bytes: quality 30, then halving its size. Empty when
// it cannot be decoded or does not fit even at a few pixels.
std::vector<uint8_t> shrinkThumbnail(const std::vector<uint8_t>& thumbnail, size_t room) {
    try {
        cv::Mat picture = cv::imdecode(thumbnail, cv::IMREAD_COLOR);
        const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, 30};
        // The first round keeps the full size. A 320 x 160 picture is then tried at 160 x 80, 80 x
        // 40, 40 x 20 and 20 x 10; the next halving gives 10 x 5, under 8 rows, and the loop ends
        // with nothing.
        while (!picture.empty() && picture.cols >= 8 && picture.rows >= 8) {
            std::vector<uint8_t> encoded;
            if (!cv::imencode(".jpg", picture, encoded, params)) return {};
            if (encoded.size() <= room) return encoded;
            cv::resize(picture, picture, cv::Size(picture.cols / 2, picture.rows / 2), 0, 0, cv::INTER_AREA);
        }
    } catch (const cv::Exception& e) {
        logError("injectThumbnail shrinking the thumbnail failed: %s", e.what());
    }
    return {};
}

}  // namespace

std::string exifNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y:%m:%d %T", &local);
    return std::string(text, n);
}

std::vector<uint8_t> buildMinimalExif(int width, int height) {
    const TiffOrder big{true};
    const std::string now = exifNowText();
    // The six bytes up to the first 'M' are not TIFF data: offsets count from that 'M', so the IFD
    // offset appended next is 8, just past the 8-byte TIFF header.
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2A};
    big.append32(out, 8);
    // The count must equal the entries appended below, four sizes and three dates.
    big.append16(out, 7);
    const uint32_t w = uint32_t(std::max(width, 0)), h = uint32_t(std::max(height, 0));
    const std::pair<uint16_t, uint32_t> sizes[] = {{0x0100, w}, {0x0101, h}, {0xA002, w}, {0xA003, h}};
    for (const auto& [tag, value] : sizes) {
        big.appendEntry(out, tag, 4, 1);
        big.append32(out, value);
    }
    const uint16_t dates[] = {0x0132, 0x9003, 0x9004};
    for (int i = 0; i < 3; ++i) {
        big.appendEntry(out, dates[i], 2, 20);
        // 98 is header 8 + count 2 + 7 entries of 12 + next-IFD offset 4. The texts lie at 98, 118
        // and 138 and end at 158; one more entry would move them all by 12.
        big.append32(out, uint32_t(98 + 20 * i));
    }
    // There is no IFD1 yet. This field, at TIFF offset 94, is the one injectThumbnail later points
    // at the IFD1 it appends.
    big.append32(out, 0);
    for (int i = 0; i < 3; ++i) {
        out.insert(out.end(), now.begin(), now.end());
        // Zero-fills each text to the 20 bytes its entry declares, which also keeps the next text
        // at its computed offset.
        out.resize(out.size() + 20 - now.size(), 0);
    }
    return out;
}

// Overwrites values in place in a copy of the raw TIFF data, so its length and the offsets inside
// it stay valid.
std::vector<uint8_t> patchedSourceExif(const std::string& source, int width, int height,
                                       const std::string& nowText) {
    Exif::ExifInfo info;
    if (Exif::parseFromJpegFile(source, info) != Exif::kOk || info.raw.empty()) return {};
    std::vector<uint8_t> tiff = info.raw;
    const TiffOrder order{info.bigEndian};
    patchDate(tiff, info.dateTime, nowText);
    patchDate(tiff, info.dateTimeOriginal, nowText);
    patchDate(tiff, info.dateTimeDigitized, nowText);
    const uint32_t w = uint32_t(std::max(width, 0)), h = uint32_t(std::max(height, 0));
    patchSize(tiff, order, info.pixelXDimension, w);
    patchSize(tiff, order, info.pixelYDimension, h);
    patchSize(tiff, order, info.imageWidth, w);
    patchSize(tiff, order, info.imageLength, h);
    // The header goes on only after patching, because the value locations are used as positions in
    // the bare TIFF data.
    std::vector<uint8_t> payload(kExifHeader, kExifHeader + 6);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

// Works in one pass over the input, so the ampersands of inserted entities are not escaped again.
// The apostrophe can stay as it is because appendAttribute encloses values in double quotes.
std::string escapeXmlAttribute(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string buildXmpPacket(const std::string& source, int width, int height, bool pano) {
    return buildPacket(source, width, height, pano, true);
}

int genJpegRaw(FILE* out, uint8_t* pixels, int width, int height, int channels) {
    if (!out || !pixels || width <= 0 || height <= 0) return 1;
    std::vector<uint8_t> encoded;
    try {
        // The Mat wraps the caller's memory without copying, so the conversion below, which
        // OpenCV's B G R input order requires, changes the caller's pixels. Encoding the same
        // buffer a second time would swap red and blue.
        cv::Mat view(height, width, channels == 4 ? CV_8UC4 : CV_8UC3, pixels);
        cv::cvtColor(view, view, channels == 4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
        if (!cv::imencode(".jpg", view, encoded, {cv::IMWRITE_JPEG_QUALITY, 95})) return 2;
    } catch (const cv::Exception& e) {
        logError("genJpegRaw imencode failed: %s", e.what());
        return 2;
    }
    logInfo("genJpegRaw imencode bufferSize %d", int(encoded.size()));
    if (encoded.size() <= 2) return 3;
    // The first two bytes are the stream's own start-of-image marker; the caller has already
    // written one ahead of the metadata segments.
    return writeAll(out, encoded.data() + 2, encoded.size() - 2) ? 0 : 4;
}

int generateJPEGwithOldExif(const std::string& outPath, const std::string& source, uint8_t* pixels, int width,
                            int height, int channels, int panoFlag) {
    SafeReplace file(outPath);
    if (!file.open()) {
        logError("generateJPEGwithOldExif error: open file %s error[%d]", outPath.c_str(), file.error());
        return kJpegCannotCreate;
    }
    FILE* out = file.stream();
    static const uint8_t soi[2] = {0xFF, 0xD8};
    // Carries any failed write forward; later segments are then skipped, and the commit at the end
    // is not reached.
    bool written = writeAll(out, soi, 2);

    std::vector<uint8_t> exif;
    // The extension is compared in lower case, so "A.JPG" counts as a photo too.
    if (lowerExtension(source) == ".jpg") exif = patchedSourceExif(source, width, height, exifNowText());
    // A source without EXIF (a video, or a photo without it) gets the minimal one, so the file
    // always begins with the EXIF segment the thumbnail goes into.
    if (exif.empty()) exif = buildMinimalExif(width, height);
    written = written && writeSegment(out, 0xE1, exif);

    std::vector<uint8_t> xmp = xmpPayload(buildPacket(source, width, height, panoFlag != 0, true));
    // The camera keys come from the source and can be of any length, while the panorama attributes
    // are short. Rebuilding without the keys therefore brings the packet back under the limit that
    // writeSegment relies on.
    if (xmp.size() > kMaxSegmentPayload) {
        logWarning("generateJPEGwithOldExif the source's camera keys do not fit one segment, left out");
        xmp = xmpPayload(buildPacket(source, width, height, panoFlag != 0, false));
    }
    written = written && writeSegment(out, 0xE1, xmp);

    if (genJpegRaw(out, pixels, width, height, channels) != 0) {
        logError("generateJPEGwithOldExif error: generateJPEG");
        return kJpegEncodeFailed;
    }
    // The commit comes last, once the picture stream is written too, because it puts the new file
    // in place of the old one.
    if (!written || !file.commit()) {
        logError("generateJPEGwithOldExif error: write file %s error[%d]", outPath.c_str(), file.error());
        return kJpegWriteFailed;
    }
    return kJpegWritten;
}

int injectThumbnail(const std::string& path, const std::vector<uint8_t>& thumbnail) {
    if (thumbnail.size() > kMaxThumbnailBytes) {
        logError("injectThumbnail thumbnail size is too large: %d", int(thumbnail.size()));
        return kThumbnailTooLarge;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logError("injectThumbnail open file failed, filename: %s", path.c_str());
        return kThumbnailCannotOpen;
    }
    // The whole file is held in memory because everything behind the EXIF segment is written again
    // at the end.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    // FF D8, FF E1, length L, "Exif\0\0", then L - 8 bytes of TIFF data.
    const size_t length = file.size() >= 6 ? size_t(file[4] << 8 | file[5]) : 0;
    // 16 is the smallest useful length: 2 for the length itself, 6 for the "Exif" header and 8 for
    // the TIFF header. It guarantees that tiff[0] to tiff[7] below exist.
    const bool exifFirst = file.size() >= 12 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF &&
                           file[3] == 0xE1 && length >= 16 && 4 + length <= file.size() &&
                           memcmp(file.data() + 6, kExifHeader, 6) == 0;
    std::vector<uint8_t> tiff;
    TiffOrder order;
    size_t nextAt = 0;
    if (exifFirst) {
        tiff.assign(file.begin() + 12, file.begin() + 4 + length);
        order.big = tiff[0] == 'M';
        const bool header =
            (tiff[0] == 'M' || tiff[0] == 'I') && tiff[1] == tiff[0] && order.u16(&tiff[2]) == 42;
        const size_t ifd0 = header ? order.u32(&tiff[4]) : 0;
        if (header && ifd0 >= 8 && ifd0 + 2 <= tiff.size()) {
            // Skips the entry count and the 12-byte entries to reach the next-IFD offset. With the
            // minimal EXIF this is 8 + 2 + 7 * 12 = 94. A valid position is at least 10, so 0 can
            // stand for not found.
            nextAt = ifd0 + 2 + size_t(order.u16(&tiff[ifd0])) * 12;
            if (nextAt + 4 > tiff.size()) nextAt = 0;
        }
    }
    if (nextAt == 0) {
        logError("injectThumbnail the file does not begin with an EXIF segment: %s", path.c_str());
        return kThumbnailNoExif;
    }
    const uint32_t ifd1Offset = order.u32(&tiff[nextAt]);
    if (ifd1Offset != 0) {
        logWarning("injectThumbnail the file has thumbnail ifd1Offset: %d", int(ifd1Offset));
        // In data laid out by this function the old IFD1 and its thumbnail come last, so cutting
        // there keeps repeated calls from growing the segment. An offset that points before the
        // end of IFD0 or past the data cuts nothing.
        if (ifd1Offset >= nextAt + 4 && ifd1Offset < tiff.size()) tiff.resize(ifd1Offset);
    }
    if (tiff.size() % 2) tiff.push_back(0);  // IFDs start on a word boundary

    const size_t ifd1At = tiff.size();
    const size_t used = 6 + ifd1At + kIfd1Size;
    // The room is what the "Exif" header, the TIFF data and the new IFD1 leave of one segment. For
    // the minimal EXIF that is 65533 - (6 + 158 + 42) = 65327. The comparison keeps the unsigned
    // subtraction from wrapping when nothing is left.
    const size_t room = used < kMaxSegmentPayload ? kMaxSegmentPayload - used : 0;
    std::vector<uint8_t> picture = thumbnail;
    if (picture.size() > room) {
        picture = shrinkThumbnail(thumbnail, room);
        if (picture.empty()) {
            logWarning("injectThumbnail no room for a thumbnail beside %d bytes of EXIF, none written",
                       int(ifd1At));
            return kThumbnailNoRoom;
        }
        logWarning("injectThumbnail thumbnail shrunk from %d to %d bytes to fit the EXIF segment",
                   int(thumbnail.size()), int(picture.size()));
    }

    // Links IFD0 to the new directory, which starts exactly at the current end of the data;
    // nothing may be appended between taking ifd1At and the entry count below.
    order.put32(&tiff[nextAt], uint32_t(ifd1At));
    order.append16(tiff, 3);
    order.appendEntry(tiff, 0x0103, 3, 1);
    // A SHORT fills only the first two bytes of the 4-byte value field in either byte order, so
    // two zero bytes follow to complete the entry.
    order.append16(tiff, 6);
    order.append16(tiff, 0);
    order.appendEntry(tiff, 0x0202, 4, 1);
    order.append32(tiff, uint32_t(picture.size()));
    order.appendEntry(tiff, 0x0201, 4, 1);
    // The thumbnail follows IFD1 directly. With the minimal EXIF, IFD1 starts at 158 and the
    // picture at 158 + 42 = 200, counted from the TIFF start.
    order.append32(tiff, uint32_t(ifd1At + kIfd1Size));
    order.append32(tiff, 0);
    tiff.insert(tiff.end(), picture.begin(), picture.end());

    // The new file is the start marker, the rebuilt EXIF segment and the old bytes from 4 + length
    // on, where 4 covers the start marker and the segment's marker and length covers the rest of
    // the old segment.
    SafeReplace out(path);
    std::vector<uint8_t> payload(kExifHeader, kExifHeader + 6);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    static const uint8_t soi[2] = {0xFF, 0xD8};
    const bool written =
        out.open() && writeAll(out.stream(), soi, 2) && writeSegment(out.stream(), 0xE1, payload) &&
        writeAll(out.stream(), file.data() + 4 + length, file.size() - 4 - length) && out.commit();
    if (!written) {
        logError("injectThumbnail rewriting %s failed error[%d]", path.c_str(), out.error());
        return kThumbnailWriteFailed;
    }
    return kThumbnailDone;
}

}  // namespace StitchVideo
