#pragma once
// Runs the Orvex program as a child process with extra environment ("NAME=value" sets, a bare
// "NAME" removes), collects what it prints into a file of the test's temp folder, and waits for
// it with a time limit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace orvex::test {

// How many lines of `text` start with `head` (a program's log lines of one kind).
inline size_t linesStartingWith(const std::string& text, const std::string& head) {
    size_t n = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (text.compare(at, head.size(), head) == 0) ++n;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

class OrvexProcess {
public:
    // `cwd`: the folder the program is run in (empty: the test's own).
    OrvexProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& tag, const std::string& cwd = "")
        : mLogPath((tempDir() / (tag + ".log")).string()) {
        const std::string binary = std::string(std::getenv("ORVEX_BINARY_DIR")) + "/Orvex";
        mPid = fork();
        if (mPid == 0) {
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            for (const std::string& kv : env) {
                if (kv.find('=') == std::string::npos) {
                    unsetenv(kv.c_str());  // a bare name removes the variable
                } else {
                    putenv(strdup(kv.c_str()));
                }
            }
            FILE* out = std::freopen(mLogPath.c_str(), "w", stdout);
            if (out) dup2(fileno(stdout), STDERR_FILENO);
            std::vector<char*> argv;
            argv.push_back(strdup(binary.c_str()));
            for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
    }
    ~OrvexProcess() {
        if (mPid > 0 && !mDone) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }

    pid_t pid() const { return mPid; }

    // The exit code, -1 when it has not ended within the limit, 128 + signal when killed.
    int wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            const pid_t r = waitpid(mPid, &status, WNOHANG);
            if (r == mPid) {
                mDone = true;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    bool running() {
        if (mDone) return false;
        return waitpid(mPid, nullptr, WNOHANG) == 0;
    }

    void terminate() { kill(mPid, SIGTERM); }
    void killHard() { kill(mPid, SIGKILL); }

    std::string output() const {
        std::ifstream in(mLogPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits until the program has logged `text`.
    bool waitForOutput(const std::string& text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string mLogPath;
    pid_t mPid = -1;
    bool mDone = false;
};

}  // namespace orvex::test
