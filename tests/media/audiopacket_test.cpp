// The audio hub's two bounded lists and its codec-parameter copy.
#include <gtest/gtest.h>

#include "media/AudioPacket.h"

namespace {

AVPacket* packetAt(int64_t time) {
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, 8);
    p->pts = p->dts = time;
    return p;
}

TEST(AudioPacket, PushFeedsBothListsAndDropsTheOldestBeyondTheBound) {
    StitchVideo::AudioPacket hub;
    AVPacket* oldest = packetAt(0);
    AVBufferRef* oldestData = av_buffer_ref(oldest->buf);
    hub.push(oldest);
    EXPECT_EQ(av_buffer_get_ref_count(oldestData), 3);  // ours, the export list's, the play list's
    for (int i = 1; i < 5003; ++i) hub.push(packetAt(i * 1000));
    // Dropped from both lists, so released by both.
    EXPECT_EQ(av_buffer_get_ref_count(oldestData), 1);
    av_buffer_unref(&oldestData);
    ASSERT_EQ(hub.exportList.size(), 5000u);
    ASSERT_EQ(hub.playList.size(), 5000u);
    EXPECT_EQ(hub.exportList.front()->pts, 3000);
    EXPECT_EQ(hub.playList.front()->pts, 3000);
    // Two references to one buffer, not one packet in two lists.
    EXPECT_NE(hub.exportList.back(), hub.playList.back());
    EXPECT_EQ(hub.exportList.back()->data, hub.playList.back()->data);
    hub.clear();
    EXPECT_TRUE(hub.exportList.empty());
    EXPECT_TRUE(hub.playList.empty());
}

// A seek empties the play list; the export list keeps, while an export takes packets, what lies
// before the seek's time (the export has not taken it yet) and drops the rest (read again).
TEST(AudioPacket, ASeekLeavesARunningExportThePacketsBeforeItsTime) {
    struct Case {
        bool exporting;
        int64_t from;
        size_t kept;
    };
    const Case cases[] = {{false, 30000, 0}, {true, 30000, 3}, {true, 0, 0}, {true, INT64_MAX, 6}};
    for (const Case& c : cases) {
        StitchVideo::AudioPacket hub;
        hub.setExportRunning(c.exporting);
        for (int i = 0; i < 6; ++i) hub.push(packetAt(i * 10000));
        hub.clearForSeek(c.from);
        EXPECT_TRUE(hub.playList.empty());
        ASSERT_EQ(hub.exportList.size(), c.kept) << c.exporting << " " << c.from;
        for (const AVPacket* p : hub.exportList) EXPECT_LT(p->pts, c.from);
    }
}

TEST(AudioPacket, KeepsItsOwnCopyOfTheCodecParameters) {
    StitchVideo::AudioPacket hub;
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->sample_rate = 44100;
    av_channel_layout_default(&par->ch_layout, 1);
    par->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    par->extradata[0] = 0x12;
    par->extradata[1] = 0x08;
    par->extradata_size = 2;
    const uint64_t generation = hub.codecGeneration;
    hub.setCodecPar(par);
    avcodec_parameters_free(&par);
    EXPECT_EQ(hub.codecGeneration, generation + 1);
    ASSERT_NE(hub.codecPar, nullptr);
    EXPECT_EQ(hub.codecPar->sample_rate, 44100);
    EXPECT_EQ(hub.codecPar->ch_layout.nb_channels, 1);
    ASSERT_EQ(hub.codecPar->extradata_size, 2);
    EXPECT_EQ(hub.codecPar->extradata, hub.extraData.data());
    EXPECT_EQ(hub.extraData[0], 0x12);
    hub.setCodecPar(nullptr);
    EXPECT_EQ(hub.codecPar, nullptr);
}

}  // namespace
