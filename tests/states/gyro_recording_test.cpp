// The gyro-editing state's recording rules: size and bit rate from the view's aspect, the half
// step, the running time text, the free-space check with a stubbed query, and the numbering that
// keeps an earlier recording.
#include <gtest/gtest.h>

#include <fstream>

#include <cmath>

#include "states/EditorStateGyroEditing.h"
#include "states/GyroRecording.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Editor;

TEST(StatesGyroRecording, SizeFromTheViewAspect) {
    const struct {
        float aspect;
        int width, height, bitrate;
    } cases[] = {
        {2.0f, 2880, 1440, 41472000},
        {0.5625f, 1440, 2560, 36864000},
        {1.0f, 1440, 1440, 20736000},
        {16.0f / 9.0f, 2560, 1440, 36864000},
    };
    for (const auto& c : cases) {
        const GyroRecordSize size = gyroRecordSize(c.aspect);
        EXPECT_EQ(size.width, c.width) << c.aspect;
        EXPECT_EQ(size.height, c.height) << c.aspect;
        EXPECT_EQ(size.bitrate, c.bitrate) << c.aspect;
    }
}

TEST(StatesGyroRecording, HalfStepForMediaAtHalfTheRate) {
    const struct {
        float fps;
        bool half;
    } cases[] = {{30, true}, {29.97f, true}, {25, true}, {60, false}, {50, false}, {24, false}, {0, false}};
    for (const auto& c : cases) EXPECT_EQ(gyroRecordHalfStep(c.fps), c.half) << c.fps;
}

TEST(StatesGyroRecording, TimeText) {
    EXPECT_EQ(gyroRecordTimeText(0), "00:00");
    EXPECT_EQ(gyroRecordTimeText(119), "00:01");
    EXPECT_EQ(gyroRecordTimeText(3599 * 60), "59:59");
    EXPECT_EQ(gyroRecordTimeText(3600 * 60), "01:00:00");
    EXPECT_EQ(gyroRecordTimeText((2 * 3600 + 61) * 60), "02:01:01");
}

TEST(StatesGyroRecording, FreeSpaceBelowOneGibibyteStops) {
    const auto space = [](int64_t bytes) { return [bytes](const std::string&) { return bytes; }; };
    EXPECT_FALSE(gyroRecordHasSpace("/x/out.mp4", space((1024LL << 20) - 1)));
    EXPECT_TRUE(gyroRecordHasSpace("/x/out.mp4", space(1024LL << 20)));
    EXPECT_TRUE(gyroRecordHasSpace("/x/out.mp4", space(-1)));  // a failed query does not stop it
    std::string asked;
    gyroRecordHasSpace("/a/b/out.mp4", [&](const std::string& folder) {
        asked = folder;
        return 0;
    });
    EXPECT_EQ(asked, "/a/b");
}

TEST(StatesGyroRecording, ASecondRecordingKeepsTheFirst) {
    const std::filesystem::path folder = orvex::test::tempDir() / "gyro_numbering";
    std::filesystem::create_directories(folder);
    const std::string first = (folder / "clip_out.mp4").string();
    EXPECT_EQ(freeRecordingPath(first), first);
    std::ofstream(first) << "one";
    EXPECT_EQ(freeRecordingPath(first), (folder / "clip_out_01.mp4").string());
    std::ofstream((folder / "clip_out_01.mp4").string()) << "two";
    EXPECT_EQ(freeRecordingPath(first), (folder / "clip_out_02.mp4").string());
}

}  // namespace

namespace {

using namespace Editor;

// The orientation smoothing and the progress bar's fraction of the gyro-editing state.
TEST(StatesGyroRecording, OrientationSmoothingAndPlayedFraction) {
    // The first orientation is taken as it is.
    float q[4] = {0, 0, 0, 0};
    const auto quarter = yawQuaternion(90);
    smoothOrientation(q, quarter.data(), 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(q[i], quarter[i]);
    EXPECT_NEAR(quarter[1], std::sqrt(0.5f), 1e-6f);
    // The same turn given with the opposite sign is reached the short way: no swing through the
    // other side, the result stays a unit quaternion next to it.
    const float negated[4] = {-quarter[0], -quarter[1], -quarter[2], -quarter[3]};
    smoothOrientation(q, negated, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], quarter[i], 1e-6f);
    // Half way towards a turn of 180 from 90: about 135, normalised.
    const auto half = yawQuaternion(180);
    smoothOrientation(q, half.data(), 0.5f);
    float length = 0;
    for (float v : q) length += v * v;
    EXPECT_NEAR(length, 1.0f, 1e-5f);
    EXPECT_NEAR(2 * std::atan2(q[1], q[3]) * 180 / 3.14159265f, 135.0f, 0.5f);

    // A time in the cut's gap is carried on into the next range by its distance past the end.
    const KeptRangeVector cut{{0, 1'000'000}, {3'000'000, 4'000'000}};
    const struct {
        int64_t time;
        float fraction;
    } cases[] = {{0, 0}, {500'000, 0.25f}, {1'200'000, 0.6f}, {3'500'000, 0.75f}, {9'000'000, 1}};
    for (const auto& c : cases) EXPECT_NEAR(keptFraction(cut, c.time), c.fraction, 1e-4f) << c.time;
    EXPECT_EQ(keptFraction({}, 5), 1);
}

}  // namespace
