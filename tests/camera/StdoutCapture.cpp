/*
 * Points the standard output descriptor at a temporary file while the object lives, then restores
 * it and replays the file. Replacing the descriptor itself also catches output that bypasses
 * stdio.
 */
#include "tests/camera/StdoutCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "tests/support/TestSupport.h"

namespace orvex::test {

StdoutCapture::StdoutCapture() {
    static std::atomic<int> counter{0};
    mPath = (tempDir() / ("stdout-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".txt"))
                .string();
    // Text buffered before the capture must leave now, or it would land in the file.
    std::fflush(stdout);
    const int fd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    mSaved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

StdoutCapture::~StdoutCapture() {
    // Flushed while the descriptor still leads to the file, so the last lines are caught too.
    std::fflush(stdout);
    if (mSaved >= 0) {
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
    }
    // Echo what was caught, so a failing test's output still shows the log.
    const std::string caught = readFile(mPath);
    std::fwrite(caught.data(), 1, caught.size(), stdout);
    std::fflush(stdout);
    unlink(mPath.c_str());
}

std::string StdoutCapture::text() const {
    std::fflush(stdout);
    return readFile(mPath);
}

}  // namespace orvex::test
