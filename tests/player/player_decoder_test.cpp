// The player's decoder thread over the synthetic recordings and over photos, driven by a harness
// that plays the UI side (tests/player/PlayerHarness.h). Every video frame carries the index of
// its frame time on lens 0's timeline, so the order, the times and the cuts are read off the
// pictures themselves.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "base/HostCode.h"
#include "base/UserEvent.h"
#include "media/AudioPacket.h"
#include "player/PlayerDecoder.h"
#include "tests/media/RecordingFolder.h"
#include "tests/player/PlayerHarness.h"

using orvex::test::PlayerHarness;
using orvex::test::ShownSet;
using StitchVideo::DecodeToStitch;

namespace {

std::atomic<int> gFirstFrames{0};
void countHost(int code, float, const char*, int) {
    if (code == HOST_FIRST_FRAME) ++gFirstFrames;
}

// This process's threads: task id -> name.
std::map<std::string, std::string> threads() {
    std::map<std::string, std::string> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        if (std::getline(f, name)) out[e->d_name] = name;
    }
    closedir(dir);
    return out;
}

int countNamed(const std::map<std::string, std::string>& threads, const std::string& name) {
    int n = 0;
    for (const auto& [tid, n2] : threads) n += n2 == name ? 1 : 0;
    return n;
}

// Threads that exist now and did not at `before`.
size_t newThreads(const std::map<std::string, std::string>& before) {
    size_t n = 0;
    for (const auto& [tid, name] : threads()) n += before.count(tid) ? 0 : 1;
    return n;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The times the threads of this name gave the processor up of their own accord (each sleep or
// wait that blocked), summed: the GL driver's helper threads take the name of the thread that
// made their context. -1 when there is no such thread.
long voluntarySwitches(const std::string& name) {
    long sum = -1;
    for (const auto& [tid, n] : threads()) {
        if (n != name) continue;
        std::ifstream status("/proc/self/task/" + tid + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                sum = std::max(sum, 0L) + std::stol(line.substr(24));
    }
    return sum;
}

TEST(NextKeptTime, MovesGapTimesToTheNextRange) {
    const KeptRangeVector ranges{{0, 500000}, {1000000, 2000000}};
    struct Case {
        int64_t time, expected;
    } cases[] = {
        {-5, 0},  // before the first range
        {0, 0},
        {500000, 500000},  // range ends are kept
        {500001, 1000000},
        {999999, 1000000},
        {1000000, 1000000},
        {1500000, 1500000},
        {2500000, 2500000},  // after the last range: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::PlayerDecoder::nextKeptTime(ranges, c.time), c.expected) << c.time;
}

struct VideoCase {
    const char* recording;
    size_t pool;
};

class PlayerVideo : public ::testing::TestWithParam<VideoCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording(GetParam().recording, mRec));
        ORVEX_REQUIRE_GL(h.gl);
        gFirstFrames = 0;
        hostCallback = countHost;
    }
    void TearDown() override {
        h.state.stop();
        hostCallback = nullptr;
    }
    void start(bool withPreview = false) {
        StitchVideo::StitchInfo info;
        info.url = info.workDir = mRec.dir.string();
        info.fps = float(mRec.fps);
        h.setRanges({{0, durationUs()}});
        h.start(info, GetParam().pool, withPreview);
    }
    int64_t durationUs() const { return int64_t(mRec.frames) * 1000000 / mRec.fps; }
    int firstAtOrAfter(int64_t t) const { return PlayerHarness::firstIndexAtOrAfter(t, mRec.fps); }

    orvex::test::RecordingFolder mRec;
    PlayerHarness h;
};

TEST_P(PlayerVideo, PlaysEveryFrameOnceInOrderWithItsTime) {
    start();
    const auto shown = h.playToEnd(mRec.size);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(h.state.mDecodeEnded.load());
    EXPECT_EQ(shown.front().index[0], mRec.lens1FrameOffset);
    EXPECT_EQ(shown.back().index[0], mRec.frames - 1);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].index[0], shown[i].index[1]);
        EXPECT_EQ(shown[i].index[0], firstAtOrAfter(shown[i].pts));
        if (i > 0) {
            EXPECT_EQ(shown[i].index[0], shown[i - 1].index[0] + 1);
        }
    }
}

TEST_P(PlayerVideo, KeepsOneSetFreeInAPoolOfMoreThanOne) {
    start();
    h.state.mPlaying = true;
    // Nobody draws: the decoder fills what it may and then waits.
    const size_t pool = GetParam().pool;
    const size_t expected = pool > 1 ? pool - 1 : 1;
    auto readySets = [this] {
        size_t n = 0;
        for (auto& set : h.state.mFramePool) n += set->pts.load() >= 0 ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 6000 && readySets() < expected; ++i) sleepMs(5);
    sleepMs(300);
    const size_t ready = readySets();
    EXPECT_EQ(ready, expected);
    EXPECT_GT(h.state.mDecoderWaits.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerVideo,
                         ::testing::Values(VideoCase{"h264", 4}, VideoCase{"hevc", 4}, VideoCase{"h264", 1}),
                         [](const auto& info) {
                             return std::string(info.param.recording) + "_pool" +
                                    std::to_string(info.param.pool);
                         });

class PlayerH264 : public PlayerVideo {};

TEST_P(PlayerH264, CutFramesNeverReachThePool) {
    start();
    h.setRanges({{0, 500000}, {1000000, durationUs()}});
    const int lastBeforeGap = 15, firstAfterGap = firstAtOrAfter(1000000);
    {
        SCOPED_TRACE("a seek into the gap while paused");
        h.seek(700000);
        ShownSet s;
        ASSERT_TRUE(h.next(s, mRec.size));
        EXPECT_EQ(s.index[0], firstAfterGap);
        EXPECT_GE(s.pts, 1000000);
    }
    {
        SCOPED_TRACE("playing across the gap");
        h.seek(0);
        const auto shown = h.playToEnd(mRec.size);
        std::vector<int> indices;
        for (const auto& s : shown) indices.push_back(s.index[0]);
        std::vector<int> expected;
        for (int i = 0; i <= lastBeforeGap; ++i) expected.push_back(i);
        for (int i = firstAfterGap; i < mRec.frames; ++i) expected.push_back(i);
        EXPECT_EQ(indices, expected);
    }
}

TEST_P(PlayerH264, PausedSeeksAndStepsGiveOneSetEachAndTheFirstFrameIsToldOnce) {
    start();
    ShownSet s;
    h.seek(600000);
    ASSERT_TRUE(h.next(s, mRec.size));
    EXPECT_EQ(s.index[0], firstAtOrAfter(600000));
    EXPECT_FALSE(h.next(s, mRec.size, 0.3)) << "paused: nothing more than the seek's frame";
    h.state.mStepRequest = true;
    ASSERT_TRUE(h.next(s, mRec.size));
    EXPECT_EQ(s.index[0], firstAtOrAfter(600000) + 1);
    h.seek(1200000);
    ASSERT_TRUE(h.next(s, mRec.size));
    EXPECT_EQ(s.index[0], firstAtOrAfter(1200000));
    h.state.mPlaying = true;
    ASSERT_TRUE(h.next(s, mRec.size));
    EXPECT_EQ(s.index[0], firstAtOrAfter(1200000) + 1) << "playing on takes the very next frame";
    h.state.stop();
    EXPECT_EQ(gFirstFrames.load(), 1);
    EXPECT_EQ(h.eventCount(ON_TRACK_TIP), 1);
}

// Paused, the lens and preview threads sleep until a request comes instead of looking every
// millisecond: a few wake-ups in half a second, where polling makes hundreds; the next request
// still wakes them at once.
TEST_P(PlayerH264, PausedThreadsSleepUntilARequestWakesThem) {
    start(true);
    ShownSet s;
    h.seek(600000);
    ASSERT_TRUE(h.next(s, mRec.size));
    sleepMs(100);  // the seek's own turns are over
    const char* names[] = {"decorderRun", "decorderPreview"};
    long before[2];
    for (int i = 0; i < 2; ++i) {
        before[i] = voluntarySwitches(names[i]);
        ASSERT_GE(before[i], 0) << names[i];
    }
    sleepMs(500);
    for (int i = 0; i < 2; ++i) EXPECT_LT(voluntarySwitches(names[i]) - before[i], 30) << names[i];
    h.state.mStepRequest = true;
    ASSERT_TRUE(h.next(s, mRec.size, 0.5)) << "a step wakes the paused decoder";
    EXPECT_EQ(s.index[0], firstAtOrAfter(600000) + 1);
}

TEST_P(PlayerH264, StoppingMidPlayJoinsEveryThread) {
    const auto before = threads();
    start(true);
    h.state.mPlaying = true;
    ShownSet s;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(h.next(s, mRec.size));
    const auto during = threads();
    // The names the system keeps (15 bytes): "decorderPreviewRun" is cut.
    for (const char* name : {"decorderRun", "decorderPreview", "demux0", "demux1"})
        EXPECT_GE(countNamed(during, name), 1) << name;
    h.state.stop();
    EXPECT_EQ(newThreads(before), 0u) << "a thread outlives the stop";
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerH264, ::testing::Values(VideoCase{"h264", 4}),
                         [](const auto&) { return std::string("h264"); });

TEST(PlayerOpen, AMediaThatCannotBeOpenedIsReportedAndEndsTheThread) {
    PlayerHarness h;
    ORVEX_REQUIRE_GL(h.gl);
    const auto before = threads();
    StitchVideo::StitchInfo info;
    info.url = info.workDir = "missing-recording-folder";
    info.fps = 30;
    h.start(info, 4);
    for (int i = 0; i < 1000 && h.eventCount(ON_OPEN_FILE_FAILED) == 0; ++i) sleepMs(10);
    EXPECT_EQ(h.eventCount(ON_OPEN_FILE_FAILED), 1);
    for (int i = 0; i < 500 && newThreads(before) > 0; ++i) sleepMs(10);
    EXPECT_EQ(newThreads(before), 0u) << "the decoder thread ends by itself";
}

// A seek tells the audio player to flush and empties the hub, unless the hub holds a template's
// music, which is kept across it. The HEVC recording has no sound of its own.
class PlayerSilent : public PlayerVideo {};

TEST_P(PlayerSilent, ASeekFlushesTheSoundAndKeepsTemplateMusic) {
    for (bool music : {false, true}) {
        SCOPED_TRACE(music);
        StitchVideo::AudioPacket hub;
        std::atomic<bool> flush{false};
        for (int i = 0; i < 3; ++i) {
            AVPacket* packet = av_packet_alloc();
            packet->pts = packet->dts = i * 20000;
            hub.push(packet);
        }
        hub.templateAudio = music;
        PlayerHarness player;
        player.state.mAudioHub = &hub;
        player.state.mAudioFlush = &flush;
        StitchVideo::StitchInfo info;
        info.url = info.workDir = mRec.dir.string();
        info.fps = float(mRec.fps);
        player.setRanges({{0, durationUs()}});
        player.start(info, 4);
        player.seek(500000);
        player.state.stop();
        EXPECT_TRUE(flush.load());
        std::lock_guard<std::mutex> lock(hub.mutex);
        EXPECT_EQ(hub.playList.size(), music ? 3u : 0u);
        EXPECT_EQ(hub.exportList.size(), music ? 3u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerSilent, ::testing::Values(VideoCase{"hevc", 4}),
                         [](const auto&) { return std::string("hevc"); });

// Photos: a quick picture, then the full one, then the clock.
struct PhotoCase {
    const char* name;
    size_t pool;
    float fps;
    bool pano;
};

class PlayerPhoto : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(PlayerPhoto, ShowsTheQuickPictureThenTheFullOneThenTicks) {
    const PhotoCase c = GetParam();
    PlayerHarness h;
    ORVEX_REQUIRE_GL(h.gl);
    const int w = 2048, hgt = 1024;
    ASSERT_TRUE(cv::imwrite(c.name, cv::Mat(hgt, w, CV_8UC3, cv::Scalar(90, 40, 200))));  // B, G, R
    std::atomic<int> resets{0};
    h.state.mUnstitchedPhotoHook = [&resets] { ++resets; };
    StitchVideo::StitchInfo info;
    info.url = c.name;
    info.fps = c.fps;
    h.setRanges({{0, 200000}});
    h.start(info, c.pool);
    ShownSet quick, full;
    ASSERT_TRUE(h.next(quick, 0));
    ASSERT_TRUE(h.next(full, 0));
    EXPECT_EQ(quick.pts, 0);
    EXPECT_EQ(quick.width, w / 8);
    EXPECT_EQ(quick.height, hgt / 8);
    EXPECT_EQ(full.pts, 0);
    EXPECT_EQ(full.width, w);
    EXPECT_EQ(full.height, hgt);
    for (const auto* s : {&quick, &full}) {
        EXPECT_EQ(s->yuvType, StitchVideo::kYuvRgb);
        EXPECT_EQ(s->isPano, c.pano);
        ASSERT_EQ(s->rgb.size(), 3u);
        EXPECT_NEAR(s->rgb[0], 200, 4);
        EXPECT_NEAR(s->rgb[1], 40, 4);
        EXPECT_NEAR(s->rgb[2], 90, 4);
    }
    EXPECT_EQ(resets.load(), c.pano ? 0 : 1);
    // The clock: a frame step of 30 fps (also when the media gives no rate) up to the end.
    std::vector<int64_t> times;
    h.state.mPlaying = true;
    ShownSet s;
    while (h.next(s, 0) && s.pts != DecodeToStitch::kEndOfStream) times.push_back(s.pts);
    EXPECT_EQ(s.pts, DecodeToStitch::kEndOfStream);
    EXPECT_EQ(times, (std::vector<int64_t>{33333, 66666, 99999, 133332, 166665, 199998}));
    EXPECT_TRUE(h.state.mDecodeEnded.load());
    h.state.stop();
    EXPECT_EQ(h.eventCount(ON_JPG_TIP), 1);
}

INSTANTIATE_TEST_SUITE_P(Photos, PlayerPhoto,
                         ::testing::Values(PhotoCase{"pano.jpg", 1, 30, true},
                                           PhotoCase{"lenses_u.jpg", 4, 30, false},
                                           PhotoCase{"norate.jpg", 1, 0, true}),
                         [](const auto& info) { return std::to_string(info.index); });

// The panel gives its sets back only once the seek it asked for is taken. With a photo's one set
// held (its quick picture on screen) while a seek is pending, the decoder must take the seek while
// it waits for the set, or neither side ever moves: the photo would stay at its quick picture.
TEST(PlayerPhotoSeek, ASeekAskedWhileTheQuickPictureIsHeldIsTaken) {
    PlayerHarness h;
    ORVEX_REQUIRE_GL(h.gl);
    const int w = 2048, hgt = 1024;
    ASSERT_TRUE(cv::imwrite("held.jpg", cv::Mat(hgt, w, CV_8UC3, cv::Scalar(90, 40, 200))));
    StitchVideo::StitchInfo info;
    info.url = "held.jpg";
    info.fps = 30;
    h.setRanges({{0, 200000}});
    h.start(info, 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!h.smallestReady() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(h.smallestReady(), nullptr);  // the quick picture, held

    const auto asked = std::chrono::steady_clock::now();
    h.seek(100000);  // gives the set back once the seek is taken (or after 10 s)
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    ShownSet full;
    ASSERT_TRUE(h.next(full, 0));
    EXPECT_EQ(full.width, w);
    EXPECT_EQ(full.pts, 100000);  // the clock starts where the seek asked
    h.state.stop();
}

// The decoder thread never writes the media record the UI reads (without a lock): it publishes
// the photo's full size, which the UI takes into its record.
TEST(PlayerPhotoSize, APhotoWiderThanTheTextureLimitIsScaledItsFullSizeIsPublished) {
    PlayerHarness h;
    ORVEX_REQUIRE_GL(h.gl);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    const int w = limit + 8, hgt = 16;
    ASSERT_TRUE(cv::imwrite("wide.jpg", cv::Mat(hgt, w, CV_8UC3, cv::Scalar(10, 120, 240))));
    StitchVideo::StitchInfo info;
    info.url = "wide.jpg";
    info.fps = 30;
    h.setRanges({{0, 1000000}});
    h.start(info, 1);
    ShownSet quick, full;
    ASSERT_TRUE(h.next(quick, 0));
    ASSERT_TRUE(h.next(full, 0));
    EXPECT_EQ(quick.width, w / 8);
    EXPECT_EQ(full.width, limit);
    EXPECT_EQ(full.height, hgt);  // 16 x limit / (limit + 8), rounded
    h.state.stop();
    EXPECT_EQ(h.media.width, info.width) << "the decoder thread left the record alone";
    const auto photo = h.state.mDecodedPhoto.load();
    EXPECT_EQ(photo->width, w);
    EXPECT_EQ(photo->height, hgt);
    EXPECT_EQ(photo->url, "wide.jpg");
}

}  // namespace
