// Sound playback, judged by ear: SDL's "disk" driver writes what the device plays into a file, and
// the recordings' stepped tone (one pitch per source second) tells which second is heard, whether
// it plays at its pitch and for how long. The audio is fed into the hub as the demux thread of
// lens file 0 feeds it.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/AudioUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeyFrameAudioGate.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"

namespace {

using namespace std::chrono_literals;
using orvex::test::RecordingFolder;

constexpr int kRate = Editor::AudioUtil::kDeviceRate;
constexpr double kPi = 3.14159265358979323846;

// Strength of `hz` in x[from, from + count) under a Hann window (Goertzel).
double energyAt(const std::vector<float>& x, size_t from, size_t count, double hz) {
    const double w = 2 * kPi * hz / kRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(count - 1));
        const double s0 = x[from + i] * hann + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency of x[from, from + count) between 200 and 2000 Hz, to a tenth of a hertz.
double peakHz(const std::vector<float>& x, size_t from, size_t count) {
    double best = 0, bestHz = 0;
    for (double hz = 200; hz <= 2000; hz += 2) {
        const double e = energyAt(x, from, count, hz);
        if (e > best) best = e, bestHz = hz;
    }
    for (double hz = bestHz - 2; hz <= bestHz + 2; hz += 0.1) {
        const double e = energyAt(x, from, count, hz);
        if (e > best) best = e, bestHz = hz;
    }
    return bestHz;
}

// What the device played: the left channel with SDL's silence taken out (runs of exact zeros,
// which it writes while its queue is empty or it is paused), so `heard` is what was queued, in
// order; the longest such run between two heard samples and the run after the last heard one, in
// sample frames.
struct Played {
    std::vector<float> heard;
    size_t longestInnerSilence = 0;
    size_t trailingSilence = 0;
    double seconds() const { return double(heard.size()) / kRate; }
};

Played readPlayed(const std::filesystem::path& file) {
    // Read in one piece: the file grows by 1.6 MB each second while the device runs.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const auto bytes = in ? size_t(in.tellg()) : 0;
    const size_t frames = bytes / (2 * sizeof(float));
    std::vector<float> interleaved(frames * 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(interleaved.data()), std::streamsize(frames * 2 * sizeof(float)));
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    Played out;
    constexpr size_t kSilentRun = 16;
    size_t i = 0;
    while (i < frames) {
        if (left[i] != 0.0f || right[i] != 0.0f) {
            out.heard.push_back(left[i++]);
            continue;
        }
        size_t j = i;
        while (j < frames && left[j] == 0.0f && right[j] == 0.0f) ++j;
        if (j - i < kSilentRun)
            out.heard.insert(out.heard.end(), left.begin() + long(i), left.begin() + long(j));
        else if (!out.heard.empty() && j < frames)
            out.longestInnerSilence = std::max(out.longestInnerSilence, j - i);
        else if (!out.heard.empty())
            out.trailingSilence = j - i;
        i = j;
    }
    return out;
}

// Puts the audio of `path` in [fromUs, toUs) into the hub as the demux thread of lens file 0 does:
// the stream's codec parameters (unless `withParameters` is false, as after a seek), then every
// packet with its times in microseconds. The number of packets pushed.
int feedAudio(StitchVideo::AudioPacket& hub, const std::string& path, int64_t fromUs = INT64_MIN,
              bool withParameters = true, int64_t toUs = INT64_MAX) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(input, nullptr);
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        avformat_close_input(&input);
        return -1;
    }
    if (withParameters) hub.setCodecPar(input->streams[stream]->codecpar);
    const AVRational base = input->streams[stream]->time_base;
    int pushed = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == stream) {
            const int64_t t = av_rescale_q(packet->pts, base, AVRational{1, 1000000});
            if (t >= fromUs && t < toUs) {
                AVPacket* copy = av_packet_alloc();
                av_packet_move_ref(copy, packet);
                copy->pts = copy->dts = t;
                hub.push(copy);
                ++pushed;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return pushed;
}

// How long the first frame FFmpeg's own decoder gives for the file's sound lasts (ffprobe's
// count of its samples over the stream's rate): the frame that only opens the device.
double firstFrameSeconds(const std::string& path) {
    const auto probe = [&](const std::string& entries) {
        return orvex::test::run("ffprobe -v error -select_streams a:0 -show_entries " + entries +
                                " -of csv=p=0 '" + path + "'")
            .output;
    };
    const int samples = std::atoi(probe("frame=nb_samples").c_str());
    const int rate = std::atoi(probe("stream=sample_rate").c_str());
    return rate > 0 ? double(samples) / rate : 0;
}

// The tone's length: the recording's video length (the sound ends with it).
double toneSeconds(const RecordingFolder& r) {
    return double(r.frames) / r.fps;
}

// What was heard may be longer than the tone by the encoder's padding of the last frame (silence
// that decodes to a little noise, 5 ms for these files) and shorter by the converter's delay;
// a frame more or less is 21 ms.
constexpr double kLengthTolerance = 0.008;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class AudioPlayback : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The disk driver sleeps this long per 2048-frame buffer: about four times real time.
        setenv("SDL_DISKAUDIODELAY", "10", 1);
        // A test run's time limit ends the program with SIGTERM, which SDL would take for a quit
        // event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->name());
        std::replace(name.begin(), name.end(), '/', '_');
        mFile = orvex::test::tempDir() / (name + ".raw");
        std::filesystem::remove(mFile);
        // Read by SDL when the playback thread opens the device.
        setenv("SDL_DISKAUDIOFILE", mFile.c_str(), 1);
        mAudio = std::make_unique<Editor::AudioUtil>();
    }
    void TearDown() override { stop(); }

    void stop() {
        if (!mAudio) return;
        mAudio->mRunning = false;
        mAudio->join();
        mAudio.reset();
    }

    RecordingFolder recording(const std::string& name) {
        RecordingFolder r;
        EXPECT_TRUE(orvex::test::loadRecording(name, r)) << name;
        return r;
    }

    size_t playListSize() {
        std::lock_guard<std::mutex> lock(mAudio->mAudioPacket.mutex);
        return mAudio->mAudioPacket.playList.size();
    }

    // Waits until what was heard stops growing (played out, or paused); the heard samples.
    size_t waitHeardSteady() {
        size_t last = SIZE_MAX;
        int still = 0;
        for (int turn = 0; turn < 150 && still < 4; ++turn) {
            std::this_thread::sleep_for(100ms);
            const size_t now = readPlayed(mFile).heard.size();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        EXPECT_EQ(still, 4) << "the sound did not end";
        return last;
    }

    // Waits until the play list is empty and the device has played out what was queued; the
    // heard samples so far.
    size_t waitPlayedOut() {
        EXPECT_TRUE(waitFor([&] { return playListSize() == 0; }));
        return waitHeardSteady();
    }

    // Ends the thread (which closes the device) and reads what was played.
    Played finish() {
        stop();
        return readPlayed(mFile);
    }

    std::filesystem::path mFile;
    std::unique_ptr<Editor::AudioUtil> mAudio;
};

// Expects heard[from, from + seconds) to be the tone of source seconds [t0, t0 + seconds): at
// each whole second's middle, that second's pitch.
void expectTone(const Played& p, size_t from, double t0, double seconds, const RecordingFolder& r,
                const std::string& what) {
    constexpr size_t kWindow = kRate * 2 / 10;
    for (double s = std::floor(t0); s < t0 + seconds; s += 1) {
        // The middle of the part of source second s that was heard.
        const double a = std::max(s, t0), b = std::min(s + 1, t0 + seconds);
        if (b - a < 0.3) continue;
        const double at = (a + b) / 2 - t0;
        const size_t centre = from + size_t(at * kRate);
        ASSERT_LE(centre + kWindow / 2, p.heard.size()) << what;
        const double hz = peakHz(p.heard, centre - kWindow / 2, kWindow);
        EXPECT_NEAR(hz, r.toneBaseHz + r.toneStepHz * s, 3.0) << what << ": source second " << s;
    }
}

// The first heard sample from which the tone is that of source second 1 (the pitch steps up).
size_t stepUpAt(const Played& p, const RecordingFolder& r) {
    constexpr size_t kWindow = kRate / 50, kStep = kRate / 1000;
    for (size_t i = 0; i + kWindow <= p.heard.size(); i += kStep)
        if (energyAt(p.heard, i, kWindow, r.toneBaseHz + r.toneStepHz) >
            energyAt(p.heard, i, kWindow, r.toneBaseHz))
            return i + kWindow / 2;
    return p.heard.size();
}

// 48 kHz stereo AAC, 44.1 kHz mono AAC (resampled) and 16-bit PCM in QuickTime: each second at its
// pitch on a 48000 Hz stereo float device of 2048 frames, the whole less the first decoded frame.
class AudioVariants : public AudioPlayback, public testing::WithParamInterface<const char*> {};

TEST_P(AudioVariants, PlaysEverySecondAtItsPitchAndTheWholeLength) {
    const RecordingFolder r = recording(GetParam());
    const std::string lens0 = r.lensPath(0);
    const double first = firstFrameSeconds(lens0);
    ASSERT_GT(first, 0);

    testing::internal::CaptureStdout();
    mAudio->mPlaying = true;
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, lens0), 0);
    waitPlayedOut();
    const Played p = finish();
    const std::string log = testing::internal::GetCapturedStdout();

    for (const char* line : {"audioSpec.freq = 48000", "audioSpec.format = 33056", "audioSpec.channels = 2",
                             "audioSpec.samples = 2048", "AudioUtil::run end"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NEAR(p.seconds(), toneSeconds(r) - first, kLengthTolerance) << GetParam();
    expectTone(p, 0, first, toneSeconds(r) - first, r, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Recordings, AudioVariants, testing::Values("h264", "mono", "pcm"));

TEST_F(AudioPlayback, PauseHoldsThePacketsAndTheQueueAndLosesNothing) {
    const RecordingFolder r = recording("h264");
    const std::string lens0 = r.lensPath(0);
    // The sound arrives in two parts, the second while paused, so that there is sound after the
    // pause however late the pause falls on a loaded machine.
    constexpr int64_t kSecondPartUs = 1200000;
    mAudio->mPlaying = false;
    const int pushed = feedAudio(mAudio->mAudioPacket, lens0, INT64_MIN, true, kSecondPartUs);
    ASSERT_GT(pushed, 10);
    // The first decoded frame opens the device (the first packet may give none); paused, the
    // thread takes no more.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(mFile); }));
    std::this_thread::sleep_for(50ms);
    const size_t held = playListSize();
    EXPECT_GE(held, size_t(pushed - 3));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(playListSize(), held);

    mAudio->mPlaying = true;
    ASSERT_TRUE(waitFor([&] { return playListSize() == 0 && readPlayed(mFile).seconds() > 0; }));
    mAudio->mPlaying = false;
    // Paced by what the device writes, not by the clock: half a second of its silence after the
    // last sound heard, then the second part, then as much silence again.
    const auto waitSilence = [&](size_t frames) {
        return waitFor([&] { return readPlayed(mFile).trailingSilence >= frames; });
    };
    ASSERT_TRUE(waitSilence(size_t(kRate / 2)));
    const size_t heardWhilePaused = readPlayed(mFile).heard.size();
    const int second = feedAudio(mAudio->mAudioPacket, lens0, kSecondPartUs, false);
    ASSERT_GT(second, 10);
    ASSERT_TRUE(waitSilence(size_t(kRate)));
    EXPECT_EQ(readPlayed(mFile).heard.size(), heardWhilePaused) << "the paused device went on playing";
    EXPECT_EQ(playListSize(), size_t(second)) << "the paused thread took packets";
    mAudio->mPlaying = true;
    waitPlayedOut();
    const Played p = finish();

    // The pause's silence lies inside the sound, and no sound is lost across it.
    EXPECT_GT(p.longestInnerSilence, size_t(kRate / 4));
    const double first = firstFrameSeconds(lens0);
    EXPECT_NEAR(p.seconds(), toneSeconds(r) - first, kLengthTolerance);
    expectTone(p, 0, first, toneSeconds(r) - first, r, "paused and resumed");
}

TEST_F(AudioPlayback, MoreThanTwoChannelsAreMixedDown) {
    // 5.1 AAC with the tone in the centre channel only: the front pair alone would be silence.
    const std::string file = (orvex::test::tempDir() / "centre.m4a").string();
    const auto made = orvex::test::run(
        "ffmpeg -v error -y -f lavfi -i 'aevalsrc=exprs=0|0|0.4*sin(2*PI*700*t)|0|0|0:c=5.1:s=48000:d=1' "
        "-c:a aac '" +
        file + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    mAudio->mPlaying = true;
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, file), 0);
    waitPlayedOut();
    const Played p = finish();
    EXPECT_NEAR(p.seconds(), 1.0 - firstFrameSeconds(file), kLengthTolerance);
    ASSERT_GT(p.heard.size(), size_t(kRate / 2));
    EXPECT_NEAR(peakHz(p.heard, size_t(kRate / 4), size_t(kRate / 4)), 700.0, 3.0);
}

TEST_F(AudioPlayback, MuteDecodesEveryPacketButQueuesNothing) {
    const RecordingFolder r = recording("h264");
    mAudio->mMuted = true;
    mAudio->mPlaying = true;
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, r.lensPath(0)), 0);
    ASSERT_TRUE(waitFor([&] { return playListSize() == 0; }));
    std::this_thread::sleep_for(200ms);
    const Played p = finish();
    EXPECT_TRUE(std::filesystem::exists(mFile)) << "the device was opened";
    EXPECT_EQ(p.heard.size(), 0u);
}

TEST_F(AudioPlayback, ExportingAndNoCodecParametersLeaveTheHubAndTheDeviceAlone) {
    const RecordingFolder r = recording("h264");
    mAudio->mPlaying = true;
    // Packets without parameters: nothing is decoded, no device is opened.
    StitchVideo::AudioPacket scratch;
    feedAudio(scratch, r.lensPath(0));
    {
        std::lock_guard<std::mutex> lock(scratch.mutex);
        for (AVPacket* packet : scratch.playList) mAudio->mAudioPacket.push(av_packet_clone(packet));
    }
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(playListSize(), scratch.playList.size());
    EXPECT_FALSE(std::filesystem::exists(mFile));

    // An export running: the same, with parameters.
    mAudio->mExporting = true;
    mAudio->mAudioPacket.setCodecPar(scratch.codecPar);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(playListSize(), scratch.playList.size());
    EXPECT_FALSE(std::filesystem::exists(mFile));

    mAudio->mExporting = false;
    waitPlayedOut();
    EXPECT_GT(finish().seconds(), 1.9);
}

TEST_F(AudioPlayback, ASeekFlushDropsTheQueuedSoundAndPlaysOnFromTheTarget) {
    const RecordingFolder r = recording("h264");
    mAudio->mPlaying = true;
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, r.lensPath(0)), 0);
    // Everything decoded and queued; paused, so that what was heard before the seek is known
    // and the rest stays queued however slowly this thread runs.
    ASSERT_TRUE(waitFor([&] { return playListSize() == 0; }));
    mAudio->mPlaying = false;
    const size_t before = waitHeardSteady();
    ASSERT_LT(double(before) / kRate, 1.9) << "nothing was left queued to drop";
    // The decoder thread's seek to 1 s: the hub emptied, the flush raised, the demuxer's packets
    // from the target on. The flush waits for playing.
    mAudio->mAudioPacket.clear();
    mAudio->mFlush = true;
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, r.lensPath(0), 1000000, false), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(mAudio->mFlush);
    mAudio->mPlaying = true;
    waitPlayedOut();
    const Played p = finish();

    // After what was heard before the seek, all of second 1 and nothing queued before the seek.
    const double after = double(p.heard.size() - before) / kRate;
    EXPECT_NEAR(after, 1.0, 0.03) << "the sound queued before the seek played on";
    expectTone(p, before, 1.0, after, r, "after the seek");
}

TEST_F(AudioPlayback, SoundInASpeedRangeWaitsForTheDecoderAndIsDropped) {
    const RecordingFolder r = recording("h264");
    Editor::KeyFrameManager manager;
    Editor::KeyFrame* speed = manager.startAddKeyFrame(0, 600000, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(speed, nullptr);
    speed->t1 = 1400000;
    speed->params[0] = 2;
    manager.stopAddKeyFrame();
    std::atomic<int64_t> position{0};
    Editor::KeyFrameAudioGate gate(manager, position);
    mAudio->setGate(&gate);

    mAudio->mPlaying = true;
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, r.lensPath(0)), 0);
    // Held at the range's first packet while the decoder is before it.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mAudio->mAudioPacket.mutex);
        return !mAudio->mAudioPacket.playList.empty() && mAudio->mAudioPacket.playList.front()->pts >= 600000;
    }));
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard<std::mutex> lock(mAudio->mAudioPacket.mutex);
        ASSERT_FALSE(mAudio->mAudioPacket.playList.empty());
        EXPECT_LT(mAudio->mAudioPacket.playList.front()->pts, 600000 + 22000);
    }
    // The decoder passes the range: its packets are dropped, the rest plays.
    position = 2000000;
    waitPlayedOut();
    mAudio->setGate(nullptr);
    const Played p = finish();

    // Whole packets: the last one before the range starts before 0.6 s and plays to its end; the
    // first one after it starts after 1.4 s. The first frame only opened the device.
    const double frame = 1024.0 / kRate;
    const double first = std::ceil(0.6 / frame) * frame - frame;
    const double rest = toneSeconds(r) - std::ceil(1.4 / frame) * frame;
    EXPECT_NEAR(p.seconds(), first + rest, kLengthTolerance);
    // The decoder crossfades the two sides of the gap over one frame.
    const size_t step = stepUpAt(p, r);
    EXPECT_NEAR(double(step) / kRate, first + frame / 2, 0.012);
    expectTone(p, 0, frame, first, r, "before the range");
    expectTone(p, size_t(first * kRate), toneSeconds(r) - rest, rest, r, "after the range");
}

TEST_F(AudioPlayback, ASecondMediaAtAnotherRateGetsItsOwnDecoderAndConverter) {
    const RecordingFolder stereo = recording("h264");
    const RecordingFolder mono = recording("mono");
    testing::internal::CaptureStdout();
    mAudio->mPlaying = true;
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, stereo.lensPath(0)), 0);
    const size_t firstPart = waitPlayedOut();
    ASSERT_GT(feedAudio(mAudio->mAudioPacket, mono.lensPath(0)), 0);
    waitPlayedOut();
    const Played p = finish();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_NE(log.find("audioRun codec parameters changed: codec 86018, 44100 Hz, 1 channels"),
              std::string::npos)
        << log;
    // The device is open: the second media's first frame is heard too.
    const double secondSeconds = double(p.heard.size() - firstPart) / kRate;
    EXPECT_NEAR(secondSeconds, toneSeconds(mono), kLengthTolerance);
    const double first = firstFrameSeconds(stereo.lensPath(0));
    expectTone(p, 0, first, double(firstPart) / kRate, stereo, "first media");
    expectTone(p, firstPart, 0.0, secondSeconds, mono, "second media");
}

TEST_F(AudioPlayback, ACodecWithoutDecoderEndsTheThreadAndThePacketsStayBounded) {
    testing::internal::CaptureStdout();
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_NONE;
    mAudio->mAudioPacket.setCodecPar(par);
    avcodec_parameters_free(&par);
    mAudio->mPlaying = true;
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 5100; ++i) {
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, 4);
        mAudio->mAudioPacket.push(packet);
    }
    EXPECT_EQ(playListSize(), StitchVideo::AudioPacket::kMaxPackets);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("audioRun audio not found codec: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("AudioUtil::run end"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(mFile));
}

}  // namespace
