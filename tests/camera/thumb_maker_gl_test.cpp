// The list-thumbnail worker with a real GL context shared with the test's "UI" context: cache
// hits loaded at once, the worker's pictures (photo, recording folder) read back from the
// textures it hands over, requests that fail or vanish, the race of a tile destroyed while its
// thumbnail is decoded, and a stop during a decode.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <pthread.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "camera/FileItemThumbCache.h"
#include "camera/FileItemThumbMaker.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

// The texture's rows in the order they were uploaded (GL reads bottom first, which is row 0).
cv::Mat readTexture(GLuint texture, int width, int height) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    cv::Mat rgb;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        cv::Mat rgba(height, width, CV_8UC4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
        cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return rgb;
}

// The holder the slot receives within 20 seconds; null when none comes.
std::unique_ptr<FileItemThumb> waitForThumb(FileItemThumbSlot& slot) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto thumb = slot.take()) return thumb;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// The first frame of a video as ffmpeg decodes it, converted to RGB as the extractor does.
cv::Mat firstFrame(const std::string& path, int size) {
    const auto raw = orvex::test::tempDir() / "first.yuv";
    orvex::test::run("ffmpeg -nostdin -v error -y -i '" + path +
                     "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + raw.string() + "'");
    std::string bytes = orvex::test::readFile(raw);
    if (bytes.size() != size_t(size) * size * 3 / 2) return cv::Mat(size, size, CV_8UC3, cv::Scalar(0));
    cv::Mat rgb;
    cv::cvtColor(cv::Mat(size * 3 / 2, size, CV_8UC1, bytes.data()), rgb, cv::COLOR_YUV2RGB_I420);
    return rgb;
}

bool waitForEmptyQueue(FileItemThumbMaker& maker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (maker.queuedRequests() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class ThumbMakerGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mGl.ok()) GTEST_SKIP() << "no GL context: " << mGl.error();
        mDir = orvex::test::tempDir() / "media";
        fs::create_directories(mDir);
    }
    void start() { mMaker.start(mGl.display(), mGl.context()); }
    void TearDown() override {
        mMaker.stop();
        mMaker.join();
    }

    orvex::test::GlContext mGl;
    FileItemThumbMaker mMaker;
    fs::path mDir;
};

TEST_F(ThumbMakerGl, CacheHitIsLoadedAtOnceWithOrWithoutItsTrailer) {
    mMaker.setActive(false);  // nothing may come from the worker here
    start();
    const cv::Mat pixels(40, 80, CV_8UC3, cv::Scalar(20, 140, 230));
    const struct {
        std::string name;
        bool trailer;
        ThumbMediaValues values;
    } cases[] = {
        {"VID_a.mp4", true, {1920, 960, 12345678}},
        {"VID_b.mp4", false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string media = (mDir / c.name).string();
        std::ofstream(media) << "a video of some bytes";
        std::string key;
        ASSERT_TRUE(thumbCacheKey(media, key));
        const std::string cache = thumbCachePath(key);
        if (c.trailer) {
            ASSERT_TRUE(writeThumbCacheFile(cache, pixels, c.values));
        } else {
            fs::create_directories(fs::path(cache).parent_path());
            ASSERT_TRUE(cv::imwrite(cache, pixels, {cv::IMWRITE_JPEG_QUALITY, 80}));
        }
        FileItemThumbSlot slot;
        mMaker.requestThumb(media, &slot);
        auto thumb = slot.take();
        ASSERT_TRUE(thumb) << "a cache hit must fill the slot at once";
        EXPECT_EQ(mMaker.queuedRequests(), 0u);
        EXPECT_EQ(thumb->name, "");
        EXPECT_EQ(thumb->width, 80);
        EXPECT_EQ(thumb->height, 40);
        EXPECT_EQ(thumb->mediaWidth, c.values.mediaWidth);
        EXPECT_EQ(thumb->mediaHeight, c.values.mediaHeight);
        EXPECT_EQ(thumb->durationUs, c.values.durationUs);
        // The decoded bytes go up as they are (the file holds red and blue swapped).
        const cv::Mat back = readTexture(thumb->texture, 80, 40);
        ASSERT_FALSE(back.empty());
        EXPECT_LT(cv::norm(back, cv::imread(cache, cv::IMREAD_COLOR), cv::NORM_INF), 1.0);
    }
    // A cache file that does not decode sends the medium to the queue.
    const std::string media = (mDir / "broken.mp4").string();
    std::ofstream(media) << "x";
    std::string key;
    ASSERT_TRUE(thumbCacheKey(media, key));
    std::ofstream(thumbCachePath(key)) << "no jpeg";
    FileItemThumbSlot slot;
    mMaker.requestThumb(media, &slot);
    EXPECT_FALSE(slot.take());
    EXPECT_EQ(mMaker.queuedRequests(), 1u);
}

TEST_F(ThumbMakerGl, WorkerHandsOverCompleteTexturesAndFailuresGiveNothing) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    const std::string photo = (mDir / "IMG_1.JPG").string();  // served as a photo: lower-cased
    ASSERT_TRUE(cv::imwrite(photo, cv::Mat(300, 600, CV_8UC3, cv::Scalar(200, 100, 10))));
    const std::string jpeg = (mDir / "IMG_2.jpeg").string();  // not ".jpg": a "recording folder"
    ASSERT_TRUE(cv::imwrite(jpeg, cv::Mat(300, 600, CV_8UC3, cv::Scalar(0, 0, 0))));
    std::string name;
    mMaker.mOnServe = [&name](const std::string&) {
        char buffer[32] = {0};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        name = buffer;
    };
    start();
    FileItemThumbSlot photoSlot, recordingSlot, jpegSlot;
    ::testing::internal::CaptureStdout();
    mMaker.requestThumb(photo, &photoSlot);
    mMaker.requestThumb(rec.dir.string(), &recordingSlot);
    mMaker.requestThumb(jpeg, &jpegSlot);
    auto photoThumb = waitForThumb(photoSlot);
    auto recordingThumb = waitForThumb(recordingSlot);
    ASSERT_TRUE(waitForEmptyQueue(mMaker));
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(name, "FileItemThumbMk");
    EXPECT_FALSE(jpegSlot.take());
    EXPECT_NE(log.find("FileItemThumbMaker can't find mp4 file"), std::string::npos) << log;

    ASSERT_TRUE(photoThumb);
    std::string key;
    ASSERT_TRUE(thumbCacheKey(photo, key));
    EXPECT_EQ(photoThumb->name, key);
    EXPECT_EQ(photoThumb->width, 1024);  // 75 x 37 at an eighth: decoded whole, 2:1
    EXPECT_EQ(photoThumb->height, 512);
    EXPECT_EQ(photoThumb->mediaWidth, 0);
    const cv::Vec3b px = readTexture(photoThumb->texture, 1024, 512).at<cv::Vec3b>(100, 100);
    EXPECT_NEAR(px[0], 10, 3);  // RGB
    EXPECT_NEAR(px[2], 200, 3);

    ASSERT_TRUE(recordingThumb);
    EXPECT_EQ(recordingThumb->width, 640);
    EXPECT_EQ(recordingThumb->height, 320);
    EXPECT_EQ(recordingThumb->mediaWidth, rec.previewWidth);  // the preview's stream
    EXPECT_EQ(recordingThumb->mediaHeight, rec.previewHeight);
    EXPECT_NEAR(double(recordingThumb->durationUs), rec.frames * 1e6 / rec.fps, 1e6 / rec.fps + 1);
    // The texture the tile draws holds the whole picture the worker made.
    ThumbMediaValues values;
    const cv::Mat expected = FileItemThumbMaker::makeRecordingThumb(rec.dir.string(), nullptr, values);
    const cv::Mat back = readTexture(recordingThumb->texture, 640, 320);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(cv::norm(back, expected, cv::NORM_INF), 0.0);
}

TEST_F(ThumbMakerGl, RecordingWithoutAUsablePreviewShowsBothLensesSideBySide) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    const fs::path folder = mDir / "VID_2";
    fs::create_directories(folder);
    fs::copy_file(rec.lensPath(0), folder / "0.mp4");
    fs::copy_file(rec.lensPath(1), folder / "1.mp4");
    std::ofstream(folder / "preview.mp4", std::ios::binary)
        << std::string(7000, 'p');  // exactly 7000: unused
    ThumbMediaValues values;
    const cv::Mat pair = FileItemThumbMaker::makeRecordingThumb(folder.string(), nullptr, values);
    ASSERT_EQ(pair.size(), cv::Size(640, 320));
    EXPECT_EQ(values.mediaWidth, rec.size);
    EXPECT_EQ(values.mediaHeight, rec.size);
    // The reference: ffmpeg's first frame of each lens, lens 0 on the left.
    cv::Mat both, expected;
    cv::hconcat(firstFrame(rec.lensPath(0), rec.size), firstFrame(rec.lensPath(1), rec.size), both);
    cv::resize(both, expected, cv::Size(640, 320), 0, 0, cv::INTER_AREA);
    EXPECT_LE(cv::norm(pair, expected, cv::NORM_INF), 1.0);

    // A preview of 7001 bytes is taken (and this one does not open).
    std::ofstream(folder / "preview.mp4", std::ios::binary) << std::string(7001, 'p');
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(FileItemThumbMaker::makeRecordingThumb(folder.string(), nullptr, values).empty());
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("FileItemThumbMaker frameExtractor init failed"), std::string::npos) << log;
    fs::remove(folder / "preview.mp4");
    fs::remove(folder / "1.mp4");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(FileItemThumbMaker::makeRecordingThumb(folder.string(), nullptr, values).empty());
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("FileItemThumbMaker can't find mp4 file"), std::string::npos) << log;
}

TEST_F(ThumbMakerGl, TileDestroyedDuringItsDecodeGetsNothingAndTheNextAskerGetsIt) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    const std::string path = rec.dir.string();
    const std::string other = (mDir / "IMG_3.jpg").string();
    ASSERT_TRUE(cv::imwrite(other, cv::Mat(512, 1024, CV_8UC3, cv::Scalar(1, 2, 3))));
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    int holds = 0;
    mMaker.mOnServe = [&, released](const std::string& p) {
        if (p != path || holds++ > 0) return;
        reached.set_value();
        released.wait();  // the decode is "in progress" while the UI thread acts
    };
    start();

    // Tile A asks, its decode starts; tile B asks for the same path; A is destroyed (its
    // destructor cancels its requests; the slot itself is kept to see that nothing lands there).
    FileItemThumbSlot a, b, c;
    mMaker.requestThumb(path, &a);
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    mMaker.requestThumb(path, &b);
    mMaker.cancelRequests(&a);
    release.set_value();
    auto thumb = waitForThumb(b);
    ASSERT_TRUE(thumb) << "the tile that asked next did not get the picture";
    EXPECT_EQ(thumb->width, 640);
    ASSERT_TRUE(waitForEmptyQueue(mMaker));
    EXPECT_FALSE(a.take()) << "the destroyed tile received a thumbnail";

    // A tile destroyed with nobody else asking: its result is dropped, the next request served.
    ASSERT_TRUE(waitForEmptyQueue(mMaker));
    mMaker.stop();
    mMaker.join();
    holds = 0;
    std::promise<void> reached2, release2;
    std::shared_future<void> released2 = release2.get_future().share();
    mMaker.mOnServe = [&, released2](const std::string& p) {
        if (p != path || holds++ > 0) return;
        reached2.set_value();
        released2.wait();
    };
    start();
    FileItemThumbSlot d;
    mMaker.requestThumb(path, &d);
    ASSERT_EQ(reached2.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    mMaker.cancelRequests(&d);
    mMaker.requestThumb(other, &c);
    release2.set_value();
    auto photo = waitForThumb(c);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width, 1024) << "the dropped recording's picture reached another tile";
    EXPECT_FALSE(d.take());
}

TEST_F(ThumbMakerGl, VanishedPathAndStopDuringADecode) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    const std::string gone = (mDir / "gone.jpg").string();
    ASSERT_TRUE(cv::imwrite(gone, cv::Mat(512, 1024, CV_8UC3)));
    const std::string video = rec.dir.string();
    mMaker.setActive(false);
    mMaker.mOnServe = [this, video](const std::string& p) {
        if (p == video) mMaker.stop();  // the running flag drops as the preview's frame is decoded
    };
    start();
    FileItemThumbSlot goneSlot, videoSlot;
    mMaker.requestThumb(gone, &goneSlot);
    mMaker.requestThumb(video, &videoSlot);
    fs::remove(gone);
    ::testing::internal::CaptureStdout();
    mMaker.setActive(true);
    mMaker.join();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("FileItemThumbMaker::run end"), std::string::npos) << log;
    EXPECT_FALSE(goneSlot.take());
    EXPECT_FALSE(videoSlot.take());
}

}  // namespace
