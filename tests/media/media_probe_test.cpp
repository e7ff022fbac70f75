// StitchInfo::getMp4Info over every kind of source, with ffprobe as the judge of the stream
// fields, and getMediaDateTime with its fallback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "media/MediaInput.h"
#include "media/MediaProbe.h"
#include "media/StitchInfo.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using StitchVideo::StitchInfo;

namespace {

// ffprobe's view of a file's first video stream and its container tags.
struct Probed {
    int width = 0, height = 0;
    // The rates start as 0/1, so a text that sscanf cannot parse leaves a rate of zero with a
    // usable denominator.
    int rateNum = 0, rateDen = 1, tbNum = 0, tbDen = 1;
    int64_t durationTs = 0, bitRate = 0;
    std::string codec, creationTime;
    bool hasAudio = false;
};

// Fills p and returns true only when a video stream was found. A file with audio alone returns
// false with hasAudio already set, so p is to be used only after true.
bool ffprobe(const std::string& path, Probed& p) {
    const auto r = orvex::test::run("ffprobe -v error -show_streams -show_format -of json '" + path + "'");
    if (r.exitCode != 0) return false;
    try {
        const auto j = nlohmann::json::parse(r.output);
        bool video = false;
        for (const auto& s : j.at("streams")) {
            if (s.at("codec_type") == "audio") p.hasAudio = true;
            // Later video streams are skipped, but the loop goes on, because an audio stream may
            // come after the video.
            if (s.at("codec_type") != "video" || video) continue;
            video = true;
            // A missing key or a value of the wrong type throws here, and the handler below turns
            // that into false.
            p.width = s.at("width");
            p.height = s.at("height");
            std::sscanf(s.at("avg_frame_rate").get<std::string>().c_str(), "%d/%d", &p.rateNum, &p.rateDen);
            std::sscanf(s.at("time_base").get<std::string>().c_str(), "%d/%d", &p.tbNum, &p.tbDen);
            p.durationTs = s.at("duration_ts");
            // ffprobe writes bit_rate as text and leaves it out when unknown, hence the default
            // "0" and the conversion; duration_ts is a plain number.
            p.bitRate = std::stoll(s.value("bit_rate", "0"));
            p.codec = s.at("codec_name");
        }
        // Tags are optional at both levels: without a tags object or without creation_time the
        // result is an empty string, which expectAsFfprobe takes as "no tag".
        p.creationTime = j.at("format").value("tags", nlohmann::json::object()).value("creation_time", "");
        return video;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns an empty string on success and the tool's output on failure, so an assertion against ""
// prints the reason.
std::string ffmpeg(const std::string& args) {
    const auto r = orvex::test::run("ffmpeg -nostdin -v error -y " + args);
    return r.exitCode == 0 ? std::string() : r.output;
}

// Copies an MP4 with its video sample entry renamed to a four-character code no decoder knows.
bool renameVideoEntry(const fs::path& in, const fs::path& out) {
    std::string data = orvex::test::readFile(in);
    const size_t stsd = data.find("stsd");
    // The search starts at "stsd" because "avc1" can also appear earlier, among the brands at the
    // head of the file. A failed first search passes npos on and ends in false.
    const size_t entry = stsd == std::string::npos ? stsd : data.find("avc1", stsd);
    if (entry == std::string::npos) return false;
    // The new code is also four bytes long, so the box sizes and sample offsets elsewhere in the
    // file stay valid.
    data.replace(entry, 4, "orvx");
    std::ofstream(out, std::ios::binary) << data;
    return true;
}

class MediaProbe : public ::testing::Test {
protected:
    // Runs once for the suite, and the tests share the files it writes. They must treat them as
    // read-only, since nothing restores them in between.
    static void SetUpTestSuite() {
        // Pins local time to UTC, so the date texts expected by MediaDateTime do not depend on the
        // machine's zone. tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        dir = orvex::test::tempDir() / "probe";
        fs::create_directories(dir);
        // Ten seconds at 30 frames per second in a 1/90000 time base, with a creation time.
        ASSERT_EQ(
            ffmpeg("-f lavfi -i testsrc=size=32x32:rate=30 -t 10 -c:v libx264 -preset ultrafast "
                   "-video_track_timescale 90000 -metadata creation_time=2025-01-02T03:04:05.000000Z '" +
                   (dir / "ten.mp4").string() + "'"),
            "");
        // A codec other than H.264 and H.265, at 25 frames per second so that its rate also
        // differs from the other video's.
        ASSERT_EQ(ffmpeg("-f lavfi -i testsrc=size=48x32:rate=25 -t 1 -c:v mpeg4 '" +
                         (dir / "mpeg4.mp4").string() + "'"),
                  "");
        ASSERT_EQ(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a aac '" +
                         (dir / "audio.mp4").string() + "'"),
                  "");
        const std::string fixture = orvex::test::sourcePath("tools/mp4fixture/mp4fixture.py").string();
        ASSERT_EQ(
            orvex::test::run("python3 '" + fixture + "' jpeg '" + (dir / "exif.jpg").string() +
                             "' --exif pixelx=5760 --exif pixely=2880 --exif original='2024:05:06 07:08:09'")
                .exitCode,
            0);
        // Needs ten.mp4 from above, so it has to come after that step.
        ASSERT_TRUE(renameVideoEntry(dir / "ten.mp4", dir / "nodecoder.mp4"));
        // OpenCV takes rows before columns, so this picture is 40 wide and 20 high, as the Photos
        // table expects.
        cv::Mat picture(20, 40, CV_8UC3, cv::Scalar(10, 200, 30));
        ASSERT_TRUE(cv::imwrite((dir / "plain.jpg").string(), picture));
    }
    static inline fs::path dir;
};

// The probe of a video source against ffprobe's view of the file it opens.
void expectAsFfprobe(StitchInfo& info, const std::string& probedFile, bool keepsAudio) {
    // A fatal assertion in this helper leaves the helper only; the calling test goes on with its
    // own checks.
    Probed p;
    ASSERT_TRUE(ffprobe(probedFile, p)) << probedFile;
    // Taken before the probe, because getMp4Info may overwrite the field. A file without the tag
    // must leave the earlier value in place.
    const std::string creationBefore = info.creationTime;
    ASSERT_EQ(info.getMp4Info(), 0);
    EXPECT_EQ(info.width, p.width);
    EXPECT_EQ(info.height, p.height);
    EXPECT_FLOAT_EQ(info.fps, float(p.rateNum) / float(p.rateDen));
    EXPECT_EQ(info.bitrate, int32_t(p.bitRate));
    // The duration is worked out with the probe's own fps, which was compared with ffprobe's just
    // above. The formula itself is checked against fixed numbers in PlayableDurationFormula.
    EXPECT_EQ(info.durationUs, StitchVideo::playableDurationUs(p.durationTs, p.tbNum, p.tbDen, info.fps));
    // H.265 is renamed from ffprobe's "hevc", and a codec other than these two must be reported as
    // "NONE" rather than by its own name.
    EXPECT_EQ(info.codecName, p.codec == "hevc" ? "h265" : p.codec == "h264" ? "h264" : "NONE");
    EXPECT_EQ(info.creationTime, p.creationTime.empty() ? creationBefore : p.creationTime);
    EXPECT_EQ(info.hasAudio, keepsAudio && p.hasAudio);
}

TEST_F(MediaProbe, EveryRecordingAgreesWithFfprobe) {
    for (const auto& name : orvex::test::recordingNames()) {
        SCOPED_TRACE(name);
        orvex::test::RecordingFolder rec;
        ASSERT_TRUE(orvex::test::loadRecording(name, rec));
        const std::string folder = rec.dir.string();
        const int fd0 = open(rec.lensPath(0).c_str(), O_RDONLY | O_CLOEXEC);
        const int fd1 = open(rec.lensPath(1).c_str(), O_RDONLY | O_CLOEXEC);
        struct Source {
            std::string url, probed;
        };
        // Where a source names both lenses, the probe is expected to describe lens 0, so that file
        // is the one given to ffprobe.
        std::vector<Source> sources = {
            {rec.lensPath(0) + "|" + rec.lensPath(1), rec.lensPath(0)},
            {rec.lensPath(1), rec.lensPath(1)},
            {rec.previewPath(), rec.previewPath()},
            {"fd://?file0=" + std::to_string(fd0) + "&file1=" + std::to_string(fd1), rec.lensPath(0)},
        };
        // A bare folder is tried as a source only for recordings kept as MP4.
        if (rec.container == "mp4") sources.push_back({folder, rec.lensPath(0)});
        for (const auto& s : sources) {
            SCOPED_TRACE(s.url);
            StitchInfo info;
            info.url = s.url;
            info.workDir = folder;
            expectAsFfprobe(info, s.probed, true);
            // The preview has its own width; the other sources report the size of a lens picture.
            EXPECT_EQ(info.width, s.probed == rec.previewPath() ? rec.previewWidth : rec.size);
            EXPECT_EQ(info.codecName, rec.codec == "hevc" ? "h265" : "h264");
            EXPECT_FLOAT_EQ(info.fps, 30.0f);
            EXPECT_EQ(info.lensProtected, 0);
        }
        close(fd0);
        close(fd1);
    }
}

TEST_F(MediaProbe, TenSecondsGiveThePlayableDuration) {
    StitchInfo info;
    info.url = (dir / "ten.mp4").string();
    expectAsFfprobe(info, info.url, true);
    // 900000 ticks of 1/90000 s are 10000000 us. One frame at 30 per second, 33333 us, and a
    // further 3000 us come off, which leaves 9963667.
    EXPECT_EQ(info.durationUs, 9963667);
    EXPECT_EQ(info.creationTime, "2025-01-02T03:04:05.000000Z");
    // The generated clip has no sound, so this is the negative case for hasAudio.
    EXPECT_FALSE(info.hasAudio);
}

TEST_F(MediaProbe, PlayableDurationFormula) {
    struct Case {
        const char* name;
        int64_t duration;
        int num, den;
        float fps;
        int64_t expected;
    };
    // The stream's length in microseconds, less one frame time cut to whole microseconds, less
    // 3000. The NTSC row shows the cut: 1000000 / 29.97 is 33366.7, taken as 33366, so 10010000
    // becomes 9973634. A rate of zero or NaN takes nothing off, not even the 3000. The smallest
    // int64, FFmpeg's mark for an unknown time, gives 0.
    const Case cases[] = {
        {"10 s at 1/90000", 900000, 1, 90000, 30.0f, 9963667},
        {"2 s at 1/15360", 30720, 1, 15360, 30.0f, 2000000 - 33333 - 3000},
        {"NTSC rate", 300300, 1, 30000, 29.97f, 10010000 - 33366 - 3000},
        {"no frame rate", 900000, 1, 90000, 0.0f, 10000000},
        {"frame rate not a number", 900000, 1, 90000, std::numeric_limits<float>::quiet_NaN(), 10000000},
        {"no stream duration", std::numeric_limits<int64_t>::min(), 1, 90000, 30.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StitchVideo::playableDurationUs(c.duration, c.num, c.den, c.fps), c.expected);
    }
}

TEST_F(MediaProbe, FailuresAndSpecialSources) {
    {
        SCOPED_TRACE("a codec outside the table");
        StitchInfo info;
        info.url = (dir / "mpeg4.mp4").string();
        testing::internal::CaptureStdout();
        // An unsupported codec is not a failure: the result is 0 and the other fields are filled,
        // so a caller has to look at codecName to notice it.
        EXPECT_EQ(info.getMp4Info(), 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(info.codecName, "NONE");
        EXPECT_NE(log.find("can't support ffmpeg codec id: 12"), std::string::npos) << log;
        EXPECT_FLOAT_EQ(info.fps, 25.0f);
    }
    {
        SCOPED_TRACE("no decoder for the video stream");
        StitchInfo info;
        info.url = (dir / "nodecoder.mp4").string();
        testing::internal::CaptureStdout();
        // Result 2 is kept apart from the 1 given for a file that has no video stream or cannot be
        // opened. In these failures the width stays at 0.
        EXPECT_EQ(info.getMp4Info(), 2);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("av_find_best_stream return AVERROR_DECODER_NOT_FOUND"), std::string::npos) << log;
        EXPECT_EQ(info.width, 0);
    }
    {
        SCOPED_TRACE("audio only");
        StitchInfo info;
        info.url = (dir / "audio.mp4").string();
        EXPECT_EQ(info.getMp4Info(), 1);
        EXPECT_EQ(info.width, 0);
    }
    {
        SCOPED_TRACE("missing file");
        StitchInfo info;
        info.url = (dir / "missing.mp4").string();
        EXPECT_EQ(info.getMp4Info(), 1);
    }
    {
        SCOPED_TRACE("usb_camera opens nothing");
        // A device that would open and report 64 x 48 if the probe tried it.
        StitchVideo::setCaptureDevice("lavfi", "testsrc=size=64x48:rate=30");
        StitchInfo info;
        info.url = "usb_camera";
        info.workDir = dir.string();
        testing::internal::CaptureStdout();
        EXPECT_EQ(info.getMp4Info(), 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("avformat"), std::string::npos) << log;
        // Restored before the remaining checks, because this fixture has no teardown that resets
        // the device. The checks since it was changed are non-fatal, so this line is reached even
        // when one fails.
        StitchVideo::setCaptureDevice("v4l2", "/dev/video0");
        EXPECT_EQ(info.width, 2048);
        EXPECT_EQ(info.height, 4096);
        EXPECT_EQ(info.fps, 30.0f);
        EXPECT_EQ(info.bitrate, 0);
        // A live source has no end, so its duration is the largest int64. Adding anything to it
        // would overflow.
        EXPECT_EQ(info.durationUs, std::numeric_limits<int64_t>::max());
        EXPECT_EQ(info.codecName, "h264");
    }
    for (const char* url : {"image_itp.jpg", "http://192.0.2.1/a.jpg", "layout.json"}) {
        SCOPED_TRACE(url);
        StitchInfo info;
        info.url = url;
        // A value that no probe here would produce: finding 7 again shows that these sources
        // return 0 without the field being written.
        info.width = 7;
        EXPECT_EQ(info.getMp4Info(), 0);
        EXPECT_EQ(info.width, 7);
    }
}

TEST_F(MediaProbe, Photos) {
    struct Case {
        std::string name, url;
        int result, width, height;
    };
    const Case cases[] = {
        // The EXIF says 5760 x 2880; the picture itself is 8 x 8 and is not decoded.
        {"EXIF sizes", (dir / "exif.jpg").string(), 0, 5760, 2880},
        {"no EXIF: decoded", (dir / "plain.jpg").string(), 0, 40, 20},
        {"missing", (dir / "missing.jpg").string(), 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StitchInfo info;
        info.url = c.url;
        // A photo's size comes from its EXIF fields when they exist and from the decoded picture
        // otherwise. An unreadable photo gives 1 and leaves both sizes at 0.
        EXPECT_EQ(info.getMp4Info(), c.result);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // For photos the codec name stays empty, unlike the "NONE" of a video whose codec is not
        // supported.
        EXPECT_EQ(info.codecName, "");
    }
}

TEST_F(MediaProbe, MediaDateTime) {
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
    struct Case {
        std::string name, path, text;
    };
    // Both sources of time are brought to one form: EXIF's "2024:05:06" gets dashes, and the
    // container's "T", fraction and "Z" are dropped. A missing time and an unreadable file share
    // the 1901 fallback, so that text does not tell which of them happened.
    const Case cases[] = {
        {"photo with EXIF", (dir / "exif.jpg").string(), "2024-05-06 07:08:09"},
        {"photo without EXIF", (dir / "plain.jpg").string(), "1901-01-01 00:00:00"},
        {"unreadable photo", (dir / "missing.JPG").string(), "1901-01-01 00:00:00"},
        {"video with creation_time", (dir / "ten.mp4").string(), "2025-01-02 03:04:05"},
        {"video without creation_time", rec.lensPath(0), "1901-01-01 00:00:00"},
        {"file that cannot be opened", (dir / "missing.mp4").string(), "1901-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StitchVideo::getMediaDateTime(c.path), c.text);
    }
}

}  // namespace
