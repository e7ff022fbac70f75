// The AAC encoder judged by FFmpeg's own AAC decoder: silence in, silence of the expected length
// out; the input sizes it takes; a flush that re-opens.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <vector>

#include "media/AudioEncoder.h"

namespace {

// Decodes raw AAC frames (one vector may hold several) with FFmpeg's decoder: total samples per
// channel, and the largest absolute sample value.
struct Decoded {
    int64_t samples = 0;
    float peak = 0;
    int channels = 0;
};
Decoded decodeAac(const std::vector<std::vector<uint8_t>>& frames, int rate, int channels) {
    Decoded d;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    // AudioSpecificConfig: AAC-LC, rate index, channels.
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000};
    int index = 0;
    while (kRates[index] != rate) ++index;
    c->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    c->extradata[0] = uint8_t(0x10 | (index >> 1));
    c->extradata[1] = uint8_t(((index & 1) << 7) | (channels << 3));
    c->extradata_size = 2;
    EXPECT_EQ(avcodec_open2(c, codec, nullptr), 0);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    for (const auto& bytes : frames) {
        av_new_packet(p, int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), p->data);
        EXPECT_EQ(avcodec_send_packet(c, p), 0);
        av_packet_unref(p);
        while (avcodec_receive_frame(c, f) == 0) {
            d.samples += f->nb_samples;
            d.channels = f->ch_layout.nb_channels;
            for (int ch = 0; ch < d.channels; ++ch) {
                const float* s = reinterpret_cast<const float*>(f->extended_data[ch]);
                for (int i = 0; i < f->nb_samples; ++i) d.peak = std::max(d.peak, std::fabs(s[i]));
            }
            av_frame_unref(f);
        }
    }
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return d;
}

TEST(AudioEncoder, ZerosInGiveZerosOfTheExpectedLength) {
    struct Case {
        int rate, channels, frames;
    };
    for (const Case c : {Case{48000, 2, 10}, Case{44100, 1, 7}}) {
        AudioEncoder enc(c.rate, c.channels, 96000);
        ASSERT_TRUE(enc.Open());
        ASSERT_EQ(enc.frameSize(), 1024);
        const std::vector<uint8_t> zeros(size_t(1024) * 2 * c.channels, 0);
        std::vector<std::vector<uint8_t>> packets;
        std::vector<uint8_t> out;
        int32_t size = -1;
        for (int i = 0; i < c.frames; ++i) {
            ASSERT_TRUE(enc.Encode(zeros.data(), int32_t(zeros.size()), out, size));
            // The encoder's delay: the first call gives nothing yet.
            if (i == 0) EXPECT_EQ(size, 0);
            EXPECT_EQ(size_t(size), out.size());
            if (size > 0) packets.push_back(out);
        }
        ASSERT_TRUE(enc.Flush(out, size));
        ASSERT_GT(size, 0);
        packets.push_back(out);
        const Decoded d = decodeAac(packets, c.rate, c.channels);
        // One frame of priming delay, then every frame given.
        EXPECT_EQ(d.samples, int64_t(c.frames + 1) * 1024) << c.rate;
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.peak, 0.0f);
    }
}

TEST(AudioEncoder, TakesWholeSamplesOfTheInput) {
    struct Case {
        int bytes;
        bool ok;
    };
    // 4,096 bytes are 1,024 stereo samples; 4,095 give 1,023; 3 give none.
    const Case cases[] = {{4096, true}, {4095, true}, {4, true}, {3, false}, {0, false}, {-4, false}};
    AudioEncoder enc;
    ASSERT_TRUE(enc.Open());
    const std::vector<uint8_t> zeros(4096, 0);
    for (const Case& c : cases) {
        std::vector<uint8_t> out{1, 2, 3};
        int32_t size = 77;
        EXPECT_EQ(enc.Encode(zeros.data(), c.bytes, out, size), c.ok) << c.bytes;
        if (!c.ok) {
            EXPECT_EQ(size, 77) << "nothing is reported for a refused call";
        }
    }
}

TEST(AudioEncoder, AnEmptyFlushReturnsFalseAndReopens) {
    AudioEncoder enc;
    std::vector<uint8_t> out;
    int32_t size = 0;
    EXPECT_FALSE(enc.Flush(out, size)) << "not open";
    ASSERT_TRUE(enc.Open());
    EXPECT_FALSE(enc.Flush(out, size));
    EXPECT_EQ(size, 0);
    // Ready again: the delay starts afresh and frames come out.
    const std::vector<uint8_t> zeros(4096, 0);
    ASSERT_TRUE(enc.Encode(zeros.data(), 4096, out, size));
    EXPECT_EQ(size, 0);
    ASSERT_TRUE(enc.Encode(zeros.data(), 4096, out, size));
    EXPECT_GT(size, 0);
    EXPECT_TRUE(enc.Flush(out, size));
    EXPECT_GT(size, 0);
}

TEST(AudioEncoder, RefusesEncodingBeforeOpen) {
    AudioEncoder enc;
    const std::vector<uint8_t> zeros(4096, 0);
    std::vector<uint8_t> out;
    int32_t size = 0;
    EXPECT_FALSE(enc.Encode(zeros.data(), 4096, out, size));
}

}  // namespace
