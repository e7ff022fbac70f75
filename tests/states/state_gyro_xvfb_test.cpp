// The gyro-editing state through the Orvex binary on Xvfb: a still synthetic grid recording of
// 2 s at 30 frames a second, the orientation fed as a turn of 90 degrees a second about the
// vertical (the state's test hook), a recording started with the record button and ended by the
// end of playback, read back with ffprobe and ffmpeg; a second recording beside the first; a
// recording stopped by a free-space answer under 1 GiB.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/states/StateSession.h"

using namespace orvex::test::states;
using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

// The record button at the bottom centre of the 1024 x 680 window (120 points, 42 above the
// bottom), the recording-time pill at the top centre.
constexpr Place kRecord{512, 680 - 42 - 60};
constexpr Place kPill{512, 24 + 25};
constexpr Place kRing{512, 680 - 42 - 117};

bool whiteish(cv::Vec3b p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

// Red enough for the recording pill's (1, 0.14, 0).
int redPixels(const cv::Mat& bgr, cv::Rect area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            n += p[2] > 200 && p[1] < 90 && p[0] < 60;
        }
    return n;
}

// Every frame of a video scaled to w x h, BGR.
std::vector<cv::Mat> framesOf(const fs::path& mp4, int w, int h) {
    const fs::path raw = orvex::test::tempDir() / (mp4.stem().string() + ".bgr");
    const auto r = orvex::test::run("ffmpeg -v error -y -i " + mp4.string() + " -vf scale=" + std::to_string(w) +
                                    ":" + std::to_string(h) + " -f rawvideo -pix_fmt bgr24 " + raw.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<cv::Mat> frames;
    std::ifstream in(raw, std::ios::binary);
    for (;;) {
        cv::Mat m(h, w, CV_8UC3);
        if (!in.read(reinterpret_cast<char*>(m.data), std::streamsize(w) * h * 3)) break;
        frames.push_back(m);
    }
    return frames;
}

// The signed distance (pixels) from the middle column to the nearest meridian on a row above the
// equator's discs; NAN when none shows.
double nearestMeridianOffset(const cv::Mat& bgr) {
    const double middle = (bgr.cols - 1) / 2.0;
    double best = NAN;
    for (double x : meridiansOnRow(bgr, bgr.rows * 3 / 10)) {
        if (std::isnan(best) || std::fabs(x - middle) < std::fabs(best)) best = x - middle;
    }
    return best;
}

// Degrees a second the view of a recording turns by: the meridians (every 30 degrees) cross
// the middle column once each 30 degrees; NAN when fewer than four crossings show.
double turnRate(const fs::path& mp4) {
    const std::vector<cv::Mat> pictures = framesOf(mp4, 640, 360);
    EXPECT_GE(pictures.size(), 100u);
    std::vector<double> crossings;
    double last = NAN;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const double offset = nearestMeridianOffset(pictures[i]);
        if (!std::isnan(last) && !std::isnan(offset) && std::fabs(offset) < 40 && std::fabs(last) < 40 &&
            (offset > 0) != (last > 0)) {
            // The frame time where the offset passes zero, between the two frames.
            crossings.push_back((double(i) - offset / (offset - last)) / 60.0);
        }
        last = offset;
    }
    if (crossings.size() < 4) return NAN;
    return 30.0 * double(crossings.size() - 1) / (crossings.back() - crossings.front());
}

class GyroSession : public StateSession {
protected:
    void SetUp() override {
        // The fixture's own recording: 60 frames at 30 a second, 2 s exactly.
        StateSession::SetUp();
        useRecording("grid60", "--kind grid --still --frames 60 --fps 30 --size 256 --audio none --preview-width 256");
        for (const char* name : {"_out.mp4", "_out_01.mp4", "_out_02.mp4"})
            fs::remove(mMedia.parent_path() / (mName + name));
    }

    std::unique_ptr<PlayerWindow> openGyro(const std::string& tag, const std::vector<std::string>& extraEnv) {
        std::vector<std::string> e = env();
        e.push_back("ORVEX_GYRO_TEST_YAW_RATE=90");
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        auto w = std::make_unique<PlayerWindow>(std::vector<std::string>{"-i", mMedia.string(), "--gyro_editing_mode"},
                                                tag, e);
        EXPECT_TRUE(w->ok());
        if (w->ok()) {
            EXPECT_TRUE(w->process().waitForOutput("First frame timestamp", 30));
        }
        return w;
    }

    fs::path output(const char* suffix) const { return mMedia.parent_path() / (mName + suffix); }
};

// Two recordings from the record button over the whole clip: each 2 s at 60 frames a second, at
// the size the view's aspect gives, turning by the fed 90 degrees a second; the second one beside
// the first, which stays as it was.
TEST_F(GyroSession, RecordsTheFedTurnIntoFilesOfTheirOwn) {
    auto w = openGyro("gyro", {});
    ASSERT_TRUE(w->ok());
    // Idle: the record button's white ring and the picture drawn.
    const auto drawn = [](const cv::Mat& m) {
        return !m.empty() && whiteish(m.at<cv::Vec3b>(kRing.y, kRing.x)) && m.at<cv::Vec3b>(340, 200)[0] > 30;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (cv::Mat m = w->grab(); !drawn(m) && std::chrono::steady_clock::now() < until; m = w->grab()) pause(50);
    const cv::Mat idle = w->keep("states_gyro_idle");
    ASSERT_TRUE(drawn(idle));
    EXPECT_EQ(redPixels(idle, cv::Rect(kPill.x - 60, kPill.y - 20, 120, 40)), 0) << "no time pill before";

    click(*w, kRecord);
    ASSERT_TRUE(w->process().waitForOutput("gyro editing recording to " + output("_out.mp4").string(), 20))
        << w->process().output();
    // While it records: the red time pill at the top.
    cv::Mat recording;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        recording = w->grab();
        if (!recording.empty() && redPixels(recording, cv::Rect(kPill.x - 60, kPill.y - 20, 120, 40)) > 200) break;
        pause(50);
    }
    recording = w->keep("states_gyro_recording");
    EXPECT_GT(redPixels(recording, cv::Rect(kPill.x - 60, kPill.y - 20, 120, 40)), 200);

    ASSERT_TRUE(waitForCount(w->process(), "send EXPORT_RESULT", 1, 900)) << w->process().output();
    ASSERT_TRUE(waitForCount(w->process(), "encodeRun end", 1, 30));
    const fs::path first = output("_out.mp4");
    ASSERT_TRUE(fs::exists(first)) << w->process().output();
    EXPECT_EQ(probe(first, "stream=codec_name"), "hevc");
    EXPECT_EQ(probe(first, "stream=width"), "2560") << "16:9, the desktop's view";
    EXPECT_EQ(probe(first, "stream=height"), "1440");
    EXPECT_EQ(probe(first, "stream=r_frame_rate"), "60/1");
    const int frames = std::stoi(probe(first, "stream=nb_frames"));
    EXPECT_NEAR(frames, 120, 1) << "2 s at 60 a second";
    EXPECT_NEAR(std::stod(probe(first, "format=duration")), 2.0, 1.0 / 60 + 0.002);

    // The meridians (every 30 degrees) cross the middle column once each 30 degrees of turn.
    const double rate = turnRate(first);
    EXPECT_NEAR(rate, 90.0, 6.0) << "degrees a second";
    const auto firstSize = fs::file_size(first);
    const auto firstTime = fs::last_write_time(first);

    // The end of playback sought back to the start; after the half-second rest a second
    // recording goes to a file of its own.
    ASSERT_TRUE(waitForCount(w->process(), "setOnClickCallback start record", 1, 1));
    // A click inside the rest (or before the seek has been taken) is refused; each attempt waits
    // for its answer, so that a late start is never stopped by the next click.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int clicks = countOf(w->process().output(), "setOnClickCallback");
        click(*w, kRecord);
        waitForCount(w->process(), "setOnClickCallback", clicks + 1, 2);
        if (waitForCount(w->process(), "gyro editing recording to", 2, 1)) break;
    }
    ASSERT_TRUE(w->process().waitForOutput("gyro editing recording to " + output("_out_01.mp4").string(), 5))
        << w->process().output();
    ASSERT_TRUE(waitForCount(w->process(), "send EXPORT_RESULT", 2, 900));
    ASSERT_TRUE(waitForCount(w->process(), "encodeRun end", 2, 30));
    EXPECT_TRUE(fs::exists(output("_out_01.mp4")));
    EXPECT_EQ(fs::file_size(first), firstSize);
    EXPECT_EQ(fs::last_write_time(first), firstTime);
    EXPECT_NEAR(std::stoi(probe(output("_out_01.mp4"), "stream=nb_frames")), 120, 1);
}

// A free-space answer under 1 GiB while recording stops it with the storage toast; the file
// recorded so far is kept.
TEST_F(GyroSession, LowStorageStopsTheRecording) {
    const fs::path space = orvex::test::tempDir() / "gyro_free_mib";
    std::ofstream(space) << "50000\n";
    auto w = openGyro("gyrospace", {"ORVEX_GYRO_TEST_FREE_MIB_FILE=" + space.string()});
    ASSERT_TRUE(w->ok());
    click(*w, kRecord);
    ASSERT_TRUE(w->process().waitForOutput("gyro editing recording to", 20)) << w->process().output();
    std::ofstream(space) << "10\n";
    ASSERT_TRUE(w->process().waitForOutput("checkAvailableSpace not space, available space[10MB]", 30))
        << w->process().output();
    EXPECT_TRUE(w->process().waitForOutput("gyro editing toast storageInsufficientInfo", 5));
    ASSERT_TRUE(waitForCount(w->process(), "send EXPORT_RESULT", 1, 120));
    ASSERT_TRUE(waitForCount(w->process(), "encodeRun end", 1, 30));
    // The time pill goes with the recording.
    const cv::Rect pill(kPill.x - 60, kPill.y - 20, 120, 40);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (cv::Mat m = w->grab(); std::chrono::steady_clock::now() < end; m = w->grab()) {
        if (!m.empty() && redPixels(m, pill) == 0) break;
        pause(50);
    }
    const cv::Mat stopped = w->keep("states_gyro_storage_toast");
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(redPixels(stopped, pill), 0) << "no longer recording";
    ASSERT_TRUE(fs::exists(output("_out.mp4")));
    const int frames = std::stoi(probe(output("_out.mp4"), "stream=nb_frames"));
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 120) << "stopped before the end";
    // A start with too little space is refused with the same toast.
    for (int attempt = 0; attempt < 20 && countOf(w->process().output(), "toast storageInsufficientInfo") < 2;
         ++attempt)
        click(*w, kRecord);
    EXPECT_EQ(countOf(w->process().output(), "gyro editing toast storageInsufficientInfo"), 2);
    EXPECT_EQ(countOf(w->process().output(), "gyro editing recording to"), 1);
}

}  // namespace

namespace {

// Without the hook the orientation is the recorded camera's own, from the media's motion log: a
// camera turning 45 degrees a second under a stabilised view gives a recording that follows it.
TEST_F(GyroSession, FollowsTheRecordedCameraFromItsMotionLog) {
    useRecording("turn60",
                 "--kind grid --frames 60 --fps 30 --size 256 --audio none --preview-width 256 "
                 "--trajectory 0:0:0:0,0.5:45:0:0,1:90:0:0,1.5:135:0:0,2:180:0:0");
    auto w = std::make_unique<PlayerWindow>(std::vector<std::string>{"-i", mMedia.string(), "--gyro_editing_mode"},
                                            "gyrolog", env());
    ASSERT_TRUE(w->ok());
    ASSERT_TRUE(w->process().waitForOutput("First frame timestamp", 30));
    click(*w, kRecord);
    ASSERT_TRUE(w->process().waitForOutput("gyro editing recording to", 20)) << w->process().output();
    ASSERT_TRUE(waitForCount(w->process(), "encodeRun end", 1, 900)) << w->process().output();
    const fs::path file = output("_out.mp4");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NEAR(std::fabs(turnRate(file)), 90.0, 12.0) << "degrees a second";
}

}  // namespace
