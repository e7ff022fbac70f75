#pragma once
// Shared pieces of the motion-sensor tests: running the motion-log writer, reading its truth and
// the analytic orientation of its trajectory.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "stitch/SensorHelperApi.h"
#include "tests/support/TestSupport.h"

namespace motiontest {

inline std::filesystem::path writerScript() {
    return orvex::test::sourcePath("tools/motionlog/write_motion_log.py");
}

// Runs the writer into `folder` with extra arguments; fails the test when it does not succeed.
inline nlohmann::json writeRecording(const std::filesystem::path& folder, const std::string& arguments) {
    const std::string command =
        "/usr/bin/python3 '" + writerScript().string() + "' --out '" + folder.string() + "' " + arguments;
    const orvex::test::RunResult r = orvex::test::run(command);
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
    std::ifstream in(folder / "truth.json");
    if (!in) return {};
    return nlohmann::json::parse(in);
}

// Waits until the helper's reader has finished (bounded, so a hang fails instead of blocking).
inline bool waitLoaded(SensorHelperHandle helper, int seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (helper->isLoading()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One recording written once per test suite and read into one helper (media height 2900 at
// 30 fps, gravity used) that the suite's tests share. Tag makes each suite's statics its own.
template <typename Tag>
class RecordingSuite : public ::testing::Test {
protected:
    static void load(const char* name, const std::string& arguments) {
        folder = new std::filesystem::path(orvex::test::tempDir() / name);
        truth = new nlohmann::json(writeRecording(*folder, arguments));
        createSensorHelper(&helper, folder->c_str(), 2900, 30, true);
        ASSERT_NE(helper, nullptr);
        ASSERT_TRUE(waitLoaded(helper));
    }
    static void TearDownTestSuite() {
        releaseSensorHelper(&helper);
        delete truth;
        delete folder;
        truth = nullptr;
        folder = nullptr;
    }
    static inline std::filesystem::path* folder = nullptr;
    static inline nlohmann::json* truth = nullptr;
    static inline SensorHelperHandle helper = nullptr;
};

struct Quat {
    double x = 0, y = 0, z = 0, w = 1;
};

inline Quat multiply(const Quat& p, const Quat& q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

inline Quat conjugate(const Quat& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

inline Quat fromJson(const nlohmann::json& j) {
    return {j[0], j[1], j[2], j[3]};
}

// Rotation angle between two (not necessarily unit) quaternions, either sign.
inline double angleBetween(const Quat& a, const Quat& b) {
    const double na = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w);
    const double nb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w);
    const double d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) / (na * nb);
    return 2 * std::acos(std::min(1.0, d));
}

// The writer's trajectory: turned angle about the gravity axis at a sensor time.
inline double turnedAngle(const nlohmann::json& truth, int64_t t) {
    double total = 0;
    for (const auto& s : truth["segments"]) {
        const int64_t lo = s["start_ns"], hi = s["end_ns"];
        if (t <= lo) continue;
        total += double(s["rate"]) * double(std::min(t, hi) - lo) * 1e-9;
    }
    return total;
}

// True orientation (world into sensor frame) at a sensor time; `snapped` false leaves out the
// initial orientation that the first accelerometer sample sets.
inline Quat trueOrientation(const nlohmann::json& truth, int64_t t, bool snapped = true) {
    const double a = -turnedAngle(truth, t);
    const auto& g = truth["turn_axis"];
    const Quat turn{double(g[0]) * std::sin(a / 2), double(g[1]) * std::sin(a / 2),
                    double(g[2]) * std::sin(a / 2), std::cos(a / 2)};
    return snapped ? multiply(turn, fromJson(truth["initial_orientation"])) : turn;
}

// World direction v seen in the frame that q maps world directions into.
inline void rotate(const Quat& q, const double v[3], double out[3]) {
    const Quat p{v[0], v[1], v[2], 0};
    const Quat r = multiply(multiply(q, p), conjugate(q));
    out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

}  // namespace motiontest
