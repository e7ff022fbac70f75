/*
 * Runs a desktop dialog program as a child process and takes the chosen path from its standard
 * output. The open and save functions build one argument list per program, and
 * firstInstalledDialog tries them in order through runDialog. Only kMissing leads to the next
 * program; a choice or a cancel ends the search. The stored notice runs when the list is
 * exhausted.
 */
#include "shell/FileDialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Log.h"

extern char** environ;

namespace {

enum class Outcome { kChosen, kCancelled, kMissing };

std::function<void()>& noDialogProgramNotice() {
    // Built on first use, so it exists whenever the setter or a dialog first asks for it.
    static std::function<void()> notice;
    return notice;
}

// Runs argv[0] (looked up on PATH) with its standard output read into `out`. kMissing when no
// such program is on PATH.
Outcome runDialog(const std::vector<std::string>& args, std::string& out) {
    int pipeFds[2];
    // Close-on-exec keeps both original pipe ends out of the child; the copy that dup2 makes as
    // standard output does not carry the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        logError("open dialog: pipe failed: %s", std::strerror(errno));
        return Outcome::kCancelled;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);

    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged until the spawn returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading. While it stayed open, read would never
    // report end of file and the loop would hang.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        if (spawned == ENOENT) return Outcome::kMissing;
        // Installed but not runnable (no access, a broken file): the next program may serve.
        logError("open dialog: %s could not start: %s", argv[0], std::strerror(spawned));
        return Outcome::kMissing;
    }

    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n > 0) {
            // A path may arrive in several pieces, so each read is appended.
            out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // End of file or a real error stops the loop; a read interrupted by a signal is tried
            // again.
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // The wait comes after the pipe is drained, because a child blocked on a full pipe could not
    // exit. It also reaps the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A dialog killed by a signal has no exit status and counts as cancelled too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Outcome::kCancelled;
    // The dialog ends the name with one line break.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    // Success with no output is a cancel, so kChosen always comes with a non-empty path.
    return out.empty() ? Outcome::kCancelled : Outcome::kChosen;
}

std::string joined(const std::vector<std::string>& patterns) {
    std::string text;
    // "*.mp4" and "*.jpg" become "*.mp4 *.jpg", with no leading space.
    for (const std::string& p : patterns) text += (text.empty() ? "" : " ") + p;
    return text;
}

// The first of `dialogs` that is installed decides; none installed is a cancel.
std::optional<std::string> firstInstalledDialog(const std::vector<std::vector<std::string>>& dialogs,
                                                const char* what) {
    for (const std::vector<std::string>& args : dialogs) {
        std::string path;
        const Outcome outcome = runDialog(args, path);
        if (outcome == Outcome::kChosen) return path;
        if (outcome == Outcome::kCancelled) return std::nullopt;
    }
    logWarning("%s: neither zenity nor kdialog can run; nothing can be chosen", what);
    // Tested first because calling an empty std::function throws.
    if (noDialogProgramNotice()) noDialogProgramNotice()();
    return std::nullopt;
}

}  // namespace

void setNoDialogProgramNotice(std::function<void()> notice) {
    noDialogProgramNotice() = std::move(notice);
}

std::optional<std::string> chooseFileWithDesktopDialog(const std::string& title,
                                                       const std::vector<std::string>& patterns) {
    const std::string filter = joined(patterns);
    return firstInstalledDialog(
        {{"zenity", "--file-selection", "--title=" + title, "--file-filter=" + filter},
         {"kdialog", "--title", title, "--getopenfilename", ".", filter}},
        "open dialog");
}

std::optional<std::string> saveFileWithDesktopDialog(const std::string& title, const std::string& proposal,
                                                     const std::vector<std::string>& patterns) {
    const std::string filter = joined(patterns);
    return firstInstalledDialog({{"zenity", "--file-selection", "--save", "--title=" + title,
                                  "--filename=" + proposal, "--file-filter=" + filter},
                                 {"kdialog", "--title", title, "--getsavefilename", proposal, filter}},
                                "save dialog");
}
