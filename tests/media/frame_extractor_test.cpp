// StitchVideo::FrameExtractorFFmpeg on the synthetic recordings without GL: the decoder choice
// with its CUDA attempt, the drain after the last packet, the end after a read error, and the two
// pure rules of the demux side (the audio filter by kept ranges and the parameter-set rewrite).
// The seek window read back by the frame-index mark is in frame_extractor_gl_test.cpp.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/AudioPacket.h"
#include "media/DecodeToStitch.h"
#include "media/FrameExtractorFFmpeg.h"
#include "tests/media/DecodeTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/TestSupport.h"

using StitchVideo::CutRanges;
using StitchVideo::DecodeToStitch;
using StitchVideo::FrameExtractorBase;
using StitchVideo::FrameExtractorFFmpeg;

namespace {

using orvex::test::nextPick;
using orvex::test::readLuma;

// Standard output of `body` (the log goes there).
template <class F>
std::string logOf(F&& body) {
    ::testing::internal::CaptureStdout();
    // If an ASSERT in the body fails, it returns only from the lambda, so the capture is still
    // closed below. Captures cannot be nested: gtest allows one for standard output at a time.
    body();
    return ::testing::internal::GetCapturedStdout();
}

// The parameter is the recording's name. A failed load in SetUp is a fatal failure, so gtest skips
// the test body and no case runs on a half-filled mRec.
class FrameExtractor : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(orvex::test::loadRecording(GetParam(), mRec)); }
    orvex::test::RecordingFolder mRec;
};

// Both halves must end on the same software decoder, so only the log can tell whether CUDA was
// tried first. The first half expects the device creation to fail, and so needs a machine where it
// does.
TEST_P(FrameExtractor, TriesCudaThenOpensSoftwareUnlessForcedSoft) {
    const std::string soft = mRec.codec == "hevc" ? "hevc" : "h264";
    // For the "hevc" recording this gives "hevc_cuvid", the name the failure line must carry in
    // brackets.
    const std::string cuda = soft + "_cuvid";
    {
        FrameExtractorFFmpeg e(false);
        ASSERT_EQ(e.intBase(0, nullptr, mRec.lensPath(0), 0), 0);
        int ready = -1;
        const std::string log = logOf([&] { ready = e.init(); });
        EXPECT_EQ(ready, 0);
        EXPECT_EQ(e.codecName(), soft);
        EXPECT_NE(log.find("failed to create specified HW device [" + cuda + "]"), std::string::npos) << log;
        EXPECT_NE(log.find("FrameExtractorFFmpeg::init codec name[" + soft + "]"), std::string::npos) << log;
    }
    {
        FrameExtractorFFmpeg e(true);
        ASSERT_EQ(e.intBase(0, nullptr, mRec.lensPath(0), 0), 0);
        int ready = -1;
        const std::string log = logOf([&] { ready = e.init(); });
        EXPECT_EQ(ready, 0);
        EXPECT_EQ(e.codecName(), soft);
        // No mention of the CUDA decoder at all: forced software must skip the attempt, not try it
        // and fall back.
        EXPECT_EQ(log.find("cuvid"), std::string::npos) << log;
    }
}

// Frames still held in the decoder when the packets run out must be handed out before the end is
// reported. Picking with no set gives the times without a GL context.
TEST_P(FrameExtractor, AfterTheLastPacketEveryFrameComesOutOnceThenOne) {
    FrameExtractorFFmpeg e(true);
    ASSERT_EQ(e.intBase(0, nullptr, mRec.lensPath(0), 0), 0);
    ASSERT_EQ(e.init(), 0);
    EXPECT_EQ(e.mFps, mRec.fps);
    std::vector<int64_t> times;
    int r = 0;
    while ((r = nextPick(e, -1, nullptr)) == 0) times.push_back(e.mCurrentPts);
    EXPECT_EQ(r, 1);
    // The exact count rules out both frames lost in the drain and frames given twice.
    ASSERT_EQ(int(times.size()), mRec.frames);
    // Strictly rising times show that frames come in display order, though B-frames are decoded in
    // another order.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
    // The end has to be stable: a caller that keeps polling gets 1 again, not an error or an old
    // frame. The time starts at 0, so the -1 must have been written by the call.
    for (int again = 0; again < 5; ++again) {
        int64_t t = 0;
        e.decodePacket(t);
        EXPECT_EQ(t, -1);
        EXPECT_EQ(e.pickAndUpload(-1, nullptr), 1);
    }
}

TEST(FrameExtractorReadError, AReadErrorStillEndsTheStream) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    // The file is read through its descriptor; once the demuxer has opened it, the descriptor is
    // made to name a folder, so every further read fails with an error other than the end of the
    // file. A pool of two records holds the demux thread back until then.
    const int fd = open(rec.lensPath(0).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FrameExtractorFFmpeg e(true);
    // Set before intBase() and init(), so that the small pool is in force when the first packets
    // are read.
    e.mPoolSize = 2;
    int frames = 0, r = 0;
    const std::string log = logOf([&] {
        // An underscore and the number name an open descriptor as the input, so descriptor 7 is
        // passed as "_7".
        ASSERT_EQ(e.intBase(0, nullptr, "_" + std::to_string(fd), 0), 0);
        ASSERT_EQ(e.init(), 0);
        while (e.mReadyQueue.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int folder = open(orvex::test::tempDir().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder, 0);
        // dup2 closes the file and puts the folder under the same number in one step, so the
        // demuxer's number stays open and its next read gives EISDIR.
        ASSERT_EQ(dup2(folder, fd), fd);
        // The folder stays open through fd, so its first descriptor is no longer needed.
        close(folder);
        while ((r = nextPick(e, -1, nullptr)) == 0) ++frames;
    });
    close(fd);
    // A read error gives the caller the same 1 as a normal end, so a loop that waits for the end
    // also stops here.
    EXPECT_EQ(r, 1);
    // Fewer frames than the recording holds shows that the swap came before the whole file had
    // been read. The log check below ties the end to the failed read.
    EXPECT_LT(frames, rec.frames);
    EXPECT_NE(log.find("av_read_frame() fail! err = " + std::to_string(AVERROR(EISDIR))), std::string::npos)
        << log;
}

TEST(FrameExtractorAudio, OnlyAudioInsideTheKeptRangesReachesTheHub) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    // Declared before the extractor and so destroyed after it, because the extractor is given a
    // pointer to it.
    StitchVideo::AudioPacket hub;
    FrameExtractorFFmpeg e(true);
    ASSERT_EQ(e.intBase(0, &hub, rec.lensPath(0), 0), 0);
    ASSERT_EQ(e.init(), 0);
    ASSERT_NE(hub.codecPar, nullptr);
    EXPECT_EQ(hub.codecPar->codec_id, AV_CODEC_ID_AAC);
    // Microseconds. The gap from 600000 to 1000000 and the sound after the second range have to be
    // dropped.
    const CutRanges ranges = {{200000, 600000}, {1000000, 1400000}};
    e.setCutVideoTimestamp(ranges);
    // The thread has read on under the initial ranges (which keep nothing); read again.
    e.seek(0, AVSEEK_FLAG_BACKWARD);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!e.mReaderEof && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // If the wait above ran out of time, the test stops here and does not judge half-filled lists.
    ASSERT_TRUE(e.mReaderEof);
    // The extractor's thread fills these lists, so they are read under the hub's mutex.
    std::lock_guard<std::mutex> lock(hub.mutex);
    EXPECT_EQ(hub.exportList.size(), hub.playList.size());
    int inRange[2] = {0, 0};
    for (const AVPacket* p : hub.exportList) {
        EXPECT_EQ(p->pts, p->dts);
        // A range's sound lasts as long as its last frame: one frame past its end.
        EXPECT_TRUE(FrameExtractorBase::isKeptTime(p->pts, FrameExtractorBase::withFrameTails(ranges, 33333)))
            << p->pts;
        // Counts against the bare ranges, without the tail: a packet at 620000 passes the check
        // above, whose first range ends at 633333, but is not counted here.
        for (int i = 0; i < 2; ++i)
            inRange[i] += p->pts >= ranges[size_t(i)].first && p->pts <= ranges[size_t(i)].second;
    }
    // 48 kHz AAC: 1024 samples a packet, about 18 packets in each 400 ms range.
    EXPECT_GE(inRange[0], 17);
    // A packet lasts about 21333 us, so 400000 us hold 18.75 of them; 17 leaves a little slack for
    // where the first one falls.
    EXPECT_GE(inRange[1], 17);
}

INSTANTIATE_TEST_SUITE_P(Recordings, FrameExtractor, ::testing::Values("h264", "hevc"));

TEST(FrameExtractorRules, AudioIsKeptInsideRangesAndAtTheirEnds) {
    const CutRanges two = {{1000, 2000}, {5000, 6000}};
    // Both ends of a range belong to it. An empty list keeps every time, even a negative one,
    // while the single range {-1, -1} keeps none of the times tried and {0, 0} keeps time 0.
    struct Case {
        CutRanges ranges;
        int64_t t;
        bool kept;
    } cases[] = {
        {two, 999, false},       {two, 1000, true},   {two, 1500, true},  {two, 2000, true},
        {two, 2001, false},      {two, 4999, false},  {two, 5000, true},  {two, 6000, true},
        {two, 6001, false},      {{}, -5, true},      {{}, 123456, true}, {{{-1, -1}}, 0, false},
        {{{-1, -1}}, 40, false}, {{{0, 0}}, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameExtractorBase::isKeptTime(c.t, c.ranges), c.kept) << "t " << c.t;
}

// Takes ints because a braced list may not narrow: the unit type passed by `array` below is an int
// variable, which a list of uint8_t would refuse.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(uint8_t(b));
    return v;
}

TEST(FrameExtractorRules, ParameterSetsBecomeStartCodeUnits) {
    const auto sps = bytes({0x67, 0x42, 0x00, 0x1e});
    // One byte longer than the first SPS, so the output shows which of the two was kept.
    const auto sps2 = bytes({0x67, 0x64, 0x00, 0x28, 0xac});
    const auto pps = bytes({0x68, 0xce, 0x38, 0x80});
    const auto vps = bytes({0x40, 0x01, 0x0c});
    const auto hsps = bytes({0x42, 0x01, 0x01, 0x60});
    const auto hpps = bytes({0x44, 0x01, 0xc1});
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const auto sc4 = bytes({0, 0, 0, 1});
    const auto sc3 = bytes({0, 0, 1});
    // The length is two bytes, high byte first: the four-byte SPS becomes 00 04 and then its
    // bytes.
    auto lenPrefixed = [](const std::vector<uint8_t>& unit) {
        std::vector<uint8_t> out{uint8_t(unit.size() >> 8), uint8_t(unit.size())};
        out.insert(out.end(), unit.begin(), unit.end());
        return out;
    };
    // avcC: version 1, profile, compat, level, length size, SPS count (low five bits).
    const auto avcc =
        join({bytes({1, 0x42, 0, 0x1e, 0xff, 0xe1}), lenPrefixed(sps), bytes({1}), lenPrefixed(pps)});
    const auto avccTwoSps = join({bytes({1, 0x64, 0, 0x28, 0xff, 0xe2}), lenPrefixed(sps), lenPrefixed(sps2),
                                  bytes({1}), lenPrefixed(pps)});
    // The fixed head of an hvcC record is 22 bytes; the number of arrays follows it as byte 23,
    // added in the join below.
    std::vector<uint8_t> hvccHead(22, 0);
    hvccHead[0] = 1;
    // One array is its unit type, a two-byte unit count (here 1) and the length-prefixed unit.
    auto array = [&](int type, const std::vector<uint8_t>& unit) {
        return join({bytes({type, 0, 1}), lenPrefixed(unit)});
    };
    const auto hvcc = join({hvccHead, bytes({3}), array(0x20, vps), array(0x21, hsps), array(0x22, hpps)});
    const auto hevcAnnexB = join({sc4, vps, sc4, hsps, sc4, hpps});
    // An SPS stands where the VPS belongs. The expected output keeps that unit's length but with
    // zero bytes, and the call still succeeds.
    const auto hevcWrongType = join({sc4, hsps, sc4, hsps, sc4, hpps});

    // codecClass is 0 for the H.264 rows and 1 for the HEVC rows. In the cut rows a length runs
    // past the input: the first 9 bytes of avcc end one byte into an SPS announced as 4 bytes
    // long.
    struct Case {
        const char* name;
        int codecClass;
        std::vector<uint8_t> in;
        int result;
        std::vector<uint8_t> out;
    } cases[] = {
        {"avcC", 0, avcc, 0, join({sc4, sps, sc4, pps})},
        {"avcC keeps the last SPS", 0, avccTwoSps, 0, join({sc4, sps2, sc4, pps})},
        {"avcC SPS length past the end", 0, std::vector<uint8_t>(avcc.begin(), avcc.begin() + 9), -1, {}},
        {"avcC PPS length past the end", 0, std::vector<uint8_t>(avcc.begin(), avcc.end() - 1), -1, {}},
        {"Annex-B 4-byte codes", 0, join({sc4, sps, sc4, pps}), 0, join({sc4, sps, sc4, pps})},
        {"Annex-B 3-byte second code", 0, join({sc4, sps, sc3, pps}), 0, join({sc4, sps, sc4, pps})},
        {"Annex-B too short", 0, bytes({0, 0, 0, 1}), -1, {}},
        {"Annex-B without a second code", 0, join({sc4, sps, pps}), -1, {}},
        {"hvcC", 1, hvcc, 0, join({sc4, vps, sc4, hsps, sc4, hpps})},
        {"hvcC truncated", 1, std::vector<uint8_t>(hvcc.begin(), hvcc.end() - 2), -1, {}},
        {"HEVC Annex-B", 1, hevcAnnexB, 0, join({sc4, vps, sc4, hsps, sc4, hpps})},
        {"HEVC Annex-B wrong unit type is zeroed", 1, hevcWrongType, 0,
         join({sc4, std::vector<uint8_t>(hsps.size(), 0), sc4, hsps, sc4, hpps})},
        {"HEVC Annex-B two codes only", 1, join({sc4, vps, sc4, hsps}), -1, {}},
        {"HEVC too short", 1, bytes({0, 0}), -1, {}},
    };
    for (const auto& c : cases) {
        // The marker byte shows two things: a successful rewrite replaces what was in the output
        // instead of adding to it, and a failed one leaves it untouched.
        std::vector<uint8_t> out = bytes({0xaa});
        EXPECT_EQ(FrameExtractorBase::rewriteParameterSets(c.codecClass, c.in.data(), c.in.size(), out),
                  c.result)
            << c.name;
        EXPECT_EQ(out, c.result == 0 ? c.out : bytes({0xaa})) << c.name;
    }
}

}  // namespace
