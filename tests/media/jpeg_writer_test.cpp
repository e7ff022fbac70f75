// The photo export's JPEG writer, judged by exiftool: the minimal EXIF of a video source, the
// source photo's EXIF patched by entry type in both byte orders, the GPano XMP with hostile source
// values, the embedded thumbnail (byte-equal to what exiftool extracts), the picture's fidelity at
// quality 95, and the injector's refusals and its shrinking when the EXIF segment is full.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "media/JpegWriter.h"
#include "stitch/MediaMetadata.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/TestSupport.h"

using namespace StitchVideo;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const fs::path& path) {
    const std::string s = orvex::test::readFile(path);
    return Bytes(s.begin(), s.end());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // later call or exiftool opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One exiftool tag value (numbers as stored, -n).
std::string exifTool(const std::string& args, const fs::path& file) {
    // The arguments go to the shell unquoted so that one call can ask for several tags, which come
    // back one per line; the path must not hold a single quote. Error output is merged in, so a
    // complaint from exiftool fails a comparison instead of vanishing, and a tag that is absent
    // gives an empty string.
    const orvex::test::RunResult r =
        orvex::test::run("exiftool -s3 -n " + args + " '" + file.string() + "' 2>&1");
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A smooth RGBA test picture with detail in both directions (an equirectangular 2:1 frame).
std::vector<uint8_t> testPicture(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            // The waves stay between 28 and 228 and so never wrap in a byte; the ramp in the third
            // channel stays below 255 because x + y is less than width + height.
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.05));
            p[1] = uint8_t(128 + 100 * std::cos(y * 0.07));
            p[2] = uint8_t((x + y) * 255 / (width + height));
            p[3] = 255;
        }
    }
    return rgba;
}

cv::Mat toBgr(const std::vector<uint8_t>& rgba, int width, int height) {
    // The view borrows the caller's pixels without copying, but the conversion allocates its own
    // output, so the result stays valid when the buffer is changed later.
    cv::Mat view(height, width, CV_8UC4, const_cast<uint8_t*>(rgba.data())), bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGBA2BGR);
    return bgr;
}

// The thumbnail the player's photo export makes: longer side 480, quality 60.
Bytes playerThumbnail(const cv::Mat& bgr) {
    cv::Mat small;
    const double ratio = double(bgr.cols) / bgr.rows;
    // The shorter side is truncated to whole pixels: 1024 x 512 has ratio 2 and gives 480 x 240. A
    // square picture takes the second branch and becomes 480 x 480.
    const cv::Size size =
        bgr.cols > bgr.rows ? cv::Size(480, int(480 / ratio)) : cv::Size(int(ratio * 480), 480);
    cv::resize(bgr, small, size, 0, 0, cv::INTER_AREA);
    Bytes out;
    cv::imencode(".jpg", small, out, {cv::IMWRITE_JPEG_QUALITY, 60});
    return out;
}

// A TIFF structure built entry by entry in either byte order: IFD0 at offset 8, an EXIF sub-IFD
// after it, values too long for the entry placed after both, an optional old IFD1.
class TiffBuilder {
public:
    struct Entry {
        uint16_t tag, type;
        // Number of values of the given type, not of bytes: a single SHORT has count 1 and a
        // two-byte value.
        uint32_t count;
        Bytes value;  // already in the file's byte order
    };
    explicit TiffBuilder(bool big) : mBig(big) {}
    Bytes u16(uint16_t v) const {
        return mBig ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
    }
    Bytes u32(uint32_t v) const {
        Bytes b(4);
        // The highest byte is taken first and placed first or last: 0x8769 becomes 00 00 87 69 in
        // big-endian order and 69 87 00 00 in little-endian order.
        for (int i = 0; i < 4; ++i) b[mBig ? i : 3 - i] = uint8_t(v >> (24 - 8 * i));
        return b;
    }
    Entry shortEntry(uint16_t tag, uint16_t v) const { return {tag, 3, 1, u16(v)}; }
    Entry longEntry(uint16_t tag, uint32_t v) const { return {tag, 4, 1, u32(v)}; }
    // The terminating zero is part of the value and of the count, so a 19-character date has count
    // 20.
    static Entry ascii(uint16_t tag, const std::string& text) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return {tag, 2, uint32_t(b.size()), b};
    }
    static Entry undefinedBlock(uint16_t tag, size_t size) {
        return {tag, 7, uint32_t(size), Bytes(size, 'x')};
    }

    // The "Exif\0\0" payload.
    Bytes build(std::vector<Entry> ifd0, const std::vector<Entry>& exif, const Bytes& oldThumbnail) const {
        // A directory takes 2 bytes for its count, 12 per entry and 4 for the next offset. With
        // four entries given, IFD0 takes 2 + 5 * 12 + 4 = 66 bytes, so the EXIF directory starts
        // at 74; four entries there take 54 more and the data starts at 128.
        const size_t ifd0Size = 2 + (ifd0.size() + 1) * 12 + 4;  // + the EXIF pointer entry
        const size_t exifAt = 8 + ifd0Size;
        const size_t exifSize = 2 + exif.size() * 12 + 4;
        size_t dataAt = exifAt + exifSize;
        // This must follow the size calculation, which already counts the extra entry. Being added
        // last, the pointer keeps the tags in ascending order as long as the caller's tags are
        // sorted and lower.
        ifd0.push_back(longEntry(0x8769, uint32_t(exifAt)));
        Bytes tiff = mBig ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
        append(tiff, u32(8));
        Bytes data;
        // Writes one directory to the TIFF bytes and collects its long values in the shared data
        // block. Value offsets assume that the block begins at dataAt, so both main directories
        // must be written before the block is appended.
        auto ifd = [&](const std::vector<Entry>& entries, uint32_t next) {
            append(tiff, u16(uint16_t(entries.size())));
            for (const Entry& e : entries) {
                append(tiff, u16(e.tag));
                append(tiff, u16(e.type));
                append(tiff, u32(e.count));
                // A value of up to four bytes sits in the entry itself, at the left and padded
                // with zeros; a longer one is replaced by its offset.
                if (e.value.size() <= 4) {
                    Bytes v = e.value;
                    v.resize(4, 0);
                    append(tiff, v);
                } else {
                    append(tiff, u32(uint32_t(dataAt + data.size())));
                    append(data, e.value);
                    // Padding to an even length keeps each following value at an even offset,
                    // since dataAt is even too.
                    if (data.size() % 2) data.push_back(0);
                }
            }
            append(tiff, u32(next));
        };
        // The old IFD1 sits after the data, so its offset is known once the data is laid out.
        size_t dataSize = 0;
        // This sum must follow the same size limit and padding as the lambda above, or the old
        // IFD1 would not be where IFD0 points. The cast gives both list elements one pointer type,
        // as IFD0 is not const here.
        for (const std::vector<Entry>* list : {static_cast<const std::vector<Entry>*>(&ifd0), &exif})
            for (const Entry& e : *list)
                if (e.value.size() > 4) dataSize += e.value.size() + e.value.size() % 2;
        // For the patched-sizes test below, the data is 6 bytes for the maker and three dates of
        // 20, so IFD1 starts at 128 + 66 = 194.
        const size_t ifd1At = dataAt + dataSize;
        ifd(ifd0, oldThumbnail.empty() ? 0 : uint32_t(ifd1At));
        ifd(exif, 0);
        append(tiff, data);
        if (!oldThumbnail.empty()) {
            // The thumbnail follows its directory directly: three entries take 2 + 36 + 4 = 42
            // bytes, so with IFD1 at 194 it starts at 236. These values all fit in their entries,
            // which matters because the data block has already been appended.
            ifd({shortEntry(0x0103, 6), longEntry(0x0202, uint32_t(oldThumbnail.size())),
                 longEntry(0x0201, uint32_t(ifd1At + 2 + 3 * 12 + 4))},
                0);
            append(tiff, oldThumbnail);
        }
        Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
        append(payload, tiff);
        return payload;
    }

private:
    static void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
    bool mBig;
};

void appendSegment(Bytes& out, uint8_t marker, const Bytes& payload) {
    // The length counts its own two bytes but not the marker, and is big-endian whatever the TIFF
    // order. It has 16 bits, so a payload may hold at most 65,533 bytes.
    const size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), payload.begin(), payload.end());
}

// A source photo: SOI, the EXIF payload, an XMP packet when given, then a small encoded picture.
Bytes sourcePhoto(const Bytes& exif, const std::string& xmpPacket) {
    Bytes out = {0xFF, 0xD8};
    // An empty payload leaves the segment out, which lets a test build a photo whose first segment
    // is XMP.
    if (!exif.empty()) appendSegment(out, 0xE1, exif);
    if (!xmpPacket.empty()) {
        Bytes xmp;
        const char sig[] = "http://ns.adobe.com/xap/1.0/";
        // The array size includes the terminating zero, which belongs to the XMP signature.
        xmp.insert(xmp.end(), sig, sig + sizeof sig);
        xmp.insert(xmp.end(), xmpPacket.begin(), xmpPacket.end());
        appendSegment(out, 0xE1, xmp);
    }
    Bytes jpeg;
    cv::imencode(".jpg", cv::Mat(16, 32, CV_8UC3, cv::Scalar(10, 200, 30)), jpeg);
    // The encoder's own two-byte start marker is skipped, since the output already begins with
    // one.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

class JpegWriterTest : public testing::Test {
protected:
    fs::path dir = orvex::test::tempDir();
};

TEST_F(JpegWriterTest, MinimalExifHasTheFixedLayout) {
    const Bytes exif = buildMinimalExif(5760, 2880);
    ASSERT_EQ(exif.size(), 164u);
    // Sixteen bytes are compared by length because of the zeros: the signature, the big-endian
    // TIFF header with IFD0 at offset 8, and a count of seven entries.
    EXPECT_EQ(0, memcmp(exif.data(), "Exif\0\0MM\0\x2A\0\0\0\x08\0\x07", 16));
    const std::string now(reinterpret_cast<const char*>(&exif[104]), 19);
    EXPECT_EQ(now.size(), 19u);
    // The current time is not known to the test, so the three dates are compared with each other.
    // They start at 104, 124 and 144, each 19 characters and a zero, and the last ends at byte
    // 164, the end of the block.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, memcmp(&exif[104 + 20 * i], now.data(), 19)) << i;
    EXPECT_EQ(exif[123], 0);
}

TEST_F(JpegWriterTest, PanoramaFromAVideoThenThumbnailAsExiftoolReadsIt) {
    const int w = 1024, h = 512;
    std::vector<uint8_t> rgba = testPicture(w, h);
    // The reference is taken before the export because the writer swaps the channels in the
    // caller's buffer. The first pixel starts as 128, 228, 0 in RGBA order, so its first byte must
    // be 0 afterwards.
    const cv::Mat truth = toBgr(rgba, w, h);
    const fs::path out = dir / "still_out.jpg";
    // The source does not exist, yet the export must succeed and fall back to the minimal EXIF.
    ASSERT_EQ(generateJPEGwithOldExif(out.string(), (dir / "missing.mp4").string(), rgba.data(), w, h, 4, 1),
              kJpegWritten);
    const Bytes written = readBytes(out);
    ASSERT_GT(written.size(), 170u);
    // The length 0x00A6 is 166, the 164 bytes of the minimal EXIF plus the length field itself.
    // The literal is split because the E of the signature is a hex digit and would be read as part
    // of the escape before it.
    EXPECT_EQ(0, memcmp(written.data(),
                        "\xFF\xD8\xFF\xE1\x00\xA6"
                        "Exif\0\0MM",
                        14));

    // The picture: the caller's buffer is left in B, G, R, A order, the decoded file is faithful.
    EXPECT_EQ(rgba[0], truth.at<cv::Vec3b>(0, 0)[0]);
    const cv::Mat decoded = cv::imread(out.string(), cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), truth.size());
    const double psnr = cv::PSNR(decoded, truth);
    EXPECT_GE(psnr, 40.0);
    std::printf("quality 95 PSNR %.2f dB\n", psnr);

    const Bytes thumbnail = playerThumbnail(truth);
    ASSERT_LE(thumbnail.size(), kMaxThumbnailBytes);
    ASSERT_EQ(injectThumbnail(out.string(), thumbnail), kThumbnailDone);

    EXPECT_EQ(exifTool("-ImageWidth -ImageHeight", out), "1024\n512");
    EXPECT_EQ(exifTool("-EXIF:ImageWidth -EXIF:ImageHeight -ExifImageWidth -ExifImageHeight", out),
              "1024\n512\n1024\n512");
    EXPECT_EQ(
        exifTool("-XMP-GPano:ProjectionType -XMP-GPano:UsePanoramaViewer -XMP-GPano:FullPanoWidthPixels "
                 "-XMP-GPano:FullPanoHeightPixels -XMP-GPano:CroppedAreaImageWidthPixels "
                 "-XMP-GPano:CroppedAreaLeftPixels",
                 out),
        "equirectangular\nTrue\n1024\n512\n1024\n0");
    EXPECT_EQ(exifTool("-XMP-GPano:ZuLensProtected", out), "0");
    const fs::path extracted = dir / "thumb.jpg";
    orvex::test::run("exiftool -b -ThumbnailImage '" + out.string() + "' > '" + extracted.string() + "'");
    // Equal bytes show that both the offset and the length stored for the thumbnail are right.
    EXPECT_EQ(readBytes(extracted), thumbnail);
    // Plain warnings are tolerated; only text containing the word Error fails the check.
    EXPECT_EQ(exifTool("-validate -warning", out).find("Error"), std::string::npos);
    // The whole file still decodes as the same picture.
    EXPECT_GE(cv::PSNR(cv::imread(out.string(), cv::IMREAD_COLOR), truth), 40.0);
    const cv::Mat thumbPicture = cv::imread(extracted.string());
    EXPECT_EQ(thumbPicture.cols, 480);
    EXPECT_EQ(thumbPicture.rows, 240);
}

TEST_F(JpegWriterTest, AFlatExportWritesNoPanoramaAttributes) {
    const int w = 64, h = 48;
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 90);
    const fs::path out = dir / "flat_out.jpg";
    ASSERT_EQ(generateJPEGwithOldExif(out.string(), "clip.mp4", rgb.data(), w, h, 3, 0), kJpegWritten);
    EXPECT_EQ(exifTool("-XMP-GPano:ProjectionType", out), "");
    // The protection flag is still there, so the projection is missing because it was left out and
    // not because the whole packet is absent.
    EXPECT_EQ(exifTool("-XMP-GPano:ZuLensProtected -ExifImageWidth", out), "0\n64");
    const std::string packet = buildXmpPacket("clip.mp4", w, h, false);
    EXPECT_EQ(packet.find("CroppedArea"), std::string::npos);
}

// The source photo's EXIF is kept with the size and time patched in place. Sizes go into entries
// of either type; a 16-bit write into a LONG or a 32-bit write into a SHORT of a big-endian file
// would read back as a wrong number.
TEST_F(JpegWriterTest, SourceExifSizesArePatchedByTypeInBothByteOrders) {
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const TiffBuilder t(big);
        const Bytes oldThumbnail(300, 0xAB);
        // Each directory mixes a LONG and a SHORT size. The old width 70000 needs more than 16
        // bits, so a short write of 640 over its first two bytes shows up in either order: it
        // would read back as 41947504 in the big-endian file and as 66176 in the little-endian
        // one.
        const Bytes exif =
            t.build({t.longEntry(0x0100, 70000), t.shortEntry(0x0101, 3000),
                     TiffBuilder::ascii(0x010F, "Orvex"), TiffBuilder::ascii(0x0132, "2001:01:01 01:01:01")},
                    {t.shortEntry(0xA002, 6000), t.longEntry(0xA003, 3000),
                     TiffBuilder::ascii(0x9003, "2001:01:01 01:01:01"),
                     TiffBuilder::ascii(0x9004, "2001:01:01 01:01:01")},
                    oldThumbnail);
        // The extensions differ in case, and both files must be accepted as a photo source: the
        // maker name expected below can only come from their EXIF.
        const fs::path source = dir / (big ? "mm_u.JPG" : "ii_u.jpg");
        writeBytes(source, sourcePhoto(exif, ""));
        // Confirms that exiftool finds the old thumbnail in the built file, so that the later
        // checks really test a replacement.
        ASSERT_EQ(exifTool("-ThumbnailLength", source), "300");

        const int w = 640, h = 320;
        std::vector<uint8_t> rgba = testPicture(w, h);
        const fs::path out = dir / (big ? "mm_out.jpg" : "ii_out.jpg");
        ASSERT_EQ(generateJPEGwithOldExif(out.string(), source.string(), rgba.data(), w, h, 4, 1),
                  kJpegWritten);
        EXPECT_EQ(exifTool("-Make -IFD0:ImageWidth -IFD0:ImageHeight -ExifImageWidth -ExifImageHeight", out),
                  "Orvex\n640\n320\n640\n320");
        const std::string dates = exifTool("-ModifyDate -DateTimeOriginal -CreateDate", out);
        EXPECT_EQ(dates.find("2001"), std::string::npos) << dates;
        // Three dates of 19 characters and two line breaks make 59, so a missing date is noticed
        // as well as an old one.
        EXPECT_EQ(dates.size(), 3u * 19 + 2);

        // The picture is generated again because the export has reordered the channels in rgba.
        const Bytes thumbnail = playerThumbnail(toBgr(testPicture(w, h), w, h));
        // The result is checked only after the capture has ended, since a failed assertion returns
        // at once and would leave the output captured.
        testing::internal::CaptureStdout();
        const int injected = injectThumbnail(out.string(), thumbnail);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(injected, kThumbnailDone);
        EXPECT_NE(log.find("injectThumbnail the file has thumbnail ifd1Offset"), std::string::npos) << log;
        const fs::path extracted = dir / "thumb_src.jpg";
        orvex::test::run("exiftool -b -ThumbnailImage '" + out.string() + "' > '" + extracted.string() + "'");
        EXPECT_EQ(readBytes(extracted), thumbnail);
        EXPECT_EQ(exifTool("-Make -ExifImageWidth", out), "Orvex\n640");
        // Exactly one IFD1: exiftool lists one thumbnail and no IFD2.
        EXPECT_EQ(exifTool("-IFD2:all", out), "");
    }
}

TEST_F(JpegWriterTest, HostileSourceXmpValuesRoundTripEscaped) {
    // The value tries to close its attribute and its element and to open a new one, using all the
    // characters that the expected text below escapes.
    const std::string hostile = "a&b<c>\"d\"/><x:evil attr=\"1";
    const std::string escaped = escapeXmlAttribute(hostile);
    EXPECT_EQ(escaped, "a&amp;b&lt;c&gt;&quot;d&quot;/&gt;&lt;x:evil attr=&quot;1");
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
        "GPano:ZuStitchParam=\"" +
        escaped +
        "\" GPano:ZuDeviceSN=\"SN&lt;1&gt;\" GPano:ZuLensProtected=\"1\" "
        "GPano:ZuFirstFrameUsUTC=\"1700000000000000\"/></rdf:RDF></x:xmpmeta>";
    const TiffBuilder t(true);
    const fs::path source = dir / "hostile_u.jpg";
    writeBytes(source, sourcePhoto(t.build({t.longEntry(0x0100, 32)}, {}, {}), packet));
    // The source has to read back unescaped first, so that a mismatch after the export points to
    // the writer.
    ASSERT_STREQ(getZuStitchParamC(source.string().c_str()), hostile.c_str());

    const int w = 128, h = 64;
    std::vector<uint8_t> rgba = testPicture(w, h);
    const fs::path out = dir / "hostile_out.jpg";
    ASSERT_EQ(generateJPEGwithOldExif(out.string(), source.string(), rgba.data(), w, h, 4, 1), kJpegWritten);
    // A value escaped twice, or copied without escaping, would no longer read back as the original
    // text.
    EXPECT_STREQ(getZuStitchParamC(out.string().c_str()), hostile.c_str());
    EXPECT_STREQ(getZuDeviceSNC(out.string().c_str()), "SN<1>");
    EXPECT_EQ(getZuLensProtectedC(out.string().c_str()), 1);
    // The time in microseconds does not fit in 32 bits, so it also checks the width of the parsed
    // number.
    EXPECT_EQ(getZuFirstFrameUsUTCC(out.string().c_str()), 1700000000000000);
    EXPECT_EQ(exifTool("-XMP-GPano:ZuStitchParam", out), hostile);
    EXPECT_EQ(exifTool("-XMP-x:all -XMP-evil:all", out).find("evil"), std::string::npos);
}

TEST_F(JpegWriterTest, InjectorRefusesWhatItCannotHold) {
    const int w = 64, h = 32;
    std::vector<uint8_t> rgba = testPicture(w, h);
    const fs::path out = dir / "refuse_out.jpg";
    ASSERT_EQ(generateJPEGwithOldExif(out.string(), "clip.mp4", rgba.data(), w, h, 4, 1), kJpegWritten);
    const Bytes before = readBytes(out);

    // One byte over the limit; the file must stay byte for byte the same after the refusal.
    EXPECT_EQ(injectThumbnail(out.string(), Bytes(60001, 1)), kThumbnailTooLarge);
    EXPECT_EQ(readBytes(out), before);
    EXPECT_EQ(injectThumbnail((dir / "absent.jpg").string(), Bytes(10, 1)), kThumbnailCannotOpen);

    // A file whose first segment is not EXIF (JFIF first, or XMP first) is left alone.
    const fs::path plain = dir / "plain.jpg";
    cv::imwrite(plain.string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
    const Bytes plainBefore = readBytes(plain);
    EXPECT_EQ(injectThumbnail(plain.string(), Bytes(10, 1)), kThumbnailNoExif);
    EXPECT_EQ(readBytes(plain), plainBefore);
    const fs::path xmpFirst = dir / "xmpfirst.jpg";
    // XMP uses the same segment marker as EXIF, so the injector cannot go by the marker alone.
    writeBytes(xmpFirst, sourcePhoto({}, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>"));
    const Bytes xmpBefore = readBytes(xmpFirst);
    EXPECT_EQ(injectThumbnail(xmpFirst.string(), Bytes(10, 1)), kThumbnailNoExif);
    EXPECT_EQ(readBytes(xmpFirst), xmpBefore);

    // 60,000 bytes is the largest thumbnail taken.
    ASSERT_EQ(injectThumbnail(out.string(), Bytes(60000, 7)), kThumbnailDone);
    // The bytes are not a JPEG picture, so a thumbnail that fits is stored as given without being
    // decoded.
    EXPECT_EQ(exifTool("-ThumbnailLength", out), "60000");
    EXPECT_FALSE(cv::imread(out.string()).empty());
}

// A source photo whose EXIF nearly fills its segment: the thumbnail is shrunk to fit, or, when
// nothing fits, left out; the segment length never passes 65,535.
TEST_F(JpegWriterTest, AFullExifSegmentShrinksOrDropsTheThumbnail) {
    struct Case {
        size_t block;  // bytes of an opaque maker note in the source's EXIF
        int result;
    };
    // Around the block the builder adds 62 bytes, so the source payloads are 40,062 and 65,362
    // bytes. Of the 65,533 a segment can hold, the first leaves about 25,000 for a thumbnail and
    // the second only 171, too few for any.
    const Case cases[] = {{40000, kThumbnailDone}, {65300, kThumbnailNoRoom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const TiffBuilder t(false);
        const fs::path source = dir / "full_u.jpg";
        writeBytes(source, sourcePhoto(t.build({t.shortEntry(0x0100, 1)},
                                               {TiffBuilder::undefinedBlock(0x927C, c.block)}, {}),
                                       ""));
        const int w = 1024, h = 512;
        std::vector<uint8_t> rgba = testPicture(w, h);
        const fs::path out = dir / "full_out.jpg";
        ASSERT_EQ(generateJPEGwithOldExif(out.string(), source.string(), rgba.data(), w, h, 4, 1),
                  kJpegWritten);
        const Bytes before = readBytes(out);
        // Noise compresses badly, which gives a large thumbnail from a small picture. The loop
        // lowers the quality until the injector's size limit is met, so the refusal for size
        // cannot hide the case under test.
        cv::Mat noise(160, 320, CV_8UC3);
        cv::randu(noise, 0, 255);
        Bytes thumbnail;
        for (int quality = 90; quality >= 5; quality -= 5) {
            cv::imencode(".jpg", noise, thumbnail, {cv::IMWRITE_JPEG_QUALITY, quality});
            if (thumbnail.size() <= kMaxThumbnailBytes) break;
        }
        ASSERT_LE(thumbnail.size(), kMaxThumbnailBytes);
        // Guards the setup: the thumbnail as made must not fit beside the block, or nothing would
        // have to shrink.
        ASSERT_GT(thumbnail.size() + c.block, kMaxSegmentPayload);

        EXPECT_EQ(injectThumbnail(out.string(), thumbnail), c.result);
        const Bytes after = readBytes(out);
        // The length follows the two-byte start marker and the two-byte segment marker, so it is
        // at bytes 4 and 5, high byte first.
        const size_t length = size_t(after[4] << 8 | after[5]);
        EXPECT_LE(length, 65535u);
        EXPECT_GE(cv::PSNR(cv::imread(out.string(), cv::IMREAD_COLOR), toBgr(testPicture(w, h), w, h)), 40.0);
        if (c.result == kThumbnailDone) {
            const fs::path extracted = dir / "thumb_full.jpg";
            orvex::test::run("exiftool -b -ThumbnailImage '" + out.string() + "' > '" + extracted.string() +
                             "'");
            const Bytes shrunk = readBytes(extracted);
            // The stored thumbnail must be smaller and still decode as a picture, and the length
            // tag must agree with the bytes extracted.
            EXPECT_LT(shrunk.size(), thumbnail.size());
            EXPECT_FALSE(cv::imdecode(shrunk, cv::IMREAD_COLOR).empty());
            EXPECT_EQ(exifTool("-ThumbnailLength", out), std::to_string(shrunk.size()));
        } else {
            // With no room the file must be left exactly as the export wrote it.
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(JpegWriterTest, AnUncreatableOutputIsReported) {
    std::vector<uint8_t> rgb(8 * 8 * 3, 1);
    EXPECT_EQ(
        generateJPEGwithOldExif((dir / "no/such/folder/x.jpg").string(), "clip.mp4", rgb.data(), 8, 8, 3, 0),
        kJpegCannotCreate);
    // A width of 0 fails in the encoder, and no empty file may be left behind.
    EXPECT_EQ(generateJPEGwithOldExif((dir / "empty.jpg").string(), "clip.mp4", rgb.data(), 0, 8, 3, 0),
              kJpegEncodeFailed);
    EXPECT_FALSE(fs::exists(dir / "empty.jpg"));
}

}  // namespace
