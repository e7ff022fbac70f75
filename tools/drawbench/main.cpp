// orvex_draw_bench: what the Orvex binary costs when its window has nothing new to show, and how
// often it draws while playing. Three runs of the program on an X display (run it under
// xvfb-run), each with a private HOME:
//   explorer  the explorer on a folder holding one recording, once its tiles are drawn;
//   paused    the player on that recording, paused on its first frame;
//   playing   the same player after L (loop) and Space.
// For each: the CPU the process took over the measured span (user + system, in % of one core, from
// /proc/<pid>/stat) and the frames it drew per second, counted as the X server's damage reports
// on the program's window (one per presented frame; a frame presented in pieces counts once, as
// the reports are taken as they come).
//
//   orvex_draw_bench --recording FOLDER [--orvex BINARY] [--seconds 20] [--settle 5] [--size WxH]
// FOLDER is a synthetic recording folder (the test run's <build>/recordings/h264). BINARY
// defaults to this build's Orvex. --size resizes the window to W x H pixels before the settling
// time (the X screen must be large enough). Keys and the pointer go through xdotool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/X11WindowSearch.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Seconds of CPU (user + system, all threads) the process has taken.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

class Program {
public:
    Program(const std::string& binary, const std::vector<std::string>& args, const fs::path& home,
            const fs::path& log) {
        mPid = fork();
        if (mPid == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
            dup2(fileno(stdout), STDERR_FILENO);
            std::vector<char*> argv = {strdup(binary.c_str())};
            for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(mPid, nullptr, WNOHANG) == mPid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    pid_t pid() const { return mPid; }

private:
    pid_t mPid = -1;
};

// The top-level window of the process (inside a window manager's frame too), 0 when none shows
// within 30 s.
Window findWindow(Display* d, pid_t pid) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
        if (pidAtom != None) {
            const Window w = orvex::test::x11::windowOfProcess(d, DefaultRootWindow(d), pidAtom, pid, 2);
            if (w) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

struct Figures {
    double cpuPercent = 0;
    double framesPerSecond = 0;
};

// Damage reports on `w` and the CPU of `pid` over `seconds`.
Figures measure(Display* d, Window w, int damageEvent, pid_t pid, double seconds) {
    const Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
    XSync(d, False);
    // Reports already queued belong to the time before.
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
    XDamageSubtract(d, damage, None, None);
    const double cpu0 = cpuSeconds(pid);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long frames = 0;
    while (Clock::now() < end) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damageEvent + XDamageNotify) {
                ++frames;
                XDamageSubtract(d, damage, None, None);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double span = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    f.cpuPercent = 100.0 * (cpuSeconds(pid) - cpu0) / span;
    f.framesPerSecond = double(frames) / span;
    XDamageDestroy(d, damage);
    XSync(d, False);
    return f;
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

// Keys go to the window under the pointer: it rests at the window's bottom-left corner.
void pressKey(Display* d, Window w, const std::string& key) {
    int x = 0, y = 0;
    Window child;
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    run("xdotool mousemove " + std::to_string(x + 4) + " " + std::to_string(y + a.height - 4) +
        " sleep 0.2 key --clearmodifiers " + key);
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary = std::string(ORVEX_BINARY_DIR) + "/Orvex";
    fs::path recording;
    double seconds = 20, settle = 5;
    int width = 0, height = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--orvex") binary = argv[i + 1];
        else if (key == "--recording") recording = argv[i + 1];
        else if (key == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (key == "--settle") settle = std::atof(argv[i + 1]);
        else if (key == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2) width = height = -1;
    }
    if (recording.empty() || !fs::is_directory(recording) || width < 0 || height < 0) {
        std::fprintf(stderr,
                     "usage: orvex_draw_bench --recording FOLDER [--orvex BINARY] [--seconds S] [--settle S] "
                     "[--size WxH]\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    Display* d = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (!d || !XDamageQueryExtension(d, &damageEvent, &damageError)) {
        std::fprintf(stderr, "orvex_draw_bench needs an X display with the DAMAGE extension\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("orvex_draw_bench." + std::to_string(getpid()));
    fs::create_directories(work / "media");
    const fs::path media = work / "media" / recording.filename();
    fs::copy(recording, media, fs::copy_options::recursive);
    std::printf("Orvex: %s\nspan: %.0f s after %.0f s to settle\n", binary.c_str(), seconds, settle);
    if (width > 0) std::printf("window: %d x %d\n", width, height);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool play;
    } cases[] = {
        {"idle explorer", {(work / "media").string()}, false},
        {"paused player", {media.string()}, false},
        {"playing player", {media.string()}, true},
    };
    int status = 0;
    for (const Case& c : cases) {
        const fs::path home = work / (std::string("home-") + std::to_string(&c - cases));
        fs::create_directories(home);
        std::fflush(stdout);  // the child must not inherit unwritten output
        Program orvex(binary, c.args, home, home / "orvex.log");
        const Window w = findWindow(d, orvex.pid());
        if (!w) {
            std::printf("%-15s no window (log: %s)\n", c.name, (home / "orvex.log").c_str());
            status = 1;
            continue;
        }
        if (width > 0 && height > 0)
            run("xdotool windowsize " + std::to_string(w) + " " + std::to_string(width) + " " + std::to_string(height));
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        if (c.play) {
            // The recording is two seconds long: L loops it.
            pressKey(d, w, "l");
            pressKey(d, w, "space");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const Figures f = measure(d, w, damageEvent, orvex.pid(), seconds);
        std::printf("%-15s CPU %6.1f %% of one core, %6.1f frames drawn per second\n", c.name, f.cpuPercent,
                    f.framesPerSecond);
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    std::error_code error;
    fs::remove_all(work, error);
    return status;
}
