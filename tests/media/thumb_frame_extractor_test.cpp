// Editor::ThumbFrameExtractor and the timeline's thumbnail thread on the synthetic recordings:
// the frame shown for a requested time (told by the frame-index mark, and equal to what the
// ffmpeg command line extracts at that time, converted to RGB the same way), how a request is
// served (the kept frame, decoding on, seeking), the strip's shape rules, and the open errors.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/MediaInput.h"
#include "media/Mp4ThumbMaker.h"
#include "media/ThumbFrameExtractor.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/TestSupport.h"

using Editor::Mp4ThumbMaker;
using Editor::ThumbFrameExtractor;

namespace {

template <class F>
std::string logOf(F&& body) {
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}

// The frame-index mark of an RGB picture (its luma read as grey).
int barcodeOf(const cv::Mat& rgb) {
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    return orvex::test::readFrameBarcode(grey.data, int(grey.step), grey.cols, grey.rows);
}

// The frame the ffmpeg command line gives for `-ss seconds`, as planar 4:2:0 converted to RGB by
// the same OpenCV conversion the extractor uses.
cv::Mat ffmpegFrameAt(const std::string& file, double seconds, int w, int h) {
    const auto raw = orvex::test::tempDir() / "ss.yuv";
    char ss[32];
    std::snprintf(ss, sizeof(ss), "%.6f", seconds);
    media_test::mustRun(std::string("ffmpeg -nostdin -v error -y -ss ") + ss + " -i " +
                        media_test::quote(file) + " -frames:v 1 -f rawvideo -pix_fmt yuv420p " +
                        media_test::quote(raw));
    const std::string bytes = orvex::test::readFile(raw);
    if (bytes.size() != size_t(w) * h * 3 / 2) return cv::Mat();
    cv::Mat i420(h * 3 / 2, w, CV_8UC1, const_cast<char*>(bytes.data()));
    cv::Mat rgb;
    cv::cvtColor(i420, rgb, cv::COLOR_YUV2RGB_I420);
    return rgb;
}

class ThumbExtractor : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(orvex::test::loadRecording(GetParam(), mRec)); }
    orvex::test::RecordingFolder mRec;
};

TEST_P(ThumbExtractor, ShowsTheFrameFfmpegExtractsAtTheRequestedTime) {
    const std::string file = mRec.lensPath(0);
    ThumbFrameExtractor e;
    ASSERT_EQ(e.init(file), 0);
    const int64_t offset = StitchVideo::getMediaTimeOffset(file);
    const int64_t frameUs = 1000000 / mRec.fps;
    // Forward within a second, on a frame, between frames, far ahead, and back.
    for (int64_t t : {int64_t(0), 3 * frameUs + frameUs / 2, 10 * frameUs, 50 * frameUs + 1, 7 * frameUs}) {
        SCOPED_TRACE(t);
        ThumbFrameExtractor::MatToUpdate r;
        r.time = t;
        ASSERT_TRUE(e.extract(r, nullptr, 0, false));
        ASSERT_EQ(r.image.type(), CV_8UC3);
        ASSERT_EQ(r.image.cols, mRec.size);
        ASSERT_EQ(r.image.rows, mRec.size);
        EXPECT_GE(r.frameTime, t);
        EXPECT_LT(r.frameTime, t + frameUs);
        // The mark paints frame n at n frames of the file's own timeline.
        const int expected = int(((t + offset) * mRec.fps + 999999) / 1000000);
        EXPECT_EQ(barcodeOf(r.image), expected);
        const cv::Mat truth = ffmpegFrameAt(file, double(t + offset) / 1e6, mRec.size, mRec.size);
        ASSERT_FALSE(truth.empty());
        EXPECT_EQ(barcodeOf(truth), expected);
        if (mRec.codec == "h264") {
            EXPECT_EQ(cv::norm(r.image, truth, cv::NORM_INF), 0.0);  // nothing scaled: bit-exact
        } else {
            // 10-bit pictures: the two conversions to 8 bits round differently.
            EXPECT_GT(orvex::test::maskedPsnr(r.image, truth, cv::Mat(truth.size(), CV_8UC1, 255)), 40.0);
        }
    }
}

TEST_P(ThumbExtractor, StripThumbnailOfALensIsItsScaledCentredSquare) {
    const std::string file = mRec.lensPath(0);
    ThumbFrameExtractor e;
    ASSERT_EQ(e.init(file), 0);
    ThumbFrameExtractor::MatToUpdate r;
    r.time = 20 * 1000000 / mRec.fps;
    r.isStitched = false;
    ASSERT_TRUE(e.extract(r, nullptr, ThumbFrameExtractor::kStripSize, true));
    EXPECT_TRUE(r.isStitched);
    ASSERT_EQ(r.image.size(), cv::Size(128, 128));
    // The reference: ffmpeg's frame, its 0.62 square (158 of 256 at 49, 49) scaled to 128.
    const cv::Mat truth = ffmpegFrameAt(
        file, double(r.frameTime + StitchVideo::getMediaTimeOffset(file)) / 1e6, mRec.size, mRec.size);
    ASSERT_FALSE(truth.empty());
    cv::Mat scaled;
    cv::resize(truth(cv::Rect(49, 49, 158, 158)), scaled, cv::Size(128, 128), 0, 0, cv::INTER_AREA);
    EXPECT_GT(orvex::test::maskedPsnr(r.image, scaled, cv::Mat(scaled.size(), CV_8UC1, 255)), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Recordings, ThumbExtractor, ::testing::Values("h264", "hevc"));

TEST(ThumbExtractorReads, SameTimeReadsNothingHalfASecondReadsOnOneAndAHalfSeeks) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    ThumbFrameExtractor e;
    ASSERT_EQ(e.init(rec.lensPath(0)), 0);
    auto request = [&](int64_t t) {
        ThumbFrameExtractor::MatToUpdate r;
        r.time = t;
        EXPECT_TRUE(e.extract(r, nullptr, 0, false)) << t;
        return r.frameTime;
    };
    request(200000);
    const int64_t packets = e.packetsRead();
    const int seeks = e.seeks();

    const int64_t again = request(200000);
    EXPECT_EQ(e.packetsRead(), packets) << "the same time read the file again";
    EXPECT_EQ(e.seeks(), seeks);

    const int64_t on = request(700000);
    EXPECT_GT(e.packetsRead(), packets);
    EXPECT_EQ(e.seeks(), seeks) << "half a second ahead seeked";
    EXPECT_GT(on, again);

    request(100000);  // backwards
    EXPECT_EQ(e.seeks(), seeks + 1);
    request(1600000);  // 1.5 s ahead
    EXPECT_EQ(e.seeks(), seeks + 2);
}

TEST(ThumbExtractorReads, ClearedRunningFlagGivesNothing) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    ThumbFrameExtractor e;
    ASSERT_EQ(e.init(rec.lensPath(0)), 0);
    std::atomic<bool> running{false};
    ThumbFrameExtractor::MatToUpdate r;
    r.time = 500000;
    EXPECT_FALSE(e.extract(r, &running, 0, false));
    EXPECT_TRUE(r.image.empty());
    // Past the end of a short narrow video there is no frame either.
    running = true;
    r.time = 10000000;
    EXPECT_FALSE(e.extract(r, &running, 0, false));
}

TEST(ThumbExtractorInit, ErrorsByCause) {
    const auto dir = orvex::test::tempDir();
    { std::ofstream(dir / "text.mp4") << "not a video at all"; }
    // A WAV file: an input without a video stream.
    {
        std::ofstream wav(dir / "tone.wav", std::ios::binary);
        const uint32_t rate = 8000, samples = 800, bytes = samples * 2;
        auto u32 = [&](uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
        wav << "RIFF";
        u32(36 + bytes);
        wav << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        wav << "data";
        u32(bytes);
        for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(i * 97));
    }
    const struct {
        std::string path;
        int code;
        const char* line;
    } cases[] = {
        {(dir / "missing.mp4").string(), -1, nullptr},
        {(dir / "text.mp4").string(), -1, nullptr},
        {(dir / "tone.wav").string(), -2, "av_find_best_stream return videoStreamId < 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ThumbFrameExtractor e;
        int code = 0;
        const std::string log = logOf([&] { code = e.init(c.path); });
        EXPECT_EQ(code, c.code);
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
        ThumbFrameExtractor::MatToUpdate r;
        EXPECT_FALSE(e.extract(r, nullptr, 128, true));
    }
}

// Planes of a w x h 4:2:0 picture: Y `top` in the upper half and `bottom` in the lower one, or,
// with a ring, `top` inside the centred square the strip keeps and `bottom` around it.
struct Planes {
    cv::Mat y, u, v;
};
Planes planes(int w, int h, uint8_t top, uint8_t bottom, bool ring) {
    Planes p{cv::Mat(h, w, CV_8UC1, cv::Scalar(bottom)), cv::Mat(h / 2, w / 2, CV_8UC1, cv::Scalar(bottom)),
             cv::Mat(h / 2, w / 2, CV_8UC1, cv::Scalar(128))};
    if (ring) {
        p.y(ThumbFrameExtractor::centredSquare(w, h)).setTo(top);
        p.u(ThumbFrameExtractor::centredSquare(w / 2, h / 2)).setTo(top);
    } else {
        p.y.rowRange(0, h / 2).setTo(top);
        p.u.rowRange(0, h / 4).setTo(top);
    }
    return p;
}

TEST(ThumbExtractorStrip, ShapeTable) {
    const struct {
        int w, h;
        bool ring;
        cv::Size out;
        bool stitched;
    } cases[] = {
        {1920, 1920, true, {128, 128}, true},      // a lens: the 1190 square, scaled
        {1024, 512, false, {1024, 512}, false},    // two small fisheyes side by side: kept
        {3840, 1920, false, {3840, 1920}, true},   // a panorama: kept
        {2048, 4096, false, {4096, 2048}, false},  // stacked fisheyes: side by side
        {1280, 720, true, {128, 128}, true},       // a flat picture: its 720 square
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Planes p = planes(c.w, c.h, 60, 200, c.ring);
        const bool stitched = ThumbFrameExtractor::arrangeForStrip(p.y, p.u, p.v, 128);
        EXPECT_EQ(stitched, c.stitched);
        EXPECT_EQ(p.y.size(), c.out);
        EXPECT_EQ(p.u.size(), cv::Size(c.out.width / 2, c.out.height / 2));
        EXPECT_EQ(p.v.size(), p.u.size());
        if (c.ring) {
            // Only the kept square is left: nothing of the ring around it.
            EXPECT_EQ(cv::norm(p.y, cv::Mat(p.y.size(), CV_8UC1, cv::Scalar(60)), cv::NORM_INF), 0.0);
            EXPECT_EQ(cv::norm(p.u, cv::Mat(p.u.size(), CV_8UC1, cv::Scalar(60)), cv::NORM_INF), 0.0);
        } else if (c.h == 2 * c.w) {
            // The upper lens on the left, the lower one on the right.
            EXPECT_EQ(p.y.at<uint8_t>(10, 10), 60);
            EXPECT_EQ(p.y.at<uint8_t>(10, c.out.width - 10), 200);
            EXPECT_EQ(p.u.at<uint8_t>(5, c.out.width / 2 - 5), 200);
        }
    }
    EXPECT_EQ(ThumbFrameExtractor::centredSquare(1920, 1920), cv::Rect(365, 365, 1190, 1190));
    EXPECT_EQ(ThumbFrameExtractor::centredSquare(500, 500), cv::Rect(95, 95, 310, 310));
    EXPECT_EQ(ThumbFrameExtractor::centredSquare(1600, 1200), cv::Rect(200, 0, 1200, 1200));
}

// Results of the thumbnail thread, as the bar's callback would take them.
struct Collected {
    std::mutex lock;
    std::vector<std::unique_ptr<ThumbFrameExtractor::MatToUpdate>> results;
    Mp4ThumbMaker::Callback callback() {
        return [this](std::unique_ptr<ThumbFrameExtractor::MatToUpdate>& r) {
            std::lock_guard<std::mutex> g(lock);
            results.push_back(std::move(r));
        };
    }
    size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return results.size();
    }
};

bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(Mp4ThumbMakerThread, AnswersVideoRequestsOfEveryContainerInTurn) {
    for (const char* name : {"h264", "pcm"}) {  // ".mp4" and ".mov" lens files
        SCOPED_TRACE(name);
        orvex::test::RecordingFolder rec;
        ASSERT_TRUE(orvex::test::loadRecording(name, rec));
        Collected got;
        Mp4ThumbMaker maker;
        maker.start(rec.lensPath(0), got.callback());
        Mp4ThumbMaker::Request cells[2];
        cells[0].time = 300000;
        cells[1].time = 1200000;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(waitFor([&] { return maker.request(&cells[i]); }));
            ASSERT_TRUE(waitFor([&] { return got.count() == size_t(i + 1); }));
        }
        maker.stop();
        for (int i = 0; i < 2; ++i) {
            const auto& r = *got.results[size_t(i)];
            EXPECT_EQ(r.request, &cells[i]);
            EXPECT_EQ(r.time, cells[i].time);
            EXPECT_GE(r.frameTime, r.time);
            EXPECT_TRUE(r.isStitched);
            EXPECT_EQ(r.image.size(), cv::Size(128, 128));
        }
    }
}

TEST(Mp4ThumbMakerThread, PhotoIsPreparedOnceAndRefusedSourcesEndTheThread) {
    const auto dir = orvex::test::tempDir();
    // 2001 x 1000 reads at 251 x 125: 2:1 within a pixel, a panorama.
    const std::string photo = (dir / "IMG_1_u.jpg").string();
    ASSERT_TRUE(cv::imwrite(photo, cv::Mat(1000, 2001, CV_8UC3, cv::Scalar(30, 90, 200))));
    Collected got;
    Mp4ThumbMaker maker;
    maker.start(photo, got.callback());
    Mp4ThumbMaker::Request cell;
    cell.time = 4000000;
    ASSERT_TRUE(waitFor([&] { return maker.request(&cell); }));
    ASSERT_TRUE(waitFor([&] { return got.count() == 1; }));
    maker.stop();
    const auto& r = *got.results[0];
    EXPECT_FALSE(r.isStitched);  // "_u.jpg": unstitched lenses
    EXPECT_EQ(r.frameTime, r.time);
    ASSERT_EQ(r.image.size(), cv::Size(1024, 512));
    const cv::Vec3b px = r.image.at<cv::Vec3b>(256, 512);
    EXPECT_NEAR(px[0], 200, 3);  // RGB order
    EXPECT_NEAR(px[2], 30, 3);

    for (const std::string& path : {(dir / "notes.txt").string(), (dir / "gone.jpg").string()}) {
        Mp4ThumbMaker refused;
        const std::string log = logOf([&] {
            refused.start(path, got.callback());
            refused.mThread.join();
        });
        EXPECT_NE(log.find("Mp4ThumbMaker::run end"), std::string::npos) << log;
        EXPECT_TRUE(log.find("is not a mp4 or jpg file or fd") != std::string::npos ||
                    log.find("Mp4ThumbMaker read jpeg failed: " + path) != std::string::npos)
            << log;
    }
}

}  // namespace
