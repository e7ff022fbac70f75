/*
 * Runs other programs without a shell, either to completion or while feeding their standard input
 * through a pipe. Both ways share spawn() and waitFor(). A PipeWriter goes through start(),
 * write() and finish(), and its destructor calls finish() if the stream is still open.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace synthcam {

namespace {

// For messages only: arguments are joined by spaces without quoting.
std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

// Starts argv with its standard input from `stdinFd` (-1: inherited); the pid or -1.
int spawn(const std::vector<std::string>& argv, int stdinFd, int closeFd) {
    std::vector<char*> args;
    // The pointers borrow argv's strings, which outlive the spawn call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        // The copy on descriptor 0 does not inherit close-on-exec, so it survives into the program
        // while the original is closed.
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
        posix_spawn_file_actions_addclose(&actions, stdinFd);
    }
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? int(pid) : -1;
}

int waitFor(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A program ended by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
    const int pid = spawn(argv, -1, -1);
    const int status = pid < 0 ? -1 : waitFor(pid);
    if (status != 0) std::fprintf(stderr, "synthcam: failed (%d): %s\n", status, joined(argv).c_str());
    return status;
}

PipeWriter::~PipeWriter() {
    if (mInput) finish();
}

bool PipeWriter::start(const std::vector<std::string>& argv) {
    mCommand = joined(argv);
    int fds[2];
    // Close-on-exec, so a second encoder started later does not hold this pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // A dying encoder must give a write error here, not kill the camera.
    std::signal(SIGPIPE, SIG_IGN);
    // The child must not keep the write end: holding it, it would never see the end of its own
    // input.
    mPid = spawn(argv, fds[0], fds[1]);
    // With the parent's read end closed, writing after the child has gone fails instead of filling
    // the pipe and blocking.
    close(fds[0]);
    if (mPid < 0) {
        close(fds[1]);
        std::fprintf(stderr, "synthcam: cannot start %s\n", mCommand.c_str());
        return false;
    }
    mInput = fdopen(fds[1], "wb");
    return mInput != nullptr;
}

bool PipeWriter::write(const void* data, size_t bytes) {
    return mInput && std::fwrite(data, 1, bytes, mInput) == bytes;
}

bool PipeWriter::finish() {
    // Closing comes before waiting: it flushes the buffered bytes and gives the child its end of
    // input. In the other order both processes could wait forever.
    if (mInput) std::fclose(mInput);
    mInput = nullptr;
    const int status = mPid < 0 ? -1 : waitFor(mPid);
    // The child has been reaped, so a repeated finish() does not wait on that pid again and
    // returns false.
    mPid = -1;
    if (status != 0) std::fprintf(stderr, "synthcam: failed (%d): %s\n", status, mCommand.c_str());
    return status == 0;
}

}  // namespace synthcam
