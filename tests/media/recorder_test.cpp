// The video recorder fed with pictures in memory: encoder choice, bit rate against the file's
// measured rate, the output time smoothing, the audio tick sequence and the faults it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "media/AudioEncoder.h"
#include "media/FrameRecoderFFmpeg.h"
#include "tests/media/MediaTestUtil.h"

using namespace media_test;
using StitchVideo::ExportInfo;
using StitchVideo::FrameRecoderFFmpeg;
namespace fs = std::filesystem;

namespace {

ExportInfo smallExport(const std::string& name, const std::string& codec = "h264", int w = 160, int h = 96) {
    ExportInfo info;
    info.outputPath = (orvex::test::tempDir() / name).string();
    info.width = w;
    info.height = h;
    info.fps = 30;
    info.codec = codec;
    info.hasAudio = false;
    info.useGpuEncoder = false;
    return info;
}

// Moving detail with a little noise: an encoder can spend low and high rates on it alike.
std::vector<uint8_t> detailYuv(int w, int h, int index) {
    std::mt19937 rng(index);
    std::vector<uint8_t> p = smoothYuv(w, h, index);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double d = 30 * std::sin(0.4 * x + 0.25 * index) * std::cos(0.3 * y - 0.15 * index);
            p[size_t(y) * w + x] =
                uint8_t(std::clamp(p[size_t(y) * w + x] + d + int(rng() % 9) - 4, 0.0, 255.0));
        }
    }
    return p;
}

// A planar 4:2:0 picture laid out for the recorder's pixel format (23: NV12, U and V
// interleaved).
std::vector<uint8_t> laidOut(FrameRecoderFFmpeg& r, std::vector<uint8_t> planar, int w, int h) {
    if (r.getPixelFormat() != 23) return planar;
    const size_t luma = size_t(w) * h, quarter = luma / 4;
    std::vector<uint8_t> nv12(planar.begin(), planar.begin() + luma);
    for (size_t i = 0; i < quarter; ++i) {
        nv12.push_back(planar[luma + i]);
        nv12.push_back(planar[luma + quarter + i]);
    }
    return nv12;
}

// Encodes `frames` pictures 1/30 s apart and finishes the file.
void record(FrameRecoderFFmpeg& r, const ExportInfo& info, int frames, bool noise = false) {
    const int h = info.height & ~1;
    for (int i = 0; i < frames; ++i) {
        const auto pic =
            laidOut(r, noise ? detailYuv(info.width, h, i) : smoothYuv(info.width, h, i), info.width, h);
        ASSERT_EQ(r.PushYuvFrame(pic.data(), int64_t(i) * 33333), 0);
    }
    ASSERT_EQ(r.sendEndOfStream(), 0);
    r.stop();
}

TEST(Recorder, SmoothsTheOutputTime) {
    struct Step {
        int64_t packetTime;
        int64_t want;  // output time
    };
    // Steps of one frame are kept; a jump of more than two frames (a cut) or any step back
    // advances one frame step; the first packet is at 0.
    const Step steps[] = {{500000, 0},      {533333, 33333},  {566666, 66666},  {633332, 133332},
                          {733332, 166665}, {700000, 199998}, {700000, 233331}, {733333, 266664}};
    int64_t clock = 0, previous = -1;
    for (const Step& s : steps) {
        clock = StitchVideo::smoothVideoClock(clock, previous, s.packetTime, 33333);
        previous = s.packetTime;
        EXPECT_EQ(clock, s.want) << s.packetTime;
    }
}

TEST(Recorder, DefaultBitRatesAndFrameSteps) {
    EXPECT_EQ(StitchVideo::defaultBitRate(3840, 1920, 30, "h264"), 36864000);
    EXPECT_EQ(StitchVideo::defaultBitRate(3840, 1920, 30, "h265"), 18432000);
    EXPECT_EQ(StitchVideo::defaultBitRate(1920, 960, 30, "H265"), 18432000 / 2 * 1) << "only \"h265\" halves";

    ExportInfo info = smallExport("ntsc.mp4");
    info.fps = 29.97f;
    FrameRecoderFFmpeg r;
    ASSERT_EQ(r.init(EGL_NO_CONTEXT, info, true), 0);
    EXPECT_EQ(r.videoTimestep(), 33367) << "1001/30 ms, rounded";
    EXPECT_EQ(r.configuredGop(), 30);
    EXPECT_EQ(r.configuredBitRate(), 0) << "the encoder gets 0; only the track description derives a rate";
    EXPECT_TRUE(r.configuredCrf());
    record(r, info, 10);
}

TEST(Recorder, FrameRatesAreExactFractions) {
    struct Case {
        float fps;
        int num, den;
    };
    const Case cases[] = {{30, 30, 1},          {29.97f, 30000, 1001}, {float(30000.0 / 1001), 30000, 1001},
                          {23.976f, 24000, 1001}, {59.94f, 60000, 1001}, {25, 25, 1},
                          {12.5f, 25, 2},         {0, 0, 1}};
    for (const Case& c : cases) {
        const AVRational r = StitchVideo::frameRateOf(c.fps);
        EXPECT_EQ(r.num, c.num) << c.fps;
        EXPECT_EQ(r.den, c.den) << c.fps;
    }
    EXPECT_EQ(StitchVideo::frameTimeUs(3, AVRational{30000, 1001}), 100100);
    EXPECT_EQ(StitchVideo::frameTimeUs(30000, AVRational{30000, 1001}), 1001000000);
}

// 29.97 frames a second stay 30000/1001 in the file: its rate, every frame's time and the last
// frame's duration, so 300 frames last 10.01 s.
TEST(Recorder, AnNtscRateKeepsItsFractionInTheFile) {
    ExportInfo info = smallExport("ntsc_exact.mp4", "h264", 64, 32);
    info.fps = float(30000.0 / 1001);
    FrameRecoderFFmpeg r;
    ASSERT_EQ(r.init(EGL_NO_CONTEXT, info, true), 0);
    constexpr int kFrames = 300;
    const auto pic = laidOut(r, smoothYuv(64, 32, 0), 64, 32);
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(r.PushYuvFrame(pic.data(), StitchVideo::frameTimeUs(i, AVRational{30000, 1001})), 0);
    ASSERT_EQ(r.sendEndOfStream(), 0);
    r.stop();
    const std::string video = probeStream(info.outputPath, "v:0");
    EXPECT_EQ(probeValue(video, "r_frame_rate"), "30000/1001");
    const std::string base = probeValue(video, "time_base");
    const int den = std::stoi(base.substr(base.find('/') + 1));
    const std::string out = mustRun("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 " +
                                    quote(info.outputPath));
    std::vector<int64_t> sorted;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) sorted.push_back(std::stoll(line));
    ASSERT_EQ(sorted.size(), size_t(kFrames));
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(sorted[size_t(i)], av_rescale(i, int64_t(den) * 1001, 30000)) << i;
    EXPECT_NEAR(std::stod(probeValue(video, "duration")), kFrames * 1001.0 / 30000, 1e-4);
}

TEST(Recorder, SoftwareOnlyWithoutGpuAndOneHardwareAttemptWithIt) {
    struct Case {
        const char* codec;
        bool gpu;
        std::vector<std::string> attempts;
        const char* codecName;
    };
    // Here the first hardware row FFmpeg knows is nvenc, which cannot open without its GPU.
    const Case cases[] = {{"h264", false, {"libx264"}, "h264"},
                          {"h265", false, {"libx265"}, "hevc"},
                          {"h264", true, {"h264_nvenc", "libx264"}, "h264"},
                          {"h265", true, {"hevc_nvenc", "libx265"}, "hevc"}};
    for (const Case& c : cases) {
        ExportInfo info =
            smallExport(std::string("choice_") + c.codec + (c.gpu ? "_gpu" : "") + ".mp4", c.codec);
        info.useGpuEncoder = c.gpu;
        FrameRecoderFFmpeg r;
        ASSERT_EQ(r.init(EGL_NO_CONTEXT, info, true), 0);
        EXPECT_EQ(r.attemptedEncoders(), c.attempts) << c.codec << " gpu " << c.gpu;
        EXPECT_EQ(r.getEncoderName(), c.attempts.back());
        // libx264 takes NV12 (the stream is the same), libx265 planar 4:2:0 only.
        EXPECT_EQ(r.getPixelFormat(), std::string(c.codec) == "h264" ? 23 : 0);
        record(r, info, 5);
        const std::string video = probeStream(info.outputPath, "v:0");
        EXPECT_EQ(probeValue(video, "codec_name"), c.codecName);
        EXPECT_EQ(probeValue(video, "color_range"), "pc");
        EXPECT_EQ(probeValue(video, "color_space"), "bt709");
    }
}

// The export's bit rate reaches the file. With "crf" "28" beside a bit rate (the first run here)
// libx264 and libx265 followed the rate factor: both rates gave the same file, byte for byte the
// same size. The recorder gives "crf" only without a bit rate.
TEST(Recorder, TheFileFollowsTheExportBitRate) {
    for (const char* codec : {"h264", "h265"}) {
        std::vector<double> measured;
        for (int rate : {300000, 1200000}) {
            ExportInfo info =
                smallExport(std::string("rate_") + codec + std::to_string(rate) + ".mp4", codec, 320, 160);
            info.bitrate = rate;
            FrameRecoderFFmpeg r;
            ASSERT_EQ(r.init(EGL_NO_CONTEXT, info, true), 0);
            EXPECT_FALSE(r.configuredCrf());
            record(r, info, 90, true);
            measured.push_back(std::stod(probeValue(probeStream(info.outputPath, "v:0"), "bit_rate")));
            // One-pass rate control on three seconds: within 30 %.
            EXPECT_NEAR(measured.back() / rate, 1.0, 0.30)
                << codec << " at " << rate << ": " << measured.back();
            std::printf("bit rate %s asked %d measured %.0f\n", codec, rate, measured.back());
        }
        // Four times the rate gives well over three times the bytes.
        EXPECT_GT(measured[1] / measured[0], 3.0) << codec;
    }
}

TEST(Recorder, WritesAudioOnItsOwnClockWithoutGaps) {
    ExportInfo info = smallExport("ticks.mp4");
    info.hasAudio = true;
    FrameRecoderFFmpeg r;
    ASSERT_EQ(r.init(EGL_NO_CONTEXT, info, true), 0);
    EXPECT_EQ(r.audioTimestep(), 21333);
    // Any payload does for the container; the given times are ignored by the audio clock.
    const std::vector<uint8_t> payload(100, 0x21);
    for (int i = 0; i < 20; ++i) {
        const auto pic = laidOut(r, smoothYuv(info.width, info.height, i), info.width, info.height);
        ASSERT_EQ(r.PushYuvFrame(pic.data(), int64_t(i) * 33333), 0);
        if (i % 2) {
            r.pushAudioPacket(payload.data(), unsigned(payload.size()), 5000000 + i);
        } else {
            ASSERT_EQ(r.WritePacket(payload.data(), int(payload.size()), 900 + i), 0);
        }
    }
    ASSERT_EQ(r.sendEndOfStream(), 0);
    r.stop();
    const std::string out =
        mustRun("(ffprobe -v error -select_streams a:0 -show_entries packet=pts -of csv=p=0 " +
                quote(info.outputPath) + " 2>/dev/null)");
    std::vector<int64_t> ticks;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) ticks.push_back(std::stoll(line));
    }
    ASSERT_EQ(ticks.size(), 20u);
    // One AAC frame of 1,024 samples after the other.
    for (size_t n = 0; n < ticks.size(); ++n) EXPECT_EQ(ticks[n], int64_t(n) * 1024) << n;
}

TEST(Recorder, TakesTheTrackFormatOfAnAacSource) {
    ExportInfo info = smallExport("mono.mp4");
    info.hasAudio = true;
    FrameRecoderFFmpeg r;
    r.setAudioFormat(44100, 1, {});
    ASSERT_EQ(r.init(EGL_NO_CONTEXT, info, true), 0);
    EXPECT_EQ(r.audioTimestep(), 23219);
    // Real mono frames: ffprobe reads the channels from the stream itself.
    AudioEncoder enc(44100, 1, 96000);
    ASSERT_TRUE(enc.Open());
    const std::vector<uint8_t> zeros(2048, 0);
    std::vector<uint8_t> out;
    int32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        enc.Encode(zeros.data(), 2048, out, size);
        if (size > 0) r.pushAudioPacket(out.data(), unsigned(size), i);
    }
    record(r, info, 3);
    const std::string sound = probeStream(info.outputPath, "a:0");
    EXPECT_EQ(probeValue(sound, "sample_rate"), "44100");
    EXPECT_EQ(probeValue(sound, "channels"), "1");
}

TEST(Recorder, InitReportsAnOutputItCannotOpen) {
    ExportInfo info = smallExport("no/such/folder/out.mp4");
    FrameRecoderFFmpeg r;
    EXPECT_EQ(r.init(EGL_NO_CONTEXT, info, true), FrameRecoderFFmpeg::kInitOutputFailed);
    EXPECT_FALSE(r.hasWrittenVideo());
}

TEST(Recorder, AnOddHeightEncodesTheEvenRowsBelowIt) {
    ExportInfo info = smallExport("odd.mp4", "h264", 160, 97);
    FrameRecoderFFmpeg r;
    ASSERT_EQ(r.init(EGL_NO_CONTEXT, info, true), 0);
    record(r, info, 4);
    const std::string video = probeStream(info.outputPath, "v:0");
    EXPECT_EQ(probeValue(video, "height"), "96");
    EXPECT_EQ(probeValue(video, "nb_frames"), "4");
    expectDecodesClean(info.outputPath);
}

}  // namespace
