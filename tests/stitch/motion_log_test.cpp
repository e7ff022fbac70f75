// The motion log read into a sensor helper: header, media timing, dispatch rules, the orientation
// against the writer's analytic trajectory, markers and GPS, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "motion_support.h"
#include "stitch/MotionLog.h"
#include "stitch/SensorHelperBmi270.h"

using namespace motiontest;
namespace fs = std::filesystem;

namespace {

// One recording of the writer's default trajectory, shared by the tests that only read it.
class KnownTrajectory : public RecordingSuite<KnownTrajectory> {
protected:
    // The shared helper is never released or fed by a test here, so results do not depend on which
    // test runs first.
    static void SetUpTestSuite() { load("known", "--preview --lens-mp4"); }
};

// True when t lies strictly closer than margin to the start or end of a segment. With a margin of
// 2,000,000 and a boundary at 5,000,000,000, 4,998,000,001 counts as near and 4,998,000,000 does
// not.
bool nearTurnBoundary(const nlohmann::json& truth, int64_t t, int64_t margin) {
    for (const auto& s : truth["segments"])
        for (const char* key : {"start_ns", "end_ns"})
            if (std::llabs(t - int64_t(s[key])) < margin) return true;
    return false;
}

// Packs three floats into the first 12 payload bytes, the layout the tests below use for
// accelerometer (type 1) and gyroscope (type 4) records. The copy goes through memcpy, so the
// payload needs no float alignment.
algo::ImuEvent floatEvent(int32_t type, int64_t t, float x, float y, float z) {
    algo::ImuEvent e;
    e.type = type;
    e.timeNs = t;
    const float v[3] = {x, y, z};
    std::memcpy(e.payload, v, sizeof v);
    return e;
}

// Packs two doubles back to back at payload bytes 0 and 8, as the GPS records of type 110 carry
// them.
algo::ImuEvent doubleEvent(int32_t type, int64_t t, double a, double b) {
    algo::ImuEvent e;
    e.type = type;
    e.timeNs = t;
    std::memcpy(e.payload, &a, 8);
    std::memcpy(e.payload + 8, &b, 8);
    return e;
}

}  // namespace

TEST_F(KnownTrajectory, HeaderAndTimingAreRead) {
    EXPECT_EQ(helper->mStabMode.load(), 3);  // axis flag 1
    const algo::Quaternion q = helper->mImuToCameraRotation.load();
    const auto& h = (*truth)["imu_to_camera"];
    // The JSON array is ordered x, y, z, w, so index 3 is the scalar part.
    EXPECT_NEAR(q.x, double(h[0]), 1e-7);
    EXPECT_NEAR(q.y, double(h[1]), 1e-7);
    EXPECT_NEAR(q.w, double(h[3]), 1e-7);
    EXPECT_EQ(helper->mCalibratedImuToCameraRotation.load().y, q.y);
    // The preview's ZuFirstFrameUs0 ties the log to the media's first frame.
    EXPECT_EQ(helper->mMp4Time, int64_t((*truth)["media_start_ns"]));
    EXPECT_EQ(helper->mMemomotionTimeMulti, 1.0);
    // Media height 2900 takes the 2001..3000 row.
    EXPECT_EQ(helper->mImuTimestampOffset.load(), 18000000);
    EXPECT_EQ(helper->mRollingShutterDuration.load(), 31467014);
    EXPECT_EQ(helper->mEventFileStopTime.load(), int64_t((*truth)["end_ns"]));
    // Gyroscope records over the span of all records (the early GPS fix included).
    const int64_t first =
        std::min<int64_t>(int64_t((*truth)["start_ns"]), int64_t((*truth)["media_start_ns"]) - 1000000000);
    // Dividing by 1e9 turns the span into seconds, so the rate below is in records per second. The
    // span must start at the earliest record of any type, not at the first gyroscope record, or
    // the expected rate would come out too high.
    const double span = double(int64_t((*truth)["end_ns"]) - first) / 1e9;
    EXPECT_NEAR(helper->mGyroscopeRate.load(), double((*truth)["record_counts"]["4"]) / span, 0.01);
}

TEST_F(KnownTrajectory, EveryRecordIsCountedByType) {
    const auto counts = helper->eventTypeCounts();
    int64_t total = 0;
    // JSON object keys are strings, so the type goes through stoi, which also accepts a minus
    // sign. The summed total complements the per-type checks: records of a type that the truth
    // does not list would show up only there.
    for (const auto& [type, n] : (*truth)["record_counts"].items()) {
        EXPECT_EQ(counts.at(std::stoi(type)), int64_t(n)) << "type " << type;
        total += int64_t(n);
    }
    EXPECT_EQ(helper->dispatchedCount(), total);
}

TEST_F(KnownTrajectory, OrientationMatchesTheAnalyticTrajectory) {
    // Tolerance: 1e-3 rad everywhere more than 2 ms away from a change of turn rate (where the
    // gyroscope's sample interval straddles the change); measured errors are far below it.
    const int64_t start = (*truth)["start_ns"], end = (*truth)["end_ns"];
    double worst = 0;
    // The probes stay 1 ms inside both ends, because past its last sample the filter just repeats
    // that sample. The step of about 3.33 ms is no round number, so successive probes fall at
    // shifting positions between sensor samples.
    for (int64_t t = start + 1000000; t < end - 1000000; t += 3333331) {
        if (nearTurnBoundary(*truth, t, 2000000)) continue;
        const algo::Quaternion q = helper->filter.orientationAt(t);
        const double e = angleBetween({q.x, q.y, q.z, q.w}, trueOrientation(*truth, t));
        worst = std::max(worst, e);
    }
    EXPECT_LT(worst, 1e-3);
    std::printf("worst orientation error %.3g rad\n", worst);
}

TEST_F(KnownTrajectory, MarkersLandAtTheirMediaTimes) {
    std::vector<algo::SensorMarker> markers;
    ASSERT_TRUE(sensorHelperGetMarkers(helper, &markers));
    const auto& expected = (*truth)["markers"];
    // An ASSERT, because the loop runs to markers.size() and uses the same index into expected.
    ASSERT_EQ(markers.size(), expected.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        // Marker times are media times in microseconds, unlike the nanoseconds of the sensor
        // clock.
        EXPECT_EQ(markers[i].time, int64_t(expected[i]["media_us"]));
        EXPECT_EQ(markers[i].duration, int64_t(expected[i]["duration"]));
    }
    // Unchanged in number: false and the caller's list untouched.
    markers[0].time = -7;
    // A refill would overwrite the -7 with the marker's real media time, so its survival shows
    // that the list was not touched.
    EXPECT_FALSE(sensorHelperGetMarkers(helper, &markers));
    EXPECT_EQ(markers[0].time, -7);
}

TEST_F(KnownTrajectory, GpsLapDistanceAndSpeed) {
    ASSERT_TRUE(sensorHelperHasGps(helper));
    const auto& gps = (*truth)["gps"];
    const double speed = gps["speed_mps"];
    const int64_t mediaStart = (*truth)["media_start_ns"];
    // The fix far away before the media start is ignored: every kept point lies on the lap.
    const double r = gps["radius_m"];
    for (const algo::GpsTrackPoint& p : helper->mGpsTrack->points()) {
        // With the origin on the lap's east point, the centre sits at x = -r, and adding r makes
        // the point relative to the centre. For r = 100 the northernmost point (-100, 100) becomes
        // (0, 100), again 100 from the centre.
        const double cx = p.x + r, cy = p.y;  // the origin is the lap's east point
        EXPECT_NEAR(std::hypot(cx, cy), r, 0.05);
    }
    // Distance along the thinned track against the arc length driven: the track starts one fix in
    // (the first fix is the origin and is skipped), lags by at most two skipped fixes, and its
    // chords are shorter than the arc by under 1.5 %.
    for (const auto& fix : gps["fixes"]) {
        const int64_t t = fix["time_ns"];
        float s = -1, km = -1;
        // Queries take media time, hence the subtraction of the media start. The -1 in both
        // outputs would fail the checks below if the call left them unwritten.
        sensorHelperGetGpsInfo(helper, t - mediaStart, &s, &km);
        EXPECT_FLOAT_EQ(s, float(speed));
        const double arc = fix["arc_m"];
        EXPECT_LE(km * 1000, arc + 0.01);
        // At 10 m/s and an arc of 400 m the bound is 394 - 30 - 0.5 = 363.5 m. Near the start it
        // is negative, so a track that has no length yet passes.
        EXPECT_GE(km * 1000, arc * 0.985 - 3 * speed - 0.5) << "at " << arc << " m";
    }
    const double lap = gps["lap_length_m"];
    EXPECT_NEAR(helper->mGpsTrack->totalDistance(), double(gps["fixes"].back()["arc_m"]),
                0.015 * lap + 3 * speed);
    // Stale speed: 2 s after the last record still the last speed, 4 s after it 0.
    const int64_t last = gps["fixes"].back()["time_ns"];
    float s = -1, km = -1;
    sensorHelperGetGpsInfo(helper, last - mediaStart + 2000000000, &s, &km);
    EXPECT_FLOAT_EQ(s, float(speed));
    sensorHelperGetGpsInfo(helper, last - mediaStart + 4000000000, &s, &km);
    EXPECT_EQ(s, 0);
    // Only the speed goes stale; the distance covered so far is still reported.
    EXPECT_GT(km, 0);
}

// Covers each source of the media start: the preview's key, the preview's movie header when the
// key is absent, the lens file, and no media at all, which leaves 0. The multiplier divides the
// key's time: 1,000,000 us is 1,000,000,000 ns, and halved gives the expected 500,000,000.
TEST(MotionLog, MediaTimingSources) {
    const fs::path base = orvex::test::tempDir() / "timing";
    struct Case {
        const char* name;
        std::string arguments;
        int64_t expectedMp4Time;
        double multi;
    } cases[] = {
        // ZuFirstFrameUs0 = 1,000,000 us with multiplier 2.
        {"key", "--media-start-ns 1000000000 --preview --memomotion 2", 500000000, 2},
        {"movieheader", "--media-start-ns 1000000000 --preview-without-key", 1000000000, 1},
        {"lensfile", "--media-start-ns 3000000000 --start-ns 2000000000 --lens-mp4", 3000000000, 1},
        {"none", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        writeRecording(folder, "--duration 2 --gps-rate 0 " + c.arguments);
        SensorHelperHandle helper = nullptr;
        createSensorHelper(&helper, folder.c_str(), 1080, 30, true);
        ASSERT_NE(helper, nullptr);
        // Read before waitLoaded and without load(), so the media timing has to be settled by the
        // time createSensorHelper returns. Dispatch depends on it too, since early GPS records are
        // dropped relative to mMp4Time.
        EXPECT_EQ(helper->mMp4Time, c.expectedMp4Time);
        EXPECT_EQ(helper->mMemomotionTimeMulti, c.multi);
        ASSERT_TRUE(waitLoaded(helper));
        releaseSensorHelper(&helper);
    }
}

// Axis flag 0 selects mode 2, and a quaternion with w = 0 is replaced by the identity even though
// y is 0.5. Camera type 5 swaps a nearly untouched rotation for a fixed turn of about 3.4 degrees
// around y, but keeps a clear one. That one, (0, 0.2, 0, 0.98), has a squared length of 1.0004 and
// must come back without being normalised.
TEST(MotionLog, HeaderVariants) {
    const fs::path base = orvex::test::tempDir() / "headers";
    struct Case {
        const char* name;
        std::string arguments;
        int mode;
        algo::Quaternion rotation;
    } cases[] = {
        {"flag0w0", "--axis-flag 0 --imu-to-camera 0,0.5,0,0", 2, {0, 0, 0, 1}},
        {"type5", "--camera-type 5 --imu-to-camera 0,0.00005,0,1", 3, {0, 0.030086, 0, 0.999547}},
        {"type5big", "--camera-type 5 --imu-to-camera 0,0.2,0,0.98", 3, {0, 0.2, 0, 0.98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        writeRecording(folder, "--duration 1 --gps-rate 0 " + c.arguments);
        SensorHelperHandle helper = nullptr;
        createSensorHelper(&helper, folder.c_str(), 1080, 30, true);
        // Waiting first makes sure the header has been taken in before its values are compared.
        ASSERT_TRUE(waitLoaded(helper));
        EXPECT_EQ(helper->mStabMode.load(), c.mode);
        const algo::Quaternion q = helper->mImuToCameraRotation.load();
        EXPECT_NEAR(q.x, c.rotation.x, 1e-6);
        EXPECT_NEAR(q.y, c.rotation.y, 1e-6);
        EXPECT_NEAR(q.z, c.rotation.z, 1e-6);
        EXPECT_NEAR(q.w, c.rotation.w, 1e-6);
        releaseSensorHelper(&helper);
    }
}

TEST(MotionLog, WithoutGravityOnlyTheGyroscopeBuildsTheHistory) {
    const fs::path folder = orvex::test::tempDir() / "nogravity";
    const nlohmann::json truth = writeRecording(folder, "--duration 10 --gps-rate 0");
    SensorHelperHandle helper = nullptr;
    createSensorHelper(&helper, folder.c_str(), 1080, 30, false);
    ASSERT_TRUE(waitLoaded(helper));
    // Counted, but no snap onto gravity: the orientation is the turn alone.
    EXPECT_EQ(helper->eventTypeCounts().at(1), int64_t(truth["record_counts"]["1"]));
    // Only a gravity correction initialises the filter, so predictions from the gyroscope leave
    // this false.
    EXPECT_FALSE(helper->filter.initialised());
    double worst = 0;
    for (int64_t t = int64_t(truth["start_ns"]) + 1000000; t < int64_t(truth["end_ns"]); t += 7777777) {
        const algo::Quaternion q = helper->filter.orientationAt(t);
        // Without gravity the history starts at the identity, so the last argument asks for the
        // true trajectory in that form. Probes near changes of turn rate are not skipped here, and
        // the bound of 2e-3 has to cover them as well.
        worst = std::max(worst, angleBetween({q.x, q.y, q.z, q.w}, trueOrientation(truth, t, false)));
    }
    EXPECT_LT(worst, 2e-3);
    releaseSensorHelper(&helper);
}

// Feeds records by hand to a helper without media, so each rule is seen on its own. The order
// matters: the filter integrates from the previous record's time, and the sign flip depends on the
// previous reading.
TEST(MotionLog, DispatchRules) {
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 0);
    ASSERT_NE(helper, nullptr);
    // Gyroscope y: a dead band below 0.015 and a sign flip after a jump of more than 60.
    algo::ImuEvent e = floatEvent(4, 1000000000, 0, 0.01f, 0);
    // The first gyroscope record only sets the start time; the second one is the first to be
    // integrated.
    helper->handleEvent(&e, 0, true);
    e = floatEvent(4, 2000000000, 0, 0.01f, 0);
    helper->handleEvent(&e, 0, true);
    // Without the dead band, 0.01 rad/s over 1 s would give w = cos(0.005), about 0.9999875, far
    // outside this tolerance.
    EXPECT_NEAR(helper->filter.orientationAt(2000000000).w, 1, 1e-15);  // 0.01 taken as 0
    e = floatEvent(4, 3000000000, 0, 100, 0);
    helper->handleEvent(&e, 0, true);
    EXPECT_EQ(helper->mGyroSign, -1.0f);
    // The flipped reading turned the other way: +100 rad/s read as -100 for 1 s.
    const algo::Quaternion q = helper->filter.orientationAt(3000000000);
    // The filter turns the world against the measured rate, so a reading of +100 would give
    // exp(-100 y). With the flipped sign it gives exp(+100 y). Modulo full turns the two still lie
    // about 1.06 rad apart, so the check can tell them from each other.
    const algo::Quaternion expected = algo::matrixToQuaternion(algo::rotationExp({0, 100, 0}));
    EXPECT_LT(angleBetween({q.x, q.y, q.z, q.w}, {expected.x, expected.y, expected.z, expected.w}), 1e-9);

    // GPS records earlier than half a second before the media start are ignored.
    helper->mMp4Time = 10000000000;
    // With the media start at 10 s the limit is 9.5 s: the fix at 9.4 s is dropped and the one at
    // 9.6 s is kept.
    algo::ImuEvent fix = doubleEvent(110, 9400000000, 8.0, 47.0);
    helper->handleEvent(&fix, 0, true);
    EXPECT_FALSE(sensorHelperHasGps(helper));
    fix.timeNs = 9600000000;
    helper->handleEvent(&fix, 0, true);
    EXPECT_TRUE(sensorHelperHasGps(helper));
    releaseSensorHelper(&helper);
}

TEST(MotionLog, AccelerometerDecimationIsPerHelper) {
    // Two helpers fed alternately: each uses its own first record and every fourth after it.
    SensorHelperHandle a = nullptr, b = nullptr;
    createSensorHelperWithRate(&a, 0);
    createSensorHelperWithRate(&b, 0);
    // If the count were shared, a would get the even counts and b the odd ones. No odd count is
    // among the used ones 0, 4, 8, so b's filter would never initialise.
    for (int i = 0; i < 8; ++i) {
        algo::ImuEvent e = floatEvent(1, 1000 + i, 0, 9.81f, 0);
        a->handleEvent(&e, 0, true);
        b->handleEvent(&e, 0, true);
    }
    // The counter holds the index of the latest record, not the number of records: eight records
    // leave 7.
    EXPECT_EQ(a->mAccelCounter, 7);
    EXPECT_EQ(b->mAccelCounter, 7);
    EXPECT_TRUE(a->filter.initialised());
    EXPECT_TRUE(b->filter.initialised());
    releaseSensorHelper(&a);
    releaseSensorHelper(&b);
}

TEST(MotionLog, PhotosTakeTheirOrientationFromXmp) {
    const fs::path base = orvex::test::tempDir() / "photos";
    struct Case {
        const char* file;
        const char* vector;
        // Null leaves the option out. Of the values tried only "1" selects mode 3; "true", "01"
        // and an absent value all give mode 2.
        const char* lockYaw;
        // Whether the vector parses into an orientation, which then becomes the single history
        // entry.
        bool sample;
        int mode;
    } cases[] = {
        {"a.jpg", "0,0,0,1", "1", true, 3},
        {"b.JPG", "0.1,0.2,0.3,0.927", nullptr, true, 2},  // upper-case extension is a photo too
        {"c.jpg", "0,0,1", "true", false, 2},              // three values: nothing added
        {"d.Jpg", "0,x,0,1", "01", false, 2},              // a field that is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string arguments = std::string("--photo ") + c.file + " --rotation-vector '" + c.vector + "'";
        if (c.lockYaw) arguments += std::string(" --lock-yaw ") + c.lockYaw;
        orvex::test::RunResult r = orvex::test::run("/usr/bin/python3 '" + writerScript().string() +
                                                    "' --out '" + base.string() + "' " + arguments);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        SensorHelperHandle helper = nullptr;
        createSensorHelper(&helper, (base / c.file).c_str(), 2880, 30, true);
        ASSERT_NE(helper, nullptr);
        // A photo is handled entirely inside createSensorHelper, so no waitLoaded is needed before
        // the checks.
        EXPECT_FALSE(helper->hasReaderThread());
        EXPECT_EQ(helper->mStabMode.load(), c.mode);
        EXPECT_EQ(helper->mMp4Time, 0);
        EXPECT_EQ(helper->filter.historySize(), c.sample ? 1u : 0u);
        if (c.sample) {
            float values[4];
            ASSERT_TRUE(algo::parseRotationVector(c.vector, values));
            // One sample answers for every time, so the 1 is arbitrary.
            const algo::Quaternion q = helper->filter.orientationAt(1);
            // The values must come back as parsed: the vector of b.JPG has a squared length of
            // 0.999329, and normalising it would shift x from 0.1 to about 0.10003.
            EXPECT_FLOAT_EQ(float(q.x), values[0]);
            EXPECT_FLOAT_EQ(float(q.w), values[3]);
        }
        releaseSensorHelper(&helper);
    }
}

// Cuts and alters one valid recording to cover each kind of damage. A file is a 64-byte header
// followed by 32-byte records, and whole records before a cut still count: 64 + 32 * 100 + 13
// bytes give 100 records and a partial one.
TEST(MotionLog, DamagedFilesGiveAClearErrorAndNoCrash) {
    const fs::path base = orvex::test::tempDir() / "damaged";
    const fs::path good = base / "good";
    const nlohmann::json truth = writeRecording(good, "--duration 3 --gps-rate 0");
    const int64_t total = truth["record_total"];
    std::ifstream in(good / "stabilization", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    struct Case {
        const char* name;
        std::string content;
        int64_t dispatched;
        const char* logged;  // a line the reader must print
    };
    std::string wrongMagic = bytes;
    wrongMagic.replace(0, 4, "BATS");
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::string garbage(64 + 32 * 500, '\0');
    for (char& c : garbage) c = char(rng());
    // Must follow the random fill, which would overwrite it. With a valid magic the reader goes
    // past the header and dispatches all 500 random records, instead of stopping as in the
    // wrongmagic case.
    garbage.replace(0, 4, "STAB");
    const Case cases[] = {
        {"cutmidrecord", bytes.substr(0, 64 + 32 * 100 + 13), 100, "partial last record"},
        {"wrongmagic", wrongMagic, 0, "wrong magic"},
        {"garbage", garbage, 500, "event count[500]"},
        {"headeronly", bytes.substr(0, 64), 0, "event count[0]"},
        {"short", bytes.substr(0, 40), 0, "event count[0]"},
        {"empty", "", 0, "event count[0]"},
        {"whole", bytes, total, "event count["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        fs::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the helper opens it. Empty content still creates the file.
        std::ofstream(folder / "stabilization", std::ios::binary) << c.content;
        SensorHelperHandle helper = nullptr;
        // Capturing has to start before the helper is created and end after waitLoaded, or lines
        // printed while loading could be missed.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        createSensorHelper(&helper, folder.c_str(), 1080, 30, true);
        ASSERT_NE(helper, nullptr);
        ASSERT_TRUE(waitLoaded(helper));
        const std::string output =
            testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(helper->dispatchedCount(), c.dispatched);
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        // Whatever was read, every query still answers.
        float mats[9 * 9];
        // No values are checked from here on, as garbage records may leave any orientation; the
        // calls only have to return.
        sensorHelperGetStabMatrices(helper, 1000000000, mats, 9, nullptr);
        std::vector<algo::SensorMarker> markers;
        sensorHelperGetMarkers(helper, &markers);
        float s, km;
        sensorHelperGetGpsInfo(helper, 0, &s, &km);
        releaseSensorHelper(&helper);
    }
    // Absurd record types are counted and otherwise ignored.
    const fs::path junk = base / "junk";
    const nlohmann::json junkTruth =
        writeRecording(junk, "--duration 2 --gps-rate 0 --junk-types 2147483647,-5,0");
    SensorHelperHandle helper = nullptr;
    createSensorHelper(&helper, junk.c_str(), 1080, 30, true);
    ASSERT_TRUE(waitLoaded(helper));
    // Record types are signed, so -5 keeps its own count.
    EXPECT_EQ(helper->eventTypeCounts().at(-5), int64_t(junkTruth["record_counts"]["-5"]));
    EXPECT_EQ(helper->dispatchedCount(), int64_t(junkTruth["record_total"]));
    releaseSensorHelper(&helper);
}

TEST(MotionLog, MissingLogLeavesAWorkingHelper) {
    const fs::path folder = orvex::test::tempDir() / "nolog";
    fs::create_directories(folder);
    SensorHelperHandle helper = nullptr;
    createSensorHelper(&helper, folder.c_str(), 1080, 30, true);
    ASSERT_NE(helper, nullptr);
    // Loading must still be reported as finished when there is no log to read, or callers would
    // wait in vain.
    ASSERT_TRUE(waitLoaded(helper));
    float mats[9];
    sensorHelperSetStabMode(helper, 0, 0.05f, 0);
    sensorHelperGetStabMatrices(helper, 0, mats, 1, nullptr);
    // Indices 0, 4 and 8 are the diagonal. Mode 0 only undoes the readout spread, and a single row
    // lies at the exposure middle, so the identity is expected.
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(mats[i], i % 4 == 0 ? 1.0f : 0.0f);
    EXPECT_FALSE(sensorHelperHasGps(helper));
    releaseSensorHelper(&helper);
}
