// A program that leaves main while a download is running and the camera client is connected:
//     camera_exit_helper CAMERA_ADDRESS FILE_URL LOCAL_PATH
// Prints "exit began" when it returns from main, and "callback after exit" for any download
// callback made after that.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "camera/DownloadUtil.h"
#include "camera/OscUtil.h"

namespace {
// Trivially destructible, so still usable while static objects are destroyed.
std::atomic<bool> gExitBegan{false};
std::atomic<int> gProgress{0};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    OscUtil::connectTo(argv[1]);
    Editor::DownloadUtil::download(argv[2], argv[3], [](int32_t state, int64_t, int64_t) {
        if (gExitBegan) {
            std::printf("callback after exit %d\n", state);
            std::fflush(stdout);
        }
        if (state == 1) ++gProgress;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gProgress < 3 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (gProgress < 3) return 3;
    std::printf("exit began\n");
    std::fflush(stdout);
    gExitBegan = true;
    return 0;
}
