// The photo export after the capture, judged by exiftool: a 2:1 photo with EXIF and camera XMP
// exported as a panorama keeps its camera keys (hostile values escaped), gets the export's size,
// the GPano attributes and a thumbnail byte-equal to the one encoded, and decodes as the picture
// it was given. Also the thumbnail sizes and the metadata source of a lens folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "export/StillExport.h"
#include "media/JpegWriter.h"
#include "stitch/MediaMetadata.h"
#include "tests/support/TestSupport.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

// Exports a synthetic picture and reads the written file back with outside tools, so the metadata
// is judged by a reader other than the exporter. A Python script builds the source photo, exiftool
// reads the tags and the thumbnail, and OpenCV decodes the pixels. All files live in the test's
// temporary folder, and paths go to the shell in single quotes, so they must not contain one. The
// smaller tests cover the thumbnail size, the choice of metadata source and the error codes.
std::string quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Trailing newlines are removed so that results compare with plain literals. The exit code is not
// looked at, so a failed command shows up only through its output.
std::string tool(const std::string& command) {
    std::string out = orvex::test::run(command).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(StillExport, ThumbnailSizes) {
    struct Case {
        int w, h;
        cv::Size size;
    };
    // The longer side becomes 480 and the other keeps the ratio: 1081 * 480 / 1920 = 270.25 gives
    // 270. A zero side yields an empty size.
    const Case cases[] = {{6000, 3000, {480, 240}}, {3000, 4000, {360, 480}}, {5760, 2880, {480, 240}},
                          {4000, 3000, {480, 360}}, {1000, 1000, {480, 480}}, {1920, 1081, {480, 270}},
                          {0, 10, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(stillThumbnailSize(c.w, c.h), c.size);
    }
}

TEST(StillExport, ALensFolderTakesItsFirstLensFile) {
    const fs::path folder = orvex::test::tempDir() / "VID_0001";
    // The folder has to exist on disk, but 0.mp4 is not created: the result is a composed path.
    // The photo path below does not need to exist either and comes back unchanged.
    fs::create_directories(folder);
    EXPECT_EQ(stillMetadataSource(folder.string()), (folder / "0.mp4").string());
    EXPECT_EQ(stillMetadataSource("/m/photo.jpg"), "/m/photo.jpg");
}

TEST(StillExport, APanoramaFromA21PhotoAsExiftoolReadsIt) {
    const fs::path dir = orvex::test::tempDir();
    const fs::path photo = dir / "IMG_0001.jpg";
    // Contains &, <, > and a double quote, which have special meaning in XML, so a value copied
    // without escaping would damage the XMP packet.
    const std::string hostile = "p&q<r>\"s";
    ASSERT_EQ(orvex::test::run("python3 " + quote(orvex::test::sourcePath("tools/mp4fixture/mp4fixture.py")) +
                               " jpeg " + quote(photo) +
                               " --exif make=Lumo --exif width=6000 --exif height=3000 --exif pixelx=6000"
                               " --exif pixely=3000 --exif 'original=2020:01:01 00:00:00'"
                               " --xmp 'ZuStitchParam=p&amp;q&lt;r&gt;&quot;s' --xmp ZuDeviceSN=SN42")
                  .exitCode,
              0);
    // Confirms that the source photo yields the unescaped value, so a mismatch after the export
    // can be blamed on the writing side.
    ASSERT_STREQ(getZuStitchParamC(photo.string().c_str()), hostile.c_str());

    // Differs from the 6000x3000 in the photo's EXIF, so the sizes read back show which of the two
    // was written.
    const int w = 2048, h = 1024;
    cv::Mat rgba(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t(128 + 90 * std::sin(x * 0.02)), uint8_t(y / 4),
                                                 uint8_t(128 + 90 * std::cos(y * 0.03)), 255);
    // Must be made before the export, which reorders the channels of rgba in place.
    cv::Mat truth;
    cv::cvtColor(rgba, truth, cv::COLOR_RGBA2BGR);

    StitchVideo::ExportInfo info;
    info.outputPath = (dir / "IMG_0001_out.jpg").string();
    info.isPano = true;
    info.width = w;
    info.height = h;
    ASSERT_EQ(writeStillExport(info, photo.string(), rgba), 0);

    const fs::path out = info.outputPath;
    EXPECT_EQ(tool("exiftool -s3 -n -Make -ExifImageWidth -ExifImageHeight " + quote(out)),
              "Lumo\n2048\n1024");
    EXPECT_EQ(tool("exiftool -s3 -XMP-GPano:ProjectionType -XMP-GPano:FullPanoWidthPixels "
                   "-XMP-GPano:FullPanoHeightPixels -XMP-GPano:ZuDeviceSN -XMP-GPano:ZuStitchParam " +
                   quote(out)),
              "equirectangular\n2048\n1024\nSN42\n" + hostile);
    // The source photo's 2020 capture date must not be carried into the export.
    EXPECT_EQ(tool("exiftool -s3 -DateTimeOriginal " + quote(out)).find("2020"), std::string::npos);
    // The thumbnail is the one encoded from the same picture, and small enough.
    const std::vector<uint8_t> expected = encodeStillThumbnail(rgba);  // rgba now holds B, G, R, A
    const fs::path extracted = dir / "thumbnail.jpg";
    // Redirected to a file by the shell, since tool() would strip trailing newline bytes from
    // binary data.
    orvex::test::run("exiftool -b -ThumbnailImage " + quote(out) + " > " + quote(extracted));
    const std::string bytes = orvex::test::readFile(extracted);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    // The thumbnail sits inside the EXIF segment, and a JPEG segment cannot exceed 64 KB.
    EXPECT_LE(bytes.size(), 60000u);
    const cv::Mat thumb = cv::imread(extracted.string());
    EXPECT_EQ(thumb.size(), cv::Size(480, 240));
    const cv::Mat decoded = cv::imread(out.string(), cv::IMREAD_COLOR);
    // Fatal, because PSNR is only defined for pictures of equal size.
    ASSERT_EQ(decoded.size(), truth.size());
    const double psnr = cv::PSNR(decoded, truth);
    std::printf("still export PSNR %.2f dB, thumbnail %zu bytes\n", psnr, bytes.size());
    EXPECT_GE(psnr, 40.0);
}

TEST(StillExport, AFailedWriteIsReported) {
    cv::Mat rgba(16, 32, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    StitchVideo::ExportInfo info;
    info.outputPath = (orvex::test::tempDir() / "missing/folder/x.jpg").string();
    EXPECT_EQ(writeStillExport(info, "clip.mp4", rgba), StitchVideo::kJpegCannotCreate);
    cv::Mat empty;
    // The path is still the one that cannot be created, so this result also shows that an empty
    // picture is rejected before the file is opened.
    EXPECT_EQ(writeStillExport(info, "clip.mp4", empty), StitchVideo::kJpegEncodeFailed);
}

}  // namespace
