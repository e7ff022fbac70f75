// The list thumbnails' cache keys and cache files, and the sizes the worker decodes and scales
// photos to (no GL: the pictures before upload).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "camera/FileItemThumbCache.h"
#include "camera/FileItemThumbMaker.h"
#include "tests/support/TestSupport.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

void makeFile(const fs::path& path, uintmax_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size);
}

TEST(ThumbCacheKey, NameFollowedByTheByteCount) {
    const fs::path dir = orvex::test::tempDir() / "keys";
    makeFile(dir / "IMG_1.jpg", 2345678);
    makeFile(dir / "other" / "IMG_1.jpg", 2345678);
    makeFile(dir / "VID_1" / "0.mp4", 1234);
    makeFile(dir / "VID_1" / "1.mp4", 999);
    fs::create_directories(dir / "VID_2" / "0.mp4");  // a "0.mp4" whose size cannot be read
    fs::create_directories(dir / "empty");
    const struct {
        fs::path path;
        bool has;
        std::string key;
    } cases[] = {
        {dir / "IMG_1.jpg", true, "IMG_1.jpg2345678"},
        {dir / "other" / "IMG_1.jpg", true, "IMG_1.jpg2345678"},  // same name and size: one cache file
        {dir / "VID_1", true, "VID_11234"},                       // a recording: the size of its 0.mp4
        {(dir / "VID_1").string() + "/", true, "VID_11234"},
        {dir / "VID_2", true, "VID_218446744073709551615"},
        {dir / "empty", false, ""},
        {dir / "gone.jpg", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string key = "unchanged";
        EXPECT_EQ(thumbCacheKey(c.path.string(), key), c.has);
        if (c.has) {
            EXPECT_EQ(key, c.key);
        }
    }
    const std::string cache = thumbCachePath("IMG_1.jpg2345678");
    EXPECT_EQ(fs::path(cache).filename(), "IMG_1.jpg2345678.jpg");
    EXPECT_EQ(fs::path(cache).parent_path().filename(), "thumbnail");
}

TEST(ThumbCacheFile, TrailerRoundTripAndFilesWithoutOne) {
    const fs::path dir = orvex::test::tempDir() / "thumbnail";
    const ThumbMediaValues values{3840, 1920, 0x0102030405060708};
    const std::string path = (dir / "VID_11234.jpg").string();
    cv::Mat picture(64, 128, CV_8UC3, cv::Scalar(10, 120, 240));
    ASSERT_TRUE(writeThumbCacheFile(path, picture, values));
    const std::string bytes = orvex::test::readFile(path);
    ASSERT_GT(bytes.size(), kThumbTrailerSize);
    const std::string trailer = bytes.substr(bytes.size() - kThumbTrailerSize);
    EXPECT_EQ(trailer.substr(0, 4), "data");
    EXPECT_EQ(uint8_t(trailer[4]), 0x00);  // 3840 little-endian
    EXPECT_EQ(uint8_t(trailer[5]), 0x0F);
    EXPECT_EQ(uint8_t(trailer[20]), 0x08);  // the duration's lowest byte first
    EXPECT_EQ(uint8_t(trailer[27]), 0x01);
    EXPECT_EQ(trailer.substr(28), std::string(36, '\0'));
    const ThumbMediaValues back = readThumbCacheValues(path);
    EXPECT_EQ(back.mediaWidth, 3840);
    EXPECT_EQ(back.mediaHeight, 1920);
    EXPECT_EQ(back.durationUs, 0x0102030405060708);
    // The JPEG in front still decodes, at quality 80 close to the picture.
    const cv::Mat decoded = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), picture.size());
    EXPECT_LT(cv::norm(decoded, picture, cv::NORM_INF), 8.0);
    EXPECT_TRUE(orvex::test::temporariesBeside(path).empty());

    // Without a trailer the values are 0, whatever the file's length.
    const std::string plain = (dir / "plain.jpg").string();
    ASSERT_TRUE(cv::imwrite(plain, picture));
    const std::string tiny = (dir / "tiny.jpg").string();
    std::ofstream(tiny, std::ios::binary) << "data1234";
    const std::string moved = (dir / "moved.jpg").string();
    std::ofstream(moved, std::ios::binary) << bytes << "x";  // the "data" block no longer last
    for (const std::string& p : {plain, tiny, moved, (dir / "missing.jpg").string()}) {
        SCOPED_TRACE(p);
        const ThumbMediaValues none = readThumbCacheValues(p);
        EXPECT_EQ(none.mediaWidth, 0);
        EXPECT_EQ(none.mediaHeight, 0);
        EXPECT_EQ(none.durationUs, 0);
    }
}

// A picture whose every pixel differs from its neighbours, so a reduced decode is told apart.
cv::Mat busyPicture(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x * 7), uint8_t(y * 5), uint8_t((x ^ y) * 3));
    }
    return m;
}

TEST(ListThumbPhoto, DecodeSizesAndCrops) {
    const fs::path dir = orvex::test::tempDir();
    const struct {
        int w, h;
        cv::Size decoded;
        int flags;      // the decode the crop is taken from
        cv::Rect crop;  // empty: the whole picture
        cv::Size out;
    } cases[] = {
        {6000, 3000, {750, 375}, cv::IMREAD_REDUCED_COLOR_8, {}, {1024, 512}},                 // scaled up
        {4000, 4000, {500, 500}, cv::IMREAD_REDUCED_COLOR_8, {95, 95, 310, 310}, {256, 256}},  // 0.62 square
        {1600, 1200, {1600, 1200}, cv::IMREAD_COLOR, {200, 0, 1200, 1200}, {256, 256}},        // 200 x 150
        {2400, 1800, {2400, 1800}, cv::IMREAD_COLOR, {300, 0, 1800, 1800}, {256, 256}},        // 300 x 225
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string path = (dir / ("p" + std::to_string(c.w) + ".jpg")).string();
        ASSERT_TRUE(cv::imwrite(path, busyPicture(c.w, c.h)));
        cv::Size decoded;
        const cv::Mat thumb = FileItemThumbMaker::makePhotoThumb(path, &decoded);
        EXPECT_EQ(decoded, c.decoded);
        ASSERT_EQ(thumb.size(), c.out);
        const cv::Mat source = cv::imread(path, c.flags);
        cv::Mat scaled, rgb;
        cv::resize(c.crop.empty() ? source : source(c.crop), scaled, c.out, 0, 0, cv::INTER_AREA);
        cv::cvtColor(scaled, rgb, cv::COLOR_BGR2RGB);
        EXPECT_EQ(cv::norm(thumb, rgb, cv::NORM_INF), 0.0);
    }
}

}  // namespace
