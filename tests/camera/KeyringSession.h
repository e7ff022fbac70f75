#pragma once
// A keyring of the test's own: the program runs itself again inside dbus-run-session (a private
// session bus), then starts gnome-keyring-daemon on it with a new login keyring unlocked by a
// password, and stops it at the end.
#include <sys/types.h>

#include <string>

namespace orvex::test {

// Call first in main: re-runs the program inside dbus-run-session unless it runs there already
// (it does not return then). Returns normally inside the private bus.
void enterPrivateSessionBus(int argc, char** argv);
// Starts the daemon and waits until it owns the Secret Service's name; its process id, or -1.
pid_t startKeyring();
void stopKeyring(pid_t keyring);
// The whole main of a keyring test: the private bus, the keyring, the tests, the keyring's end.
int runTestsWithKeyring(int argc, char** argv);
// True once a process owns the name on the session bus (asked without activating it).
bool busNameOwned(const std::string& name);

}  // namespace orvex::test
