// The camera-information box and the movie-header first-frame time, read back from clips that the
// independent fixture writer patched.
#include <gtest/gtest.h>

#include "stitch/CameraInfo.h"
#include "tests/stitch/Mp4TestFixtures.h"

using namespace mp4test;

// The expected sizes follow from the layout: each text box is 12 bytes plus the text and a closing
// NUL, so "Z" gives 14 and "AB" gives 15, while the firmware box is fixed at 18. Together that is
// the 47 counted below, and the empty artist adds no box at all.
TEST(CameraInfo, BoxLayout) {
    Mp4::Box b;
    buildCameraInfoBox(b, "AB", "Z", "fw1234", "");
    EXPECT_EQ(b.mName, Mp4::fourCC("udta"));
    EXPECT_EQ(b.size(), 8u + 47u);
    const std::vector<uint8_t> expected = {
        0, 0, 0, 14, 0xA9, 'm', 'a', 'k', 0,   2,   0,   0,   'Z', 0,                 // make
        0, 0, 0, 15, 0xA9, 'm', 'o', 'd', 0,   3,   0,   0,   'A', 'B', 0,            // model
        0, 0, 0, 18, 'F',  'I', 'R', 'M', 'f', 'w', '1', '2', '3', '4', 0, 0, 0, 0};  // firmware
    EXPECT_EQ(b.mContents, expected);

    // The same box is filled a second time, so the size check after this also proves that the
    // builder replaces old contents instead of appending to them.
    buildCameraInfoBox(b, "M", "K", "123456789012", "Art");
    // make 14, model 14, artist 16, FIRM 18 holding only the first 9 characters.
    ASSERT_EQ(b.mContents.size(), 14u + 14u + 16u + 18u);
    // The artist box starts after make and model, at 14 + 14 = 28, and its type follows the 4-byte
    // size. The literal is split because "\xA9A" would be read as one longer hex escape.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.mContents[28 + 4]), 4),
              "\xA9"
              "ART");
    // Firmware starts at 28 + 16 = 44 and its payload 8 bytes later. The explicit length 10 keeps
    // the closing NUL in the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.mContents[44 + 8]), 10),
              std::string("123456789\0", 10));
}

TEST(CameraInfo, ReadsWhatTheFixtureWriterEmbedded) {
    const auto stereo = makeClip({"ci_h264_stereo", "libx264", 2});
    const auto front = makeClip({"ci_h265_front", "libx265", 0, true});
    struct Case {
        fs::path file;
        std::string make, model, artist, firmware;
        int64_t firstFrame;
    } cases[] = {
        {patchClip(stereo, "ci_v0.mp4",
                   "--first-frame-us 1718872625123456 --udta 'Zorith|ONE X|Ann|V1.0.26'"),
         "Zorith", "ONE X", "Ann", "V1.0.26", 1718872625123456},
        {patchClip(front, "ci_v1.MP4", "--mvhd-v1 --first-frame-us 987654321 --udta 'Z|Q2||123456789'"), "Z",
         "Q2", "unset", "123456789", 987654321},
        {stereo, "unset", "unset", "unset", "unset", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // The presets show which outputs the reader touches: an absent text must leave "unset" in
        // place, while the time must change from -1 to 0 even in a clip without one.
        std::string model = "unset", firmware = "unset", make = "unset", artist = "unset";
        int64_t t = -1;
        EXPECT_EQ(getModelFromMp4(c.file.c_str(), &model, &firmware, &make, &artist, &t), 0);
        EXPECT_EQ(make, c.make);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(artist, c.artist);
        EXPECT_EQ(firmware, c.firmware);
        EXPECT_EQ(t, c.firstFrame);

        int64_t info = -1;
        int width = 0;
        EXPECT_EQ(getMp4Info(c.file.c_str(), &info, &width), 0);
        EXPECT_EQ(info, c.firstFrame);
        EXPECT_EQ(width, 64);

        int64_t first = -1, duration = -1;
        EXPECT_TRUE(readMp4Timing(c.file.c_str(), &first, &duration));
        EXPECT_EQ(first, c.firstFrame);
        // The duration is in microseconds, and the 50 ms tolerance covers an audio track that ends
        // slightly off the video.
        EXPECT_NEAR(double(duration), 1e6, 50e3);  // 10 frames at 10 fps (audio up to 1 s)
    }
}

TEST(CameraInfo, Failures) {
    const fs::path dir = orvex::test::tempDir();
    writeText(dir / "notes.mp4", "just text, not a movie");
    writeText(dir / "clip.mov", "x");
    std::string s;
    int64_t t = 0;
    // This file exists, so -1 comes neither from a failed open (-4) nor from unreadable contents
    // (-5).
    EXPECT_EQ(getModelFromMp4((dir / "clip.mov").c_str(), &s, &s, &s, &s, &t), -1);
    EXPECT_EQ(getModelFromMp4((dir / "missing.mp4").c_str(), &s, &s, &s, &s, &t), -4);
    EXPECT_EQ(getModelFromMp4((dir / "notes.mp4").c_str(), &s, &s, &s, &s, &t), -5);
    EXPECT_EQ(getModelFromMp4(nullptr, &s, &s, &s, &s, &t), -1);

    int w = 0;
    EXPECT_EQ(getMp4Info((dir / "missing.mp4").c_str(), &t, &w), -1);
    EXPECT_EQ(getMp4Info((dir / "notes.mp4").c_str(), &t, &w), -2);
    EXPECT_EQ(getMp4InfoC((dir / "notes.mp4").c_str(), &t, &w), -2);
    // A 64-bit size that would lead back to an earlier box ends the walk instead of circling.
    std::vector<uint8_t> circle = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                                   0, 0, 0, 0,  0,   0,   0,   1,   'f', 'r', 'e', 'e'};
    // Makes room for the 64-bit size that the size field 1 announces, bringing the buffer to 32
    // bytes.
    circle.resize(circle.size() + 8);
    // The second box starts at 16, and 16 - 16 = 0 would lead back to "ftyp".
    Mp4::storeU64(&circle[24], 0xFFFFFFFFFFFFFFF0ull);  // -16 as a signed offset
    writeBytes(dir / "circle.mp4", circle);
    EXPECT_EQ(getMp4Info((dir / "circle.mp4").c_str(), &t, &w), -2);
    // Audio-only: a movie header but no track with a width.
    const fs::path audio = dir / "ci_audio.mp4";
    mustRun("ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=48000 -t 0.2 -c:a aac " + quote(audio));
    EXPECT_EQ(getMp4Info(audio.c_str(), &t, &w), -1);
    EXPECT_FALSE(readMp4Timing((dir / "notes.mp4").c_str(), &t, &t));
}
