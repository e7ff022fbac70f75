// The sensor helper's C interface, calibration and debug files (below the camera root), and its
// reader thread's lifecycle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "motion_support.h"
#include "stitch/CameraRoot.h"
#include "stitch/SensorHelperBmi270.h"
#include "stitch/StabRotations.h"

using namespace motiontest;
namespace fs = std::filesystem;

namespace {

// A camera root in the test's folder holding the given calibration and debug files.
class CameraFiles : public ::testing::Test {
protected:
    // The helper takes its calibration and debug settings from these files while it is being
    // created, so a test writes them after this setup and before it creates the helper. The
    // folders must exist first, because std::ofstream creates a missing file but not a missing
    // directory.
    void SetUp() override {
        root = orvex::test::tempDir() / ("root-" + std::to_string(counter++));
        fs::create_directories(root / "efs");
        fs::create_directories(root / "sdcard/tessary/.config");
        orvex::setCameraRoot(root.string());
    }
    // The camera root outlives the fixture. Without putting it back, later tests in this program
    // would load this test's files.
    void TearDown() override { orvex::setCameraRoot("/"); }
    // The temporary stream truncates the old text and closes at the end of the statement, so the
    // next helper reads just this text, flushed in full.
    void calibration(const std::string& text) { std::ofstream(root / "efs/panoconfig.txt") << text; }
    void debugFile(const std::string& text) {
        std::ofstream(root / "sdcard/tessary/.config/pano.ini") << text;
    }

    fs::path root;
    // Shared by all tests of the fixture. GoogleTest builds a new fixture object for each test, so
    // a plain member would start at 0 each time and let one test find another's files.
    static inline int counter = 0;
};

// Reads the stored rotation in double precision; the C getter hands out floats, too coarse for the
// exact comparisons with w 1 made below.
algo::Quaternion rotationOf(SensorHelperHandle h) {
    return h->mImuToCameraRotation.load();
}

}  // namespace

// The outputs start with marker values that tell the two null behaviours apart: the GPS lookup
// overwrites 5 with 0, while the rotation getter leaves the 7 in place.
TEST(SensorHelperApi, NullHelperIsHarmless) {
    float mats[9 * 9] = {}, quat[4] = {7, 7, 7, 7}, speed = 5, km = 5;
    sensorHelperGetStabMatrices(nullptr, 0, mats, 9, quat);
    sensorHelperGetSmoothedStabMatrices(nullptr, 0, mats, 9, quat);
    sensorHelperSetStabMode(nullptr, 2, 0.1f, 0);
    sensorHelperGetGpsInfo(nullptr, 0, &speed, &km);
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(km, 0);
    GLuint texture = 0;
    sensorHelperCalculateGpsTexture(nullptr, 0, 0, &texture);
    EXPECT_EQ(texture, 0u);
    std::vector<algo::SensorMarker> markers;
    EXPECT_FALSE(sensorHelperGetMarkers(nullptr, &markers));
    EXPECT_FALSE(sensorHelperHasGps(nullptr));
    EXPECT_EQ(sensorHelperGetCalibrationInfo(nullptr), "");
    const uint8_t keys[64] = {};
    EXPECT_FALSE(sensorHelperAdjustCalibration(nullptr, keys, false, 1));
    sensorHelperResetImuToCameraRotation(nullptr);
    sensorHelperGetImuToCameraRotation(nullptr, quat);
    EXPECT_EQ(quat[0], 7);
    sensorHelperSetImuToCameraY(nullptr, 0.5);
    sensorHelperSetForCalibration(nullptr);
    // Release has to accept both forms of nothing: a slot that holds no helper, and no slot at
    // all.
    SensorHelperHandle empty = nullptr;
    releaseSensorHelper(&empty);
    releaseSensorHelper(nullptr);
}

TEST(SensorHelperApi, ImuToCameraSetters) {
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 200);
    ASSERT_NE(helper, nullptr);
    // The value becomes y beside a w of 1, and the result is normalised: (0, 0.5, 0, 1) has length
    // 1.118, which gives y 0.4472 and w 0.8944.
    sensorHelperSetImuToCameraY(helper, 0.5);
    float q[4];
    sensorHelperGetImuToCameraRotation(helper, q);
    EXPECT_NEAR(q[0], 0, 1e-6);
    EXPECT_NEAR(q[1], 0.447214, 1e-6);
    EXPECT_NEAR(q[3], 0.894427, 1e-6);
    sensorHelperResetImuToCameraRotation(helper);
    sensorHelperGetImuToCameraRotation(helper, q);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[3], 1);
    EXPECT_FALSE(helper->filter.forCalibration());
    sensorHelperSetForCalibration(helper);
    EXPECT_TRUE(helper->filter.forCalibration());
    // Release takes the slot's address so that it can clear the handle, leaving no dangling
    // pointer with the caller.
    releaseSensorHelper(&helper);
    EXPECT_EQ(helper, nullptr);
}

// A rotation needs four numeric values, otherwise the identity stays. A valid rotation key beats
// the gravity key whichever comes first in the file.
TEST_F(CameraFiles, CalibrationFileKeys) {
    struct Case {
        const char* name;
        std::string text;
        // Compared as loaded, without normalising: 0.1;0;0;0.9 stays as written although its
        // length is about 0.906.
        algo::Quaternion expected;
    } cases[] = {
        {"rotation", "calibration_imu_to_camera_rotation=0;0.0301;0;1\n", {0, 0.0301, 0, 1}},
        {"three values", "calibration_imu_to_camera_rotation=0;0.0301;0\n", {0, 0, 0, 1}},
        {"gravity up", "calibration_gravity_direction=0;1;0\n", {0, 0, 0, 1}},
        // The conjugate of the quarter turn that takes (0, 1, 0) to (1, 0, 0), about -z.
        {"gravity x", "calibration_gravity_direction=1;0;0\n", {0, 0, std::sqrt(0.5), std::sqrt(0.5)}},
        {"later rotation wins",
         "calibration_gravity_direction=1;0;0\ncalibration_imu_to_camera_rotation=0.1;0;0;0.9;\n",
         {0.1, 0, 0, 0.9}},
        {"rotation first",
         "calibration_imu_to_camera_rotation=0;0;0.2;0.8\ncalibration_gravity_direction=1;0;0\n",
         {0, 0, 0.2, 0.8}},
        {"not a number", "x calibration_imu_to_camera_rotation=a;b;c;1\n", {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must precede the creation below, which is when the file is read. Each case gets a new
        // helper, so no rotation carries over from the case before.
        calibration(c.text);
        SensorHelperHandle helper = nullptr;
        createSensorHelperWithRate(&helper, 0);
        const algo::Quaternion q = rotationOf(helper);
        EXPECT_NEAR(q.x, c.expected.x, 1e-6);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6);
        EXPECT_NEAR(q.z, c.expected.z, 1e-6);
        EXPECT_NEAR(q.w, c.expected.w, 1e-6);
        // The loaded rotation is kept twice: the live value, which setters and keys change, and
        // this copy, from which the C key restores it.
        EXPECT_EQ(helper->mCalibratedImuToCameraRotation.load().w, q.w);
        releaseSensorHelper(&helper);
    }
}

TEST_F(CameraFiles, MissingCalibrationFileKeepsTheIdentity) {
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 0);
    EXPECT_EQ(rotationOf(helper).w, 1);
    EXPECT_EQ(sensorHelperGetCalibrationInfo(helper),
              "offset[A]: 18ms\nrolling[B]: 24ms\nimuToCamera[CXYZ]: [0.0000,0.0000,0.0000,1.0000]");
    // Durations are held in nanoseconds and shown in milliseconds: 24000000 prints as 24 without
    // decimals, 31467014 as 31.467.
    helper->mRollingShutterDuration.store(31467014);
    EXPECT_EQ(sensorHelperGetCalibrationInfo(helper),
              "offset[A]: 18ms\nrolling[B]: 31.467ms\nimuToCamera[CXYZ]: [0.0000,0.0000,0.0000,1.0000]");
    releaseSensorHelper(&helper);
}

TEST_F(CameraFiles, AdjustingTheCalibrationWithKeys) {
    calibration("calibration_imu_to_camera_rotation=0;0.0301;0;1\n");
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 0);
    uint8_t keys[64] = {};
    // Positions in the key state array; a nonzero byte there means the key is held down.
    enum { A = 4, B = 5, C = 6, X = 27, Y = 28 };
    // With no key held the call reports false, so a caller can tell that nothing was adjusted.
    EXPECT_FALSE(sensorHelperAdjustCalibration(helper, keys, false, 1));
    keys[A] = 1;
    keys[B] = 1;  // A comes first
    // One coarse step is 0.5 ms: 18000000 + 500000 = 18500000. Only the first held key acts, so
    // the rolling shutter duration keeps its 24 ms.
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, false, 1));
    EXPECT_EQ(helper->mImuTimestampOffset.load(), 18500000);
    EXPECT_EQ(helper->mRollingShutterDuration.load(), 24000000);
    // The third argument selects the fine step of 0.1 ms: 18500000 + 100000 = 18600000.
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, true, 1));
    EXPECT_EQ(helper->mImuTimestampOffset.load(), 18600000);
    // The result says that a key was held, not that a value moved: zero steps still give true.
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, true, 0));
    EXPECT_EQ(helper->mImuTimestampOffset.load(), 18600000);
    keys[A] = 0;
    // Negative steps count down, and B uses the same coarse step as A: 24000000 - 2 * 500000 =
    // 23000000.
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, false, -2));
    EXPECT_EQ(helper->mRollingShutterDuration.load(), 23000000);
    keys[B] = 0;
    // C toggles between the loaded calibration and none.
    keys[C] = 1;
    const double loadedY = rotationOf(helper).y;  // the loaded (0, 0.0301, 0, 1) has w exactly 1
    // The toggle decides by w alone. This calibration has w 1 just like the identity, so pressing
    // C while it is active selects it again instead of switching it off.
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, false, 0));
    EXPECT_NEAR(rotationOf(helper).y, loadedY, 1e-7);  // w was exactly 1: the calibration again
    sensorHelperResetImuToCameraRotation(helper);
    // Normalising (0, 0.2, 0, 1) gives w of about 0.981. That takes the toggle's other branch,
    // which drops the rotation to none.
    sensorHelperSetImuToCameraY(helper, 0.2);
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, false, 0));
    EXPECT_EQ(rotationOf(helper).y, 0);  // not exactly w 1: none
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, false, 0));
    EXPECT_NEAR(rotationOf(helper).y, loadedY, 1e-7);  // and back
    keys[C] = 0;
    keys[X] = 1;
    // Each step of X adds 0.001, so 100 steps give 0.1. The result is normalised, which scales x
    // and w alike; hence the ratio x / w is checked rather than x itself.
    EXPECT_TRUE(sensorHelperAdjustCalibration(helper, keys, false, 100));
    const algo::Quaternion q = rotationOf(helper);
    EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1, 1e-9);
    EXPECT_NEAR(q.x / q.w, 0.1, 1e-6);
    releaseSensorHelper(&helper);
}

// Any usable record_imu key replaces the default pair 9 and 16, and a type of 0 registers nothing.
// Numbers follow C prefixes: 0x10 is 16 and 010 is 8. Keys may be separated from values by an
// equals sign, a colon or a space.
TEST_F(CameraFiles, DebugFileRegistersRecordTypes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> types;
        bool debug;
        int restart;
    } cases[] = {
        {"defaults", "", {9, 16}, false, 500},
        {"one type", "record_imu_0 = 0\nrecord_imu_2=4\ndebug=1\nrestart_imu_time_ms: 0x10\n", {4}, true, 16},
        {"escaped key", "record\\_imu_1 : 35\ndebug 0\n", {35}, false, 500},
        {"octal", "record_imu_3=010\n", {8}, false, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        debugFile(c.text);
        SensorHelperHandle helper = nullptr;
        createSensorHelperWithRate(&helper, 0);
        // An unchecked cast: it holds only as long as the creating function builds this class. The
        // debug fields are not reachable through the plain handle.
        auto* bmi = static_cast<algo::SensorHelperBmi270*>(helper);
        std::vector<int32_t> types;
        // Registered types are listed with a count of 0 before any record arrives, which lets the
        // test read the registration without a motion log.
        for (const auto& [type, n] : helper->eventTypeCounts()) {
            types.push_back(type);
            EXPECT_EQ(n, 0);
        }
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(bmi->mIsDebug, c.debug);
        EXPECT_EQ(bmi->mRestartImuTimeMs, c.restart);
        releaseSensorHelper(&helper);
    }
    // A missing file reads like a missing key: an empty string, not an error.
    EXPECT_EQ(algo::readIniValue((root / "missing.ini").string(), "debug"), "");
    debugFile("a\\tb = x\\ny\\u0041z\nkey=first\nkey=second\n");
    const std::string ini = (root / "sdcard/tessary/.config/pano.ini").string();
    EXPECT_EQ(algo::readIniValue(ini, "a\tb"), "x\nyz");
    EXPECT_EQ(algo::readIniValue(ini, "key"), "first");
    // The fallback comes back unchanged when the key is absent, even a negative one.
    EXPECT_EQ(algo::readIniInt(ini, "none", -3), -3);
    // A file written with CR LF line ends: the CR is no part of the value.
    debugFile("name=camera\r\nrestart_imu_time_ms=0x20\r\n");
    EXPECT_EQ(algo::readIniValue(ini, "name"), "camera");
    EXPECT_EQ(algo::readIniInt(ini, "restart_imu_time_ms", 500), 32);
}

// The timing is chosen by camera type and frame height, and at height 2880 of type 5 by frame rate
// too: 50 fps gives an offset of 11.2 ms, 30 fps gives 12.2 ms. A height of 7000 has no entry of
// its own and gives the defaults, 18 ms and 24 ms.
TEST(SensorHelper, MediaHeightTable) {
    struct Case {
        int cameraType, height;
        float fps;
        // Both in nanoseconds, the unit in which the helper stores them.
        int64_t offset, rolling;
    } cases[] = {
        {3, 1080, 30, 7000000, 9000000},    {3, 1920, 30, 10000000, 16000000},
        {3, 2900, 30, 18000000, 31467014},  {3, 3840, 30, 45000000, 80000000},
        {3, 5760, 30, 90000000, 160000000}, {3, 7000, 30, 18000000, 24000000},
        {5, 1440, 30, 7000000, 9000000},    {5, 2160, 30, 10500000, 15000000},
        {5, 2880, 50, 11200000, 19000000},  {5, 2880, 30, 12200000, 19000000},
        {5, 3840, 30, 19000000, 32000000},  {5, 5760, 30, 90000000, 160000000},
        {5, 7000, 30, 18000000, 24000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cameraType << " " << c.height << " " << c.fps);
        SensorHelperHandle helper = nullptr;
        // A new helper for each row, so that a row expecting the defaults cannot pass or fail on
        // values left by the row before.
        createSensorHelperWithRate(&helper, 0);
        helper->stabSetMediaHeightInfo(c.cameraType, c.height, c.fps);
        EXPECT_EQ(helper->mImuTimestampOffset.load(), c.offset);
        EXPECT_EQ(helper->mRollingShutterDuration.load(), c.rolling);
        releaseSensorHelper(&helper);
    }
}

namespace {
// A recording whose log takes long to dispatch (ten minutes at 800 Hz, accelerometer included).
constexpr const char* kGaveUp = "gave up after 100 ms waiting for the motion log";

size_t occurrences(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Written once, on first use, and shared by the tests below, since 600 s at 800 Hz means 480000
// accelerometer records. The tests only read the folder.
const fs::path& longRecording() {
    static const fs::path folder = [] {
        const fs::path f = orvex::test::tempDir() / "long";
        writeRecording(f, "--duration 600 --accel-rate 800 --gravity-rate 200 --gps-rate 1");
        return f;
    }();
    return folder;
}
}  // namespace

TEST(SensorHelperThreads, ReleaseWhileLoadingStopsTheReader) {
    const fs::path& folder = longRecording();
    std::ifstream in(folder / "truth.json");
    const int64_t end = nlohmann::json::parse(in)["end_ns"];
    SensorHelperHandle helper = nullptr;
    // Capturing starts before the helper exists, so nothing the reader prints is lost. It ends
    // after the release, when the joined reader can no longer write.
    testing::internal::CaptureStdout();
    createSensorHelper(&helper, folder.c_str(), 2900, 30, true);
    ASSERT_NE(helper, nullptr);
    // Returns only once the reader has been joined, and the helper is gone.
    releaseSensorHelper(&helper);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(helper, nullptr);
    // The reader's summary names the last record it dispatched: far from the end of the file.
    const size_t at = output.find("sensor time [");
    ASSERT_NE(at, std::string::npos) << output;
    // Takes the number in the parentheses after the " - " of the summary. If the " - " is missing,
    // the inner search yields npos, the outer one then finds nothing, and the assertion below
    // catches it.
    const size_t open = output.find('(', output.find(" - ", at));
    ASSERT_NE(open, std::string::npos);
    const int64_t last = std::stoll(output.substr(open + 1));
    // Had the release waited for the whole log, the last dispatched time would have reached the
    // end of the recording.
    EXPECT_LT(last, end);
    EXPECT_NE(output.find("SensorHelperBmi270 release end"), std::string::npos);
}

TEST(SensorHelperThreads, ReplacingTheHelperInASlotJoinsTheOldReader) {
    const fs::path& folder = longRecording();
    SensorHelperHandle slot = nullptr;
    createSensorHelper(&slot, folder.c_str(), 2900, 30, true);
    // The slot is occupied, so the first helper has to go before the new one takes its place.
    // Destroying it with its std::thread still joinable would call std::terminate and end the test
    // program.
    createSensorHelper(&slot, folder.c_str(), 2900, 30, true);
    EXPECT_NE(slot, nullptr);
    // The slot holds a working helper whose reader runs.
    EXPECT_TRUE(slot->hasReaderThread());
    releaseSensorHelper(&slot);
}

TEST(SensorHelperThreads, RequestPastTheLoadedDataDoesNotWaitForTheWholeFile) {
    const fs::path& folder = longRecording();
    SensorHelperHandle helper = nullptr;
    createSensorHelper(&helper, folder.c_str(), 2900, 30, true);
    ASSERT_NE(helper, nullptr);
    sensorHelperSetStabMode(helper, 2, 0.05f, 0);
    float mats[9 * 9], raw[4];
    // The latest orientation, asked for while the reader has just begun: answered from what is
    // loaded after a bounded wait, long before the ten-minute log is through. The player asks
    // every frame; the early answer is reported once.
    testing::internal::CaptureStdout();
    // No log ever reaches the largest time, so this request cannot be satisfied by loading
    // further: it ends at the wait limit or when loading stops.
    sensorHelperGetStabMatrices(helper, std::numeric_limits<int64_t>::max(), mats, 9, raw);
    // Sampled straight after the first answer, before the second call can use up more time. It
    // proves that the answer came from a partly loaded log.
    const bool stillLoading = helper->isLoading();
    sensorHelperGetStabMatrices(helper, std::numeric_limits<int64_t>::max(), mats, 9, raw);
    const std::string output = testing::internal::GetCapturedStdout();
    for (float v : mats) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(stillLoading) << "the log loaded faster than the wait bound; nothing was shown";
    EXPECT_EQ(occurrences(output, kGaveUp), 1u) << output;
    releaseSensorHelper(&helper);
}

TEST(SensorHelperThreads, ExportWaitReachesTheFrameOrTheEndOfTheLog) {
    const fs::path& folder = longRecording();
    std::ifstream in(folder / "truth.json");
    const nlohmann::json truth = nlohmann::json::parse(in);
    SensorHelperHandle helper = nullptr;
    createSensorHelper(&helper, folder.c_str(), 2900, 30, true);
    ASSERT_NE(helper, nullptr);
    // A frame half way through the ten minutes: the history covers it on return, so the answer is
    // the one of the whole log.
    const int64_t middle = (int64_t(truth["end_ns"]) - int64_t(truth["start_ns"])) / 2;
    ASSERT_TRUE(sensorHelperWaitLoadedPast(helper, middle));
    float early[4], late[4];
    // Null matrices with a count of 0 ask for the raw orientation alone.
    sensorHelperGetStabMatrices(helper, middle, nullptr, 0, early);
    // Past the end of the log: returns once loading has ended, without the frame.
    EXPECT_FALSE(sensorHelperWaitLoadedPast(helper, std::numeric_limits<int64_t>::max()));
    EXPECT_FALSE(helper->isLoading());
    sensorHelperGetStabMatrices(helper, middle, nullptr, 0, late);
    // Exact equality is intended: records that arrive after the wait has returned must not alter
    // the orientation already derived for an earlier time.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(early[i], late[i]) << i;
    EXPECT_FALSE(sensorHelperWaitLoadedPast(nullptr, 0));
    releaseSensorHelper(&helper);
}

// A helper whose motion log is fed by a reader the test holds back: records are dispatched only up
// to the sensor time of the gate, as a slow disk or a slow network share would deliver them.
class GatedReader : public ::testing::Test {
protected:
    // Loads the records into memory and starts a thread that passes them to the helper, standing
    // in for the helper's own reader. The recording is written by the first test and reused by the
    // others.
    void SetUp() override {
        const fs::path folder = orvex::test::tempDir() / "gated";
        if (!fs::exists(folder / "stabilization")) writeRecording(folder, "--duration 10 --gps-rate 0");
        const std::string bytes = orvex::test::readFile(folder / "stabilization");
        ASSERT_GT(bytes.size(), 64u);
        // The records follow a 64-byte header and have a fixed size; the integer division ignores
        // an incomplete record at the end. They are copied because the bytes of a string need not
        // be aligned for the record type.
        records.resize((bytes.size() - 64) / sizeof(algo::ImuEvent));
        std::memcpy(records.data(), bytes.data() + 64, records.size() * sizeof(algo::ImuEvent));
        // No media: no reader of its own, the sensor clock is the media clock plus the helper's
        // timestamp offset.
        createSensorHelperWithRate(&helper, 0);
        ASSERT_NE(helper, nullptr);
        // Assigning to a std::thread that is still joinable calls std::terminate, so the helper
        // must have no reader at this point.
        ASSERT_FALSE(helper->hasReaderThread());
        // Stored in the helper's own member, so that releasing the helper joins this thread as it
        // would its own.
        helper->mReaderThread = std::thread([this] {
            for (const algo::ImuEvent& e : records) {
                // The loading flag is polled along with the gate. Otherwise a gate left closed
                // would keep the thread here for good, and the join at release would never finish.
                while (e.timeNs > gate.load() && helper->mLoading.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!helper->mLoading.load()) return;
                helper->handleEvent(&e, 0, true);
            }
            // Marks the end of the log. A caller waiting for a time beyond the last record returns
            // because of this flag.
            helper->mLoading.store(false);
        });
    }
    // The thread uses the records and the gate of this fixture. Release joins it here, before the
    // fixture's destructor frees them.
    void TearDown() override { releaseSensorHelper(&helper); }
    // The recording starts at sensor time 5 s and turns at 90 degrees a second from 6 s to 7 s.
    static constexpr int64_t kSecond = 1000000000;

    // Filled before the thread starts and not changed afterwards, so it needs no lock.
    std::vector<algo::ImuEvent> records;
    // Last sensor time the thread may dispatch, at first 6.2 s, a fifth of a second into the turn.
    // Atomic because the test moves it while the thread polls it.
    std::atomic<int64_t> gate{6 * kSecond + 200000000};
    SensorHelperHandle helper = nullptr;
};

TEST_F(GatedReader, PlayerAnswersEarlyAndSaysSoOnce) {
    // Media time 6.5 s is sensor time 6.5 s plus the offset and half an exposure, in the turn.
    const int64_t frame = 6 * kSecond + 500000000;
    float early[4], late[4], mats[9 * 3];
    testing::internal::CaptureStdout();
    // Three requests through two getters and for two frames, all beyond the gate: the report is
    // limited per helper, not per getter or frame.
    sensorHelperGetStabMatrices(helper, frame, mats, 3, early);
    sensorHelperGetSmoothedStabMatrices(helper, frame, mats, 3, nullptr);
    sensorHelperGetStabMatrices(helper, frame + 33333333, mats, 3, nullptr);
    EXPECT_TRUE(helper->isLoading());
    gate.store(std::numeric_limits<int64_t>::max());
    // The late answer is comparable only when the whole log is in. Capturing goes on until after
    // it, so a second report from that request would be counted too.
    ASSERT_TRUE(waitLoaded(helper));
    sensorHelperGetStabMatrices(helper, frame, mats, 3, late);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(output, kGaveUp), 1u) << output;
    // The early answer came from the history up to the gate, some 30 degrees short of the turn.
    EXPECT_GT(angleBetween({early[0], early[1], early[2], early[3]}, {late[0], late[1], late[2], late[3]}),
              0.3);
}

TEST_F(GatedReader, ExportWaitsPastTheBoundUntilTheLogPassesTheFrame) {
    const int64_t frame = 6 * kSecond + 500000000;
    // Outcome of the export wait: -1 while it lasts, 1 when the frame was reached, 0 when the log
    // ended first.
    std::atomic<int> reached{-1};
    testing::internal::CaptureStdout();
    std::thread exporter([&] { reached.store(sensorHelperWaitLoadedPast(helper, frame) ? 1 : 0); });
    // Four times the player's bound: the export is still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * algo::kStabMaxWaitMs));
    // A non-fatal check on purpose: a fatal one would return from the test with the exporter still
    // joinable, and its destructor would call std::terminate.
    EXPECT_EQ(reached.load(), -1);
    // 7 s lies past the frame's sensor time but before the end of the log, so the wait must end
    // through progress and not because loading finished.
    gate.store(7 * kSecond);
    exporter.join();
    EXPECT_EQ(reached.load(), 1);
    EXPECT_TRUE(helper->isLoading());
    float early[4], late[4];
    sensorHelperGetStabMatrices(helper, frame, nullptr, 0, early);
    gate.store(std::numeric_limits<int64_t>::max());
    ASSERT_TRUE(waitLoaded(helper));
    sensorHelperGetStabMatrices(helper, frame, nullptr, 0, late);
    const std::string output = testing::internal::GetCapturedStdout();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(early[i], late[i]) << i;
    // The history already covered the frame when the orientation was asked for, so the player's
    // limited wait never ran out.
    EXPECT_EQ(occurrences(output, kGaveUp), 0u) << output;
}

TEST_F(GatedReader, ExportWaitEndsWithTheLogShortOfTheFrame) {
    std::atomic<int> reached{-1};
    // The ten-second recording starts at 5 s and so ends near 15 s: 60 s can never be reached.
    std::thread exporter([&] { reached.store(sensorHelperWaitLoadedPast(helper, 60 * kSecond) ? 1 : 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * algo::kStabMaxWaitMs));
    EXPECT_EQ(reached.load(), -1);
    // Opening the gate lets the thread run out of records and clear the loading flag, which is
    // what ends this wait.
    gate.store(std::numeric_limits<int64_t>::max());
    exporter.join();
    EXPECT_EQ(reached.load(), 0);
    EXPECT_FALSE(helper->isLoading());
}

TEST(SensorHelperThreads, TwoHelpersLoadWhileTheUiThreadAsks) {
    const fs::path folder = orvex::test::tempDir() / "pair";
    const nlohmann::json truth = writeRecording(folder, "--duration 30 --accel-rate 400 --preview");
    SensorHelperHandle a = nullptr, b = nullptr;
    createSensorHelper(&a, folder.c_str(), 2900, 30, true);
    createSensorHelper(&b, folder.c_str(), 2900, 30, true);
    // The UI side asks for everything while both readers dispatch.
    int turns = 0;
    // The cap on turns keeps the loop from running forever if a reader never finishes; the checks
    // after it then decide.
    while ((a->isLoading() || b->isLoading()) && turns < 100000) {
        float mats[9 * 3], speed, km;
        std::vector<algo::SensorMarker> markers;
        for (SensorHelperHandle h : {a, b}) {
            // Sweeps the frames of the first ten seconds at about 30 per second and starts over,
            // so requests fall both behind and ahead of what the readers have dispatched.
            sensorHelperGetSmoothedStabMatrices(h, int64_t(turns % 300) * 33333333, mats, 3, nullptr);
            sensorHelperGetGpsInfo(h, 1000000000, &speed, &km);
            sensorHelperGetMarkers(h, &markers);
            sensorHelperHasGps(h);
            sensorHelperGetCalibrationInfo(h);
            (void)h->mGpsTrack->drawImage(0, 1000000000);
        }
        ++turns;
    }
    ASSERT_TRUE(waitLoaded(a));
    ASSERT_TRUE(waitLoaded(b));
    // Both read the same log to the same result: no shared state between the two readers.
    EXPECT_EQ(a->eventTypeCounts(), b->eventTypeCounts());
    // About 12.3 s into the 30 s recording. The filter is asked directly here, so the time is
    // sensor time, without the offset that the matrix getters apply.
    const int64_t t = int64_t(truth["start_ns"]) + 12345678901;
    const algo::Quaternion qa = a->filter.orientationAt(t), qb = b->filter.orientationAt(t);
    // Exact between the two helpers, which processed identical records; the comparison with the
    // true orientation below needs a tolerance, because the filter only estimates it.
    EXPECT_EQ(qa.x, qb.x);
    EXPECT_EQ(qa.w, qb.w);
    EXPECT_LT(angleBetween({qa.x, qa.y, qa.z, qa.w}, trueOrientation(truth, t)), 1e-3);
    releaseSensorHelper(&a);
    releaseSensorHelper(&b);
}
