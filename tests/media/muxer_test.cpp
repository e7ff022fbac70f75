// The MP4 muxer judged by ffprobe and ffmpeg, and by the project's own box reader for the audio
// configuration it declares.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "media/AudioEncoder.h"
#include "media/CZuFFWriter.h"
#include "stitch/Mpeg4Container.h"
#include "tests/media/MediaTestUtil.h"

using namespace media_test;
using StitchVideo::CZuFFWriter;
namespace fs = std::filesystem;

namespace {

// Both sizes are multiples of 16, so the picture fills whole H.264 macroblocks and needs no
// cropping.
constexpr int kW = 160, kH = 96;

// A fixed clock for the writer. tm counts years from 1900 and months from 0, so month 2 is March,
// and timegm reads the fields as UTC whatever the machine's zone. The muxer test expects this same
// moment as creation_time.
time_t march5th() {
    struct tm t {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    return timegm(&t);
}

// A writer set up as the recorder sets it up, opened on `path`.
std::unique_ptr<CZuFFWriter> openWriter(const fs::path& path, bool hevc, bool audio) {
    auto w = std::make_unique<CZuFFWriter>();
    // The clock is replaced before the file is opened, so the creation time in the file can be
    // predicted.
    w->mNow = march5th;
    StitchVideo::ZuOutputInfo out;
    out.path = path.string();
    w->setOutputInfo(out);
    w->mVideoCodec = hevc ? 1 : 0;
    StitchVideo::ZuVideoInfo v;
    std::snprintf(v.mime, sizeof(v.mime), "%s", StitchVideo::zuMimeText(hevc ? 1 : 0));
    v.width = kW;
    v.height = kH;
    v.fps = 30;
    v.bitrate = 1000000;
    w->setVideoInfo(v);
    // The audio track is declared before WriteBlockInit, which opens the file with the tracks
    // known by then. A writer opened without it refuses audio packets, as
    // AStrayAudioPacketLeavesAVideoOnlyFileWhole shows.
    if (audio) EXPECT_EQ(w->AddAudioTrackInfo(), 0);
    w->mInitialised = true;
    w->mFormatName = "mp4";
    // A failed open becomes a null pointer, so callers must test the result before writing.
    if (w->WriteBlockInit() != 0) return nullptr;
    return w;
}

// Video ticks of the MP4 stream for a time in microseconds.
int64_t videoTicks(CZuFFWriter& w, int64_t us) {
    AVRational base{};
    EXPECT_TRUE(w.getTimeBase(AVMEDIA_TYPE_VIDEO, base));
    // The time base is asked of the opened writer and not assumed. With a base of 1/15360, for
    // example, 33333 us is 511.99 ticks, which av_rescale_q rounds to 512.
    return av_rescale_q(us, AVRational{1, 1000000}, base);
}

// AAC frames of silence from the project's encoder.
std::vector<std::vector<uint8_t>> aacFrames(int count) {
    AudioEncoder enc;
    EXPECT_TRUE(enc.Open());
    std::vector<std::vector<uint8_t>> frames;
    // 4096 bytes hold 1024 samples of two 16-bit channels, the length of one AAC-LC frame.
    const std::vector<uint8_t> zeros(4096, 0);
    std::vector<uint8_t> out;
    int32_t size = 0;
    // A call may give no frame while the encoder fills its delay, so up to eight calls more than
    // count are made. The bound also ends the loop if the encoder never delivers.
    for (int i = 0; frames.size() < size_t(count) && i < count + 8; ++i) {
        enc.Encode(zeros.data(), int32_t(zeros.size()), out, size);
        if (size > 0) frames.push_back(out);
    }
    return frames;
}

// The DecoderSpecificInfo of the first "esds" box in the tree.
const Mp4::Box* findBox(const std::list<std::unique_ptr<Mp4::Box>>& boxes, uint32_t type) {
    // Searches depth first, testing a box before its children, so the first match in file order
    // wins. The pointer leads into the tree, which has to outlive it.
    for (const auto& b : boxes) {
        if (b->mName == type) return b.get();
        if (const Mp4::Box* found = findBox(b->mChildren, type)) return found;
    }
    return nullptr;
}
// Any failure on the way gives an empty vector, so a broken file shows as a failed comparison in
// the caller. The bytes are copied out because the tree ends with this function.
std::vector<uint8_t> audioSpecificConfig(const fs::path& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return {};
    Mp4::Mpeg4Container tree;
    const int loaded = tree.load(f);
    std::fclose(f);
    if (loaded != 0) return {};
    const Mp4::Box* esds = findBox(tree.mBoxes, Mp4::fourCC("esds"));
    if (!esds) return {};
    const auto& c = esds->mContents;
    // Descriptors: tag, length (7 bits a byte, high bit = more), body. Tag 5 holds the config.
    for (size_t i = 4; i + 2 < c.size(); ++i) {
        // The outer descriptors are not parsed: any byte 5 is tried as the tag, and the length
        // check below rejects unlikely hits. The scan starts at 4 to pass the box's version and
        // flags.
        if (c[i] != 0x05) continue;
        size_t at = i + 1, length = 0;
        while (at < c.size()) {
            // Seven bits are taken from each byte, high part first. In 05 80 80 80 02 11 90 the
            // three 80 bytes add zero and carry on, 02 gives length 2 and ends it, and the config
            // is 11 90.
            length = (length << 7) | (c[at] & 0x7F);
            if (!(c[at++] & 0x80)) break;
        }
        if (length > 0 && length <= 8 && at + length <= c.size())
            return {c.begin() + at, c.begin() + at + length};
    }
    return {};
}

struct CodecCase {
    const char* encoder;
    bool hevc;
    const char* codecName;
    const char* tag;
};

class MuxerCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MuxerCodecTest, WritesAPlayableFileWithTagTimeAndAudioTrack) {
    const CodecCase c = GetParam();
    const auto packets = encodeVideo(c.encoder, kW, kH, 30);
    ASSERT_EQ(packets.size(), 30u);
    const fs::path file = orvex::test::tempDir() / (std::string("mux_") + c.codecName + ".mp4");
    auto w = openWriter(file, c.hevc, true);
    ASSERT_TRUE(w);
    // 47 frames of 1024 samples at 48000 Hz last 1.003 s, just enough to cover the 30 video
    // frames.
    const auto audio = aacFrames(47);
    size_t a = 0;
    for (const Packet& p : packets) {
        ASSERT_EQ(w->Write(1, 0, p.bytes.data(), int(p.bytes.size()), videoTicks(*w, p.pts), p.key), 0);
        // About 1.5625 AAC frames per video frame.
        while (a < audio.size() && int64_t(a) * 21333 <= p.pts + 33333) {
            ASSERT_EQ(w->Write(2, 100, audio[a].data(), int(audio[a].size()), int64_t(a) * 1024, 0), 0);
            ++a;
        }
    }
    EXPECT_EQ(w->Close(), 0);
    // The writer is closed and destroyed before the external tools read the file, so they see it
    // finished.
    w.reset();

    const std::string video = probeStream(file, "v:0");
    EXPECT_EQ(probeValue(video, "codec_name"), c.codecName);
    EXPECT_EQ(probeValue(video, "codec_tag_string"), c.tag);
    EXPECT_EQ(probeValue(video, "nb_frames"), "30");
    const std::string format = probeFormat(file);
    EXPECT_EQ(probeValue(format, "TAG:creation_time"), "2024-03-05T07:08:09.000000Z");
    const std::string sound = probeStream(file, "a:0");
    EXPECT_EQ(probeValue(sound, "codec_name"), "aac");
    EXPECT_EQ(probeValue(sound, "profile"), "LC");
    EXPECT_EQ(probeValue(sound, "sample_rate"), "48000");
    EXPECT_EQ(probeValue(sound, "channels"), "2");
    // 0x11 0x90 is 00010 0011 0010 000 in bits: object type 2, rate index 3 for 48000 Hz, and two
    // channels.
    EXPECT_EQ(audioSpecificConfig(file), (std::vector<uint8_t>{0x11, 0x90}));
    expectDecodesClean(file);
}

INSTANTIATE_TEST_SUITE_P(Codecs, MuxerCodecTest,
                         ::testing::Values(CodecCase{"libx264", false, "h264", "avc1"},
                                           CodecCase{"libx265", true, "hevc", "hvc1"}),
                         [](const auto& info) { return std::string(info.param.codecName); });

TEST(Muxer, AudioSpecificConfigFollowsRateAndChannels) {
    struct Case {
        int rate, channels;
        std::vector<uint8_t> config;
    };
    // object type 2, rate index (4 bits), channel configuration (4 bits).
    const Case cases[] = {{48000, 2, {0x11, 0x90}},
                          {44100, 1, {0x12, 0x08}},
                          {44100, 2, {0x12, 0x10}},
                          {32000, 2, {0x12, 0x90}}};
    for (const Case& c : cases) {
        // Both 44100 Hz cases use the same file name. The second overwrites the first, which is
        // harmless because each file is examined before the next case starts.
        const fs::path file = orvex::test::tempDir() / ("asc_" + std::to_string(c.rate) + ".mp4");
        CZuFFWriter w;
        StitchVideo::ZuOutputInfo out;
        out.path = file.string();
        w.setOutputInfo(out);
        StitchVideo::ZuVideoInfo v;
        std::snprintf(v.mime, sizeof(v.mime), "video/avc");
        v.width = kW;
        v.height = kH;
        v.fps = 30;
        w.setVideoInfo(v);
        ASSERT_EQ(w.AddAudioTrackInfo(c.rate, c.channels, nullptr, 0), 0);
        w.mInitialised = true;
        ASSERT_EQ(w.WriteBlockInit(), 0);
        const auto packets = encodeVideo("libx264", kW, kH, 2);
        for (const Packet& p : packets)
            w.Write(1, 0, p.bytes.data(), int(p.bytes.size()), p.pts / 100, p.key);
        // A track without samples is left out of the file.
        const auto audio = aacFrames(1);
        // The frame always comes from the project's one encoder setup, whatever rate the track
        // declares. That is enough here, because the test reads the declared configuration and
        // does not decode the sound.
        ASSERT_EQ(w.Write(2, 100, audio[0].data(), int(audio[0].size()), 0, 0), 0);
        w.Close();
        EXPECT_EQ(audioSpecificConfig(file), c.config) << c.rate << " Hz " << c.channels;
        EXPECT_EQ(probeValue(probeStream(file, "a:0"), "sample_rate"), std::to_string(c.rate));
    }
    CZuFFWriter w;
    // A rate outside the accepted ones is refused, and the refusal must leave no half-made audio
    // stream behind.
    EXPECT_EQ(w.AddAudioTrackInfo(12345, 2, nullptr, 0), -1);
    EXPECT_FALSE(w.hasAudioStream());
}

TEST(Muxer, SkipsARepeatedTimePerPacketType) {
    const auto packets = encodeVideo("libx264", kW, kH, 4);
    const fs::path file = orvex::test::tempDir() / "repeat.mp4";
    auto w = openWriter(file, false, true);
    ASSERT_TRUE(w);
    const auto audio = aacFrames(3);
    const auto& p0 = packets[0];
    ASSERT_EQ(w->Write(1, 0, p0.bytes.data(), int(p0.bytes.size()), 0, 1), 0);
    // The same tick again is skipped with 0; the audio stream's own check lets tick 0 through.
    EXPECT_EQ(w->Write(1, 0, packets[1].bytes.data(), int(packets[1].bytes.size()), 0, 0), 0);
    EXPECT_EQ(w->Write(2, 100, audio[0].data(), int(audio[0].size()), 0, 0), 0);
    // A repeated audio tick is skipped with 0 as well, so a return of 0 does not mean that the
    // packet was stored. The packet counts at the end show it: one video packet and two audio
    // packets.
    EXPECT_EQ(w->Write(2, 100, audio[1].data(), int(audio[1].size()), 0, 0), 0);
    EXPECT_EQ(w->Write(2, 100, audio[2].data(), int(audio[2].size()), 1024, 0), 0);
    // Slot 0 remembers the last video time and slot 1 the last audio time, which is why tick 0 in
    // one track does not block tick 0 in the other.
    EXPECT_EQ(w->m_lastPts[0], 0);
    EXPECT_EQ(w->m_lastPts[1], 1024);
    w->Close();
    w.reset();
    EXPECT_EQ(packetTimes(file, "v:0").size(), 1u);
    EXPECT_EQ(packetTimes(file, "a:0").size(), 2u);
}

TEST(Muxer, AThreeMebibytePacketGrowsTheBuffer) {
    const fs::path file = orvex::test::tempDir() / "big.mp4";
    auto w = openWriter(file, false, false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->packetBufferSize(), 2 * 1024 * 1024);
    const auto packets = encodeVideo("libx264", kW, kH, 2);
    // A key frame padded to 3 MiB: the padding is a filler NAL unit, which decoders skip.
    std::vector<uint8_t> big = packets[0].bytes;
    const size_t target = 3 * 1024 * 1024;
    // A start code followed by 0x0C, the header byte of NAL unit type 12, filler data.
    const uint8_t filler[] = {0, 0, 0, 1, 0x0C};
    big.insert(big.end(), filler, filler + sizeof(filler));
    // Filling stops one byte short of the target so that the closing 0x80, the stop bit of the
    // unit, brings the packet to exactly 3145728 bytes.
    big.resize(target - 1, 0xFF);
    big.push_back(0x80);
    ASSERT_EQ(w->Write(1, 0, big.data(), int(big.size()), 0, 1), 0);
    // The buffer grows from 2 MiB to exactly the size of the packet. The next, small packet must
    // leave it there, so it does not shrink back.
    EXPECT_EQ(w->packetBufferSize(), int(target));
    ASSERT_EQ(w->Write(1, 0, packets[1].bytes.data(), int(packets[1].bytes.size()), 512, 0), 0);
    EXPECT_EQ(w->packetBufferSize(), int(target));
    w->Close();
    w.reset();
    // The file has to be larger than the big packet, which shows that its payload was not cut to
    // the old buffer size.
    EXPECT_GT(fs::file_size(file), target);
    EXPECT_EQ(probeValue(probeStream(file, "v:0"), "nb_frames"), "2");
}

TEST(Muxer, AStrayAudioPacketLeavesAVideoOnlyFileWhole) {
    const auto packets = encodeVideo("libx264", kW, kH, 10);
    const fs::path file = orvex::test::tempDir() / "videoonly.mp4";
    auto w = openWriter(file, false, false);
    ASSERT_TRUE(w);
    const auto audio = aacFrames(1);
    for (size_t i = 0; i < packets.size(); ++i) {
        // The stray packet comes in the middle, after three video packets, so the later writes
        // show that the refusal did not disturb the open file.
        if (i == 3) EXPECT_EQ(w->Write(2, 100, audio[0].data(), int(audio[0].size()), 0, 0), -1);
        ASSERT_EQ(w->Write(1, 0, packets[i].bytes.data(), int(packets[i].bytes.size()),
                           videoTicks(*w, packets[i].pts), packets[i].key),
                  0)
            << i;
    }
    w->Close();
    w.reset();
    EXPECT_EQ(probeValue(probeStream(file, "v:0"), "nb_frames"), "10");
    expectDecodesClean(file);
}

TEST(Muxer, RefusesPacketsBeforeOpeningAndAnUnwritablePath) {
    CZuFFWriter w;
    const uint8_t byte = 0;
    // Write must check that the file has been opened: this writer has no output path, no streams
    // and no header yet, and has to answer -1.
    EXPECT_EQ(w.Write(1, 0, &byte, 1, 0, 1), -1);
    // The folder "missing" does not exist and the writer is not expected to create it, so the open
    // fails and openWriter gives null.
    EXPECT_FALSE(openWriter(orvex::test::tempDir() / "missing" / "x.mp4", false, true));
}

}  // namespace
