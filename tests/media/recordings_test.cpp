// The synthetic recording folders against outside judges: ffprobe for the streams, exiftool and
// the project's metadata reader for the preview's keys, the ffmpeg decoder for every frame's
// index mark, and the motion log's frame times and the tone's pitch against the folder's truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "stitch/CameraInfo.h"
#include "stitch/MediaMetadata.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/TestSupport.h"

using orvex::test::RecordingFolder;

namespace {

// Returns the array of streams, or a null value when ffprobe fails or its output cannot be parsed,
// which callers catch with is_array(). Counting frames makes ffprobe decode the whole file, so
// nb_read_frames is what was really read and not what the container claims.
nlohmann::json probeStreams(const std::string& path) {
    const auto r = orvex::test::run("ffprobe -v error -count_frames -show_streams -of json '" + path + "'");
    if (r.exitCode != 0) return {};
    try {
        return nlohmann::json::parse(r.output).at("streams");
    } catch (const std::exception&) {
        return {};
    }
}

class Recording : public ::testing::TestWithParam<std::string> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests use r without
    // checking it again.
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording(GetParam(), r)) << "no folder " << GetParam();
    }
    RecordingFolder r;
};

TEST_P(Recording, StreamsAsFfprobeSeesThem) {
    struct Expect {
        std::string path;
        int width, height;
        bool audio;
    };
    // Sound is expected in the file of lens 0 alone; the other two must have no audio stream even
    // in a folder with sound.
    const Expect files[] = {{r.lensPath(0), r.size, r.size, r.audio != "none"},
                            {r.lensPath(1), r.size, r.size, false},
                            {r.previewPath(), r.previewWidth, r.previewHeight, false}};
    for (const auto& e : files) {
        SCOPED_TRACE(e.path);
        const auto streams = probeStreams(e.path);
        ASSERT_TRUE(streams.is_array());
        int videos = 0, audios = 0;
        for (const auto& s : streams) {
            if (s.at("codec_type") == "video") {
                ++videos;
                EXPECT_EQ(s.at("codec_name"), r.codec == "hevc" ? "hevc" : "h264");
                // Tagged as what they hold: limited-range BT.601.
                EXPECT_EQ(s.at("pix_fmt"), r.codec == "hevc" ? "yuv420p10le" : "yuv420p");
                EXPECT_EQ(s.at("color_range"), "tv");
                EXPECT_EQ(s.at("color_space"), "smpte170m");
                EXPECT_EQ(s.at("width"), e.width);
                EXPECT_EQ(s.at("height"), e.height);
                EXPECT_EQ(s.at("avg_frame_rate"), "30/1");
                // ffprobe writes this count as a JSON string, hence the conversion of the expected
                // number.
                EXPECT_EQ(s.at("nb_read_frames"), std::to_string(r.frames));
            } else if (s.at("codec_type") == "audio") {
                ++audios;
                // Two audio kinds are special: "pcm" is 16-bit stereo at 48000 Hz and "aac44m" is
                // mono AAC at 44100 Hz. Other kinds with sound are checked as stereo AAC at 48000
                // Hz.
                const bool pcm = r.audio == "pcm", mono = r.audio == "aac44m";
                EXPECT_EQ(s.at("codec_name"), pcm ? "pcm_s16le" : "aac");
                EXPECT_EQ(s.at("sample_rate"), mono ? "44100" : "48000");
                EXPECT_EQ(s.at("channels"), mono ? 1 : 2);
            }
        }
        EXPECT_EQ(videos, 1);
        EXPECT_EQ(audios, e.audio ? 1 : 0);
    }
    EXPECT_EQ(r.size, 256);
    EXPECT_GE(r.previewWidth, 300);
    // The preview holds two square pictures side by side, which the index test relies on when it
    // splits each row in the middle.
    EXPECT_EQ(r.previewWidth, 2 * r.previewHeight);
}

TEST_P(Recording, EveryFrameCarriesItsIndex) {
    for (int lens = 0; lens < 2; ++lens) {
        SCOPED_TRACE(lens);
        const auto frames = orvex::test::decodeLumaFrames(r.lensPath(lens), r.size, r.size);
        // The count has to match before the loop, which indexes frames up to r.frames.
        ASSERT_EQ(int(frames.size()), r.frames);
        // Lens 1 may start at a later index: with an offset of 2, its frame 0 would have to read
        // 2.
        const int offset = lens == 1 ? r.lens1FrameOffset : 0;
        for (int n = 0; n < r.frames; ++n)
            ASSERT_EQ(orvex::test::readFrameBarcode(frames[size_t(n)].data(), r.size, r.size, r.size),
                      n + offset)
                << "frame " << n;
    }
    const auto preview = orvex::test::decodeLumaFrames(r.previewPath(), r.previewWidth, r.previewHeight);
    ASSERT_EQ(int(preview.size()), r.frames);
    const int half = r.previewWidth / 2;
    for (int n = 0; n < r.frames; ++n) {
        // Each half is read as a picture of its own inside the shared plane. The row length stays
        // the full preview width, while the picture width is half, and the right one starts half a
        // row in. For a 512-pixel preview that is byte 256. Both halves must show n, without the
        // lens 1 offset.
        const uint8_t* plane = preview[size_t(n)].data();
        ASSERT_EQ(orvex::test::readFrameBarcode(plane, r.previewWidth, half, r.previewHeight), n)
            << "frame " << n;
        ASSERT_EQ(orvex::test::readFrameBarcode(plane + half, r.previewWidth, half, r.previewHeight), n)
            << "frame " << n;
    }
}

TEST_P(Recording, PreviewKeysForTheReaderAndExiftool) {
    const std::string preview = r.previewPath();
    const char* param = getZuStitchParamC(preview.c_str());
    // Checked first because building a std::string from a null pointer is undefined.
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(std::string(param), r.param);
    std::vector<int64_t> first;
    getZuFirstFrameUsC(preview.c_str(), &first);
    // Both entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], r.firstFrameUs[0]);
    EXPECT_EQ(first[1], r.firstFrameUs[1]);
    EXPECT_EQ(first[1] - first[0], r.lens1DelayUs);
    EXPECT_FLOAT_EQ(getZuMemomotionTimeMultiC(preview.c_str()), std::stof(r.memomotion));
    std::string model, firmware, make, artist;
    int64_t time = 0;
    ASSERT_EQ(getModelFromMp4(preview.c_str(), &model, &firmware, &make, &artist, &time), 0);
    EXPECT_EQ(make, r.make);
    EXPECT_EQ(model, r.model);

    // The -G1 option puts the group in front of each key, which gives the "XMP-GSpherical:" and
    // "UserData:" names looked up below, and -a keeps duplicate tags.
    const auto out = orvex::test::run("exiftool -j -a -G1 '" + preview + "'");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    const auto tags = nlohmann::json::parse(out.output).at(0);
    EXPECT_EQ(tags.value("XMP-GSpherical:ZuStitchParam", ""), r.param);
    // Comparing the dumped text also checks the type: a missing key dumps as null and a string
    // would keep its quotes, so only a plain JSON number matches.
    EXPECT_EQ(tags.value("XMP-GSpherical:ZuFirstFrameUs0", nlohmann::json()).dump(),
              std::to_string(r.firstFrameUs[0]));
    EXPECT_EQ(tags.value("XMP-GSpherical:ZuFirstFrameUs1", nlohmann::json()).dump(),
              std::to_string(r.firstFrameUs[1]));
    EXPECT_EQ(tags.value("UserData:Make", ""), r.make);
    EXPECT_EQ(tags.value("UserData:Model", ""), r.model);
}

TEST_P(Recording, LensFilesCarryTheirFirstFrameTimes) {
    for (int lens = 0; lens < 2; ++lens) {
        int64_t time = 0;
        int width = 0;
        EXPECT_EQ(getMp4InfoC(r.lensPath(lens).c_str(), &time, &width), 0) << lens;
        EXPECT_EQ(time, r.firstFrameUs[lens]) << lens;
        EXPECT_EQ(width, r.size) << lens;
    }
    // The folder keeps the first frame times in microseconds and the media start in nanoseconds:
    // 5000000 in the one corresponds to 5000000000 in the other.
    EXPECT_EQ(r.firstFrameUs[0] * 1000, r.mediaStartNs);
    EXPECT_EQ(r.firstFrameUs[1] - r.firstFrameUs[0], r.lens1DelayUs);
}

// Reads the log as a 64-byte header that begins with "STAB", followed by records of 32 bytes with
// a 32-bit type at byte 0 and a 64-bit time in nanoseconds at byte 8.
TEST_P(Recording, MotionLogFrameTimesMatchTheVideo) {
    std::ifstream f(r.dir / "stabilization", std::ios::binary);
    ASSERT_TRUE(f);
    char header[64];
    ASSERT_TRUE(f.read(header, 64));
    EXPECT_EQ(std::memcmp(header, "STAB", 4), 0);
    std::vector<int64_t> frameTimes;
    char record[32];
    // A trailing piece shorter than 32 bytes fails the read and ends the loop, so it is never
    // taken for a record.
    while (f.read(record, 32)) {
        int32_t type;
        int64_t t;
        // The fields are copied out because the char buffer need not be aligned for wider
        // integers.
        std::memcpy(&type, record, 4);
        std::memcpy(&t, record + 8, 8);
        // Records of other types share the log and are skipped; the number of type 100 must equal
        // the number of video frames.
        if (type == 100) frameTimes.push_back(t);
    }
    ASSERT_EQ(int(frameTimes.size()), r.frames);
    // At 30 frames a second, frame 1 is expected 33333333 + 18000000 = 51333333 ns after the media
    // start.
    for (int n = 0; n < r.frames; ++n) {
        // The camera stamps a frame 18 ms after the moment its picture shows.
        const int64_t expected = r.mediaStartNs + std::llround(n * 1e9 / r.fps) + 18000000;
        ASSERT_NEAR(double(frameTimes[size_t(n)]), double(expected), 1.0) << n;
    }
    EXPECT_TRUE(std::filesystem::exists(r.dir / "param.txt"));
}

TEST_P(Recording, ToneTellsTheSourceSecond) {
    if (r.audio == "none") {
        // A variant without sound has no audio stream at all.
        const auto probe =
            orvex::test::run("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 '" +
                             r.lensPath(0) + "'");
        // The exit code comes first, since a failed probe could print nothing as well and look
        // like a file without sound.
        ASSERT_EQ(probe.exitCode, 0) << probe.output;
        EXPECT_EQ(probe.output, "");
        return;
    }
    const int rate = r.audio == "aac44m" ? 44100 : 48000;
    // Mixing down to one channel gives one float per sampling moment, so an index into samples
    // divided by the rate is a time in seconds.
    const std::string command = "ffmpeg -nostdin -v error -i '" + r.lensPath(0) +
                                "' -map 0:a -ac 1 -f f32le -acodec pcm_f32le pipe:1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<float> samples;
    float buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0)
        samples.insert(samples.end(), buffer, buffer + n);
    // A decoder that fails midway just ends the stream, so its exit status is what tells a full
    // read from a broken one.
    ASSERT_EQ(pclose(pipe), 0);
    // Only whole seconds are tested: 75 frames at 30 a second give 2, and the last half second is
    // left out.
    const int seconds = r.frames / r.fps;
    // Up to a tenth of a second may be missing at the end. Two seconds at 48000 Hz need at least
    // 96000 - 4800 = 91200 samples.
    ASSERT_GE(int(samples.size()), seconds * rate - rate / 10);
    for (int s = 0; s < seconds; ++s) {
        // Rising zero crossings over the middle half of the second, away from the steps.
        const size_t from = size_t(s * rate + rate / 4), to = size_t(s * rate + 3 * rate / 4);
        int crossings = 0;
        // Starts one sample in because each step looks back at the previous one, and also stops at
        // the end of the data, since the sound may be slightly short.
        for (size_t i = from + 1; i < to && i < samples.size(); ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
        // The window lasts half a second, so twice the crossings is the pitch in hertz: 220
        // crossings mean 440 Hz. One crossing more or less moves the result by 2 Hz, so the
        // tolerance allows for two.
        EXPECT_NEAR(crossings * 2.0, r.toneBaseHz + r.toneStepHz * s, 4.0) << "second " << s;
    }
}

// A still recording (the fast one benchmarks use) against a turning one made the same way: its
// log has no turn and every yaw is 0, and its frames differ from the first one only in the
// frame-index mark, while the turning recording's last frame has moved away from its first. One
// second of frames: the default trajectory's first turn begins half a second in.
TEST(StillRecording, OnlyTheMarksChange) {
    const std::string tool = orvex::test::binaryPath("tools/orvex_synthcam").string();
    constexpr int kSize = 128, kFrames = 30;
    struct Variant {
        const char* option;
        bool still;
    };
    // Both runs use the same command apart from the option and the folder, so a difference between
    // them comes from the option. The turning run shows that the thresholds below can tell
    // movement at all.
    for (const Variant v : {Variant{"--still", true}, Variant{"", false}}) {
        SCOPED_TRACE(v.still ? "still" : "turning");
        const auto dir = orvex::test::tempDir() / (v.still ? "still" : "turning");
        const auto made = orvex::test::run(
            tool + " recording " + v.option + " --size " + std::to_string(kSize) + " --frames " +
            std::to_string(kFrames) + " --audio none --preview-width 256 --out-dir '" + dir.string() + "'");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        nlohmann::json record, truth;
        std::ifstream(dir / "recording.json") >> record;
        std::ifstream(dir / "truth.json") >> truth;
        EXPECT_EQ(truth.at("segments").empty(), v.still);
        // The absolute value makes a turn to either side count.
        double largestYaw = 0;
        for (const auto& yaw : record.at("yaw_deg"))
            largestYaw = std::max(largestYaw, std::fabs(yaw.get<double>()));
        if (v.still)
            EXPECT_EQ(largestYaw, 0.0);
        else
            EXPECT_GT(largestYaw, 5.0);

        // The mark is 4 cells wide and 5 high. Its pixels change with the frame index even when
        // the scene stands still, so they must stay out of the comparison; with cells of 8 pixels
        // that would leave out 32 by 40.
        const auto grid = orvex::test::frameBarcodeGrid(kSize, kSize);
        for (int lens = 0; lens < 2; ++lens) {
            SCOPED_TRACE(lens);
            const auto frames =
                orvex::test::decodeLumaFrames((dir / (std::to_string(lens) + ".mp4")).string(), kSize, kSize);
            ASSERT_EQ(int(frames.size()), kFrames);
            // The largest mean luma difference from frame 0 outside the mark.
            double worst = 0;
            for (int n = 0; n < kFrames; ++n) {
                // Reading the index proves that the frames are distinct and in order, so a still
                // result cannot come from one frame decoded again and again.
                ASSERT_EQ(orvex::test::readFrameBarcode(frames[size_t(n)].data(), kSize, kSize, kSize), n);
                double sum = 0;
                int count = 0;
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x) {
                        if (x >= grid.left && x < grid.left + 4 * grid.cell && y >= grid.top &&
                            y < grid.top + 5 * grid.cell)
                            continue;
                        const size_t i = size_t(y) * kSize + x;
                        sum += std::abs(int(frames[size_t(n)][i]) - int(frames[0][i]));
                        ++count;
                    }
                // Keeps the highest mean of any single frame instead of averaging over all of
                // them, so one frame that moved is not hidden by 29 that did not.
                worst = std::max(worst, sum / count);
            }
            // The encoder's noise on a picture that does not change stays well below one level.
            if (v.still)
                EXPECT_LT(worst, 1.0);
            else
                EXPECT_GT(worst, 3.0);
        }
    }
}

// Runs each Recording test once per folder, with the folder's name as the suffix of the test name.
// GoogleTest wants such suffixes unique and made of letters, digits and underscores, which limits
// how a folder may be named.
INSTANTIATE_TEST_SUITE_P(Folders, Recording, ::testing::ValuesIn(orvex::test::recordingNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
