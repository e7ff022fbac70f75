// Serves a fake camera on 127.0.0.1 until interrupted:
//     orvex_fakecamera FOLDER [PORT] [--demo]
// The files of FOLDER are the camera's entries; with --demo the folder is first filled with the
// demonstration card (45 entries: photos, videos, a dual-lens recording and a photo group), which
// the camera then lists. With no port an ephemeral one is taken; the address is printed on the
// first line.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <cstring>

#include "tests/camera/FakeCameraMedia.h"
#include "tests/camera/FakeOscCamera.h"

int main(int argc, char** argv) {
    const bool demo = argc >= 3 && std::strcmp(argv[argc - 1], "--demo") == 0;
    if (demo) --argc;
    if (argc < 2 || argc > 3 || !std::filesystem::is_directory(argv[1])) {
        std::fprintf(stderr, "usage: %s FOLDER [PORT] [--demo]\n", argv[0]);
        return 2;
    }
    const int port = argc == 3 ? std::atoi(argv[2]) : 0;
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "bad port %s\n", argv[2]);
        return 2;
    }
    // Blocked before the server's threads start, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    orvex::test::FakeOscCamera camera(argv[1]);
    if (!camera.start(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (demo) orvex::test::makeDemoCard(camera, argv[1]);
    std::printf("%s\n", camera.address().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    camera.stop();
    return 0;
}
