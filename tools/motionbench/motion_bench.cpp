// Times loading a one-hour motion log into a sensor helper and answering stabilisation requests.
//
//   orvex_motion_bench [--minutes N] [--folder DIR] [--keep]
//
// The log is written by tools/motionlog/write_motion_log.py at the camera's rates: gyroscope and
// accelerometer 800 and 400 records per second, gravity 100, frame times 30, GPS 1 (about 4.8
// million records, 150 MB for an hour). The folder is removed afterwards unless --keep is given.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "stitch/SensorHelperApi.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int main(int argc, char** argv) {
    int minutes = 60;
    bool keep = false;
    fs::path folder = fs::temp_directory_path() / ("orvex-motion-bench-" + std::to_string(getpid()));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--minutes" && i + 1 < argc) {
            minutes = std::atoi(argv[++i]);
        } else if (a == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (a == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: %s [--minutes N] [--folder DIR] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (minutes <= 0) {
        std::fprintf(stderr, "--minutes must be positive\n");
        return 2;
    }

    const std::string writer = std::string(ORVEX_SOURCE_DIR) + "/tools/motionlog/write_motion_log.py";
    const std::string command = "/usr/bin/python3 '" + writer + "' --out '" + folder.string() +
                                "' --duration " + std::to_string(minutes * 60) +
                                " --gyro-rate 800 --accel-rate 400 --gravity-rate 100 --fps 30 --gps-rate 1"
                                " --preview --no-truth";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "writing the motion log failed: %s\n", command.c_str());
        return 1;
    }
    const double writeSeconds = secondsSince(start);
    const auto bytes = fs::file_size(folder / "stabilization");
    const long long records = static_cast<long long>((bytes - 64) / 32);

    start = Clock::now();
    SensorHelperHandle helper = nullptr;
    createSensorHelper(&helper, folder.c_str(), 2900, 30, true);
    if (!helper) {
        std::fprintf(stderr, "the sensor helper could not be created\n");
        return 1;
    }
    while (helper->isLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The reader pauses 200 ms after dispatching before it reports; that pause is not loading.
    const double loadSeconds = secondsSince(start) - 0.2;

    // Requests as the sphere pass makes them: 9 rolling-shutter matrices per frame.
    sensorHelperSetStabMode(helper, 2, 0.05f, 0);
    const int requests = 100000;
    float mats[9 * 9], smooth[4] = {0, 0, 0, 0};
    start = Clock::now();
    for (int i = 0; i < requests; ++i) {
        const int64_t t = (int64_t(i) * 33366667) % (int64_t(minutes) * 60 * 1000000000);
        sensorHelperGetSmoothedStabMatrices(helper, t, mats, 9, smooth);
    }
    const double requestSeconds = secondsSince(start);
    releaseSensorHelper(&helper);
    if (!keep) fs::remove_all(folder);

    std::printf("motion log: %d min, %lld records, %.1f MB (written in %.1f s)\n", minutes, records,
                double(bytes) / 1e6, writeSeconds);
    std::printf("load: %.3f s, %.2f million records/s\n", loadSeconds, double(records) / loadSeconds / 1e6);
    std::printf("stabilisation: %.2f us per 9-matrix request\n", requestSeconds / requests * 1e6);
    return 0;
}
