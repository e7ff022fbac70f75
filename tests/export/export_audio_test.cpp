// The audio hand-over judged by pitch: the source is a stepped tone whose frequency tells the
// source second it came from (300 Hz + 100 Hz a second), so every stretch of the exported track
// shows where it came from, or that it is the silence of a speed range. The key frames come from
// the program-wide key-frame manager.
#include <complex>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/export/ExportTestUtil.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecond = 1000000;

// An AAC file of the stepped tone: `seconds` long, at a rate and channel count.
fs::path steppedTone(const std::string& name, int seconds, int rate, int channels) {
    const fs::path file = orvex::test::tempDir() / name;
    mustRun("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc='0.5*sin(2*PI*(300+100*floor(t))*t)':s=" +
            std::to_string(rate) + ":c=" + (channels == 1 ? "mono" : "stereo") +
            ":d=" + std::to_string(seconds) + "\" -c:a aac -b:a 128k " + quote(file));
    return file;
}

// Fills the hub as the demux thread of lens 0 does: codec parameters, then every packet with
// its time in microseconds.
void fillHub(StitchVideo::AudioPacket& hub, const fs::path& file, int64_t offset = 0) {
    AVFormatContext* input = nullptr;
    ASSERT_EQ(avformat_open_input(&input, file.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(index, 0);
    const AVStream* stream = input->streams[index];
    hub.setCodecPar(stream->codecpar);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) == 0) {
        if (packet->stream_index == index) {
            const int64_t us = av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000000}) + offset;
            packet->pts = packet->dts = us;
            hub.push(av_packet_clone(packet));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
}

using media_test::toneShare;

// The source second whose tone dominates a stretch, or -1 when no tone does (silence, mixtures).
int sourceSecond(const std::vector<double>& s, size_t from, size_t count, int rate) {
    int best = -1;
    double bestShare = 0.35;
    for (int second = 0; second < 25; ++second) {
        const double share = toneShare(s, from, count, 300 + 100 * second, rate);
        if (share > bestShare) {
            bestShare = share;
            best = second;
        }
    }
    return best;
}

// The first channel of the file's audio as doubles.
std::vector<double> firstChannel(const fs::path& file, int channels) {
    const auto pcm = decodeAudio(file);
    std::vector<double> out;
    for (size_t i = 0; i < pcm.size(); i += size_t(channels)) out.push_back(pcm[i] / 32768.0);
    return out;
}

// The longest run of exact silence: (start, length) in samples.
std::pair<size_t, size_t> longestSilence(const std::vector<double>& s) {
    size_t bestStart = 0, best = 0, start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && std::fabs(s[i]) < 2.0 / 32768) continue;
        if (i - start > best) {
            best = i - start;
            bestStart = start;
        }
        start = i + 1;
    }
    return {bestStart, best};
}

class ExportAudio : public ExportJob {
protected:
    void TearDown() override {
        gKeyFrameManager.clear();
        gKeyFrameManager.publishSnapshot();
        ExportJob::TearDown();
    }
};

// Frame times as the player hands them over: 1/30 s of output a frame, so a speed range steps
// through media time faster; a cut jumps over its gap.
std::vector<int64_t> playerTimes(const KeptRangeVector& kept, int64_t speedFrom, int64_t speedTo,
                                 float speed) {
    std::vector<int64_t> times;
    for (const KeptRange& r : kept) {
        for (int64_t t = r.first; t < r.second;) {
            times.push_back(t);
            t += (t >= speedFrom && t < speedTo) ? int64_t(33333 * speed) : 33333;
        }
    }
    return times;
}

TEST_F(ExportAudio, ACutAndATwiceSpeedRangeGiveTheKeptTonesAndSilence) {
    constexpr int kRate = 48000;
    const fs::path source = steppedTone("tone48.m4a", 20, kRate, 2);
    // Kept: 0-2 s and 4-20 s; 6-16 s at twice the speed (10 s of kept source).
    gKeyFrameManager.mDuration = 20 * kSecond;
    timeline_test::addKeyFrame(gKeyFrameManager, KEYFRAME_CUT_VIDEO, -1, 0, 2 * kSecond);
    timeline_test::addKeyFrame(gKeyFrameManager, KEYFRAME_CUT_VIDEO, -1, 4 * kSecond, 20 * kSecond);
    timeline_test::addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, 6 * kSecond, 16 * kSecond, {2.0f});
    KeptRangeVector kept;
    gKeyFrameManager.getKeptRanges(kept);
    ASSERT_EQ(kept, (KeptRangeVector{{0, 2 * kSecond}, {4 * kSecond, 20 * kSecond}}));

    StitchVideo::AudioPacket hub;
    fillHub(hub, source);
    auto info = exportInfo("audio_cut_speed.mp4", "h264", 128, 64);
    info.hasAudio = true;
    Outcome outcome;
    runExport(info, playerTimes(kept, 6 * kSecond, 16 * kSecond, 2.0f), outcome, nullptr, -1, &hub, kept,
              nullptr);
    ASSERT_TRUE(outcome.success);
    const std::string sound = probeStream(info.outputPath, "a:0");
    EXPECT_EQ(probeValue(sound, "sample_rate"), "48000");
    EXPECT_EQ(probeValue(sound, "channels"), "2");
    expectDecodesClean(info.outputPath);
    for (const char* stream : {"v:0", "a:0"}) {
        const auto times = packetTimes(info.outputPath, stream);
        ASSERT_GT(times.size(), 100u) << stream;
        for (size_t i = 1; i < times.size(); ++i)
            ASSERT_GT(times[i], times[i - 1]) << stream << " packet " << i;
    }

    const auto s = firstChannel(info.outputPath, 2);
    // The speed range's silence: 10 s at 2x is 5 s, in whole AAC frames 235 of them (240,640
    // samples). The first decodes with the tail of the tone before it, so the run of exact
    // silence is a frame shorter (the tone's last quiet samples may join it); a run one frame
    // longer is the encoder's priming frame, which would put the sound behind the picture.
    const auto [silenceStart, silence] = longestSilence(s);
    EXPECT_GE(silence, 239616u - 64u);
    EXPECT_LE(silence, 239616u + 64u);
    // Before it, 0-2 s and 4-6 s of the source; after it, 16-20 s.
    EXPECT_NEAR(double(silenceStart) / kRate, 4.0, 0.1);
    const size_t window = kRate / 5;
    struct Expect {
        double at;  // output seconds from the segment's start
        int second;
    };
    const double afterSilence = double(silenceStart + silence) / kRate;
    const Expect expected[] = {{0.5, 0},
                               {1.5, 1},
                               {2.5, 4},
                               {3.5, 5},
                               {afterSilence + 0.5, 16},
                               {afterSilence + 1.5, 17},
                               {afterSilence + 2.5, 18},
                               {afterSilence + 3.4, 19}};
    for (const Expect& e : expected) {
        const size_t from = size_t(e.at * kRate) - window / 2;
        ASSERT_LT(from + window, s.size()) << e.at;
        EXPECT_EQ(sourceSecond(s, from, window, kRate), e.second) << "at " << e.at << " s";
    }
    // Nothing from the cut (2-4 s) or the speed range (6-16 s) anywhere.
    for (size_t from = 0; from + window <= s.size(); from += window / 4) {
        const int second = sourceSecond(s, from, window, kRate);
        EXPECT_FALSE((second >= 2 && second < 4) || (second >= 6 && second < 16))
            << "source second " << second << " at " << double(from) / kRate << " s";
    }
    // The track ends with the source: 2 + 2 + 5 + 4 s.
    EXPECT_NEAR(double(s.size()) / kRate, 13.0, 0.15);
}

TEST_F(ExportAudio, AMonoSourceAt44kKeepsItsPitchAndLength) {
    constexpr int kRate = 44100;
    const fs::path source = steppedTone("tone44.m4a", 3, kRate, 1);
    StitchVideo::AudioPacket hub;
    fillHub(hub, source);
    auto info = exportInfo("audio_mono44.mp4", "h264", 128, 64);
    info.hasAudio = true;
    Outcome outcome;
    const KeptRangeVector kept{{0, 3 * kSecond}};
    runExport(info, playerTimes(kept, 0, 0, 1), outcome, nullptr, -1, &hub, kept);
    ASSERT_TRUE(outcome.success);
    const std::string sound = probeStream(info.outputPath, "a:0");
    EXPECT_EQ(probeValue(sound, "sample_rate"), "44100");
    EXPECT_EQ(probeValue(sound, "channels"), "1");
    expectDecodesClean(info.outputPath);
    const auto s = firstChannel(info.outputPath, 1);
    EXPECT_NEAR(double(s.size()) / kRate, 3.0, 0.1);
    const size_t window = kRate / 5;
    for (int second = 0; second < 3; ++second) {
        const size_t from = size_t((second + 0.5) * kRate) - window / 2;
        EXPECT_EQ(sourceSecond(s, from, window, kRate), second) << second;
    }
}

TEST_F(ExportAudio, TemplateMusicPlaysOnceThenTheRestIsSilent) {
    constexpr int kRate = 48000;
    // Two seconds of music from position 1 s; an export of four seconds.
    const fs::path music = steppedTone("music.m4a", 2, kRate, 2);
    StitchVideo::AudioPacket hub;
    hub.templateAudio = true;
    fillHub(hub, music, kSecond);
    auto info = exportInfo("audio_music.mp4", "h264", 128, 64);
    info.hasAudio = true;
    Outcome outcome;
    const KeptRangeVector kept{{0, 4 * kSecond}};
    runExport(info, playerTimes(kept, 0, 0, 1), outcome, nullptr, -1, &hub, kept);
    ASSERT_TRUE(outcome.success);
    EXPECT_TRUE(hub.exportList.empty());
    const auto s = firstChannel(info.outputPath, 2);
    // All of the music and nothing else: the track stops where the music ran out.
    EXPECT_NEAR(double(s.size()) / kRate, 2.0, 0.1);
    const size_t window = kRate / 5;
    EXPECT_EQ(sourceSecond(s, size_t(0.5 * kRate) - window / 2, window, kRate), 0);
    EXPECT_EQ(sourceSecond(s, size_t(1.5 * kRate) - window / 2, window, kRate), 1);
}

TEST_F(ExportAudio, ASourceOfAnotherCodecExportsWithoutAudio) {
    StitchVideo::AudioPacket hub;
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_OPUS;
    par->sample_rate = 48000;
    av_channel_layout_default(&par->ch_layout, 2);
    hub.setCodecPar(par);
    avcodec_parameters_free(&par);
    for (int i = 0; i < 50; ++i) {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, 40);
        p->pts = p->dts = int64_t(i) * 20000;
        hub.push(p);
    }
    auto info = exportInfo("audio_opus.mp4", "h264", 128, 64);
    info.hasAudio = true;
    Outcome outcome;
    runExport(info, evenTimes(30), outcome, nullptr, -1, &hub, {{0, kSecond}});
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(probeValue(probeStream(info.outputPath, "v:0"), "nb_frames"), "30");
    EXPECT_EQ(probeStream(info.outputPath, "a"), "");
    expectDecodesClean(info.outputPath);
}

TEST_F(ExportAudio, AFileWithoutAudioTrackTakesNoneFromTheHub) {
    const fs::path source = steppedTone("tone_noaudio.m4a", 2, 48000, 2);
    StitchVideo::AudioPacket hub;
    fillHub(hub, source);
    auto info = exportInfo("audio_none.mp4", "h264", 128, 64);
    info.hasAudio = false;
    Outcome outcome;
    runExport(info, evenTimes(60), outcome, nullptr, -1, &hub, {{0, 2 * kSecond}});
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(probeValue(probeStream(info.outputPath, "v:0"), "nb_frames"), "60");
    EXPECT_EQ(probeStream(info.outputPath, "a"), "");
    expectDecodesClean(info.outputPath);
}

}  // namespace
