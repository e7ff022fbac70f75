/*
 * Re-executes the test program under a private session bus, starts a keyring daemon there and runs
 * the tests between its start and its stop. The environment variable ORVEX_KEYRING_SESSION marks
 * the second run, so control enters enterPrivateSessionBus twice: the first time the process is
 * replaced, the second time it falls through. startKeyring gives back the child's process id,
 * which stopKeyring needs to signal and reap it.
 */
#include "tests/camera/KeyringSession.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace orvex::test {

void enterPrivateSessionBus(int argc, char** argv) {
    if (std::getenv("ORVEX_KEYRING_SESSION")) return;
    // Set before the exec so that the new process inherits it; without the mark each run would
    // start another dbus-run-session.
    setenv("ORVEX_KEYRING_SESSION", "1", 1);
    std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("dbus-run-session", args.data());
    std::perror("dbus-run-session");
    std::exit(1);
}

bool busNameOwned(const std::string& name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned == TRUE;
}

pid_t startKeyring() {
    using namespace std::chrono_literals;
    const std::string runtime = (tempDir() / "runtime").string();
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int input[2];
    if (pipe(input) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        // The child must drop its copy of the write end too, or its standard input would never
        // reach end of file.
        close(input[1]);
        execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
               "--components=secrets", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    const char password[] = "orvex-test";
    (void)!write(input[1], password, sizeof password - 1);
    // End of file is what ends the password: the 10 characters went out without a newline or the
    // terminating zero.
    close(input[1]);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!busNameOwned("org.freedesktop.secrets") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    if (busNameOwned("org.freedesktop.secrets")) return pid;
    std::fprintf(stderr, "no keyring on the bus\n");
    stopKeyring(pid);
    return -1;
}

int runTestsWithKeyring(int argc, char** argv) {
    enterPrivateSessionBus(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const pid_t keyring = startKeyring();
    if (keyring < 0) return 1;
    const int result = RUN_ALL_TESTS();
    stopKeyring(keyring);
    return result;
}

void stopKeyring(pid_t keyring) {
    // The failure value -1 must not reach kill, where it means every process the user may signal.
    if (keyring <= 0) return;
    kill(keyring, SIGTERM);
    waitpid(keyring, nullptr, 0);
}

}  // namespace orvex::test
