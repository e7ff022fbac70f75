// Console log lines: coloured on a terminal, plain when piped.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/Log.h"

namespace {

std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;  // end of pipe, or EIO once the pseudo-terminal's child has gone
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

void writeThreeLines() {
    logInfo("info [%d]", 1);
    logWarning("warning [%s]", "two");
    logError("error [%.1f]", 3.0);
}

}  // namespace

TEST(Log, PipedOutputCarriesNoEscapeCodes) {
    std::fflush(stdout);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(fds[1], STDOUT_FILENO), STDOUT_FILENO);
    close(fds[1]);
    writeThreeLines();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    const std::string text = readAll(fds[0]);
    close(fds[0]);
    EXPECT_EQ(text, "info [1]\nwarning [two]\nerror [3.0]\n");
}

TEST(Log, TerminalShowsThreeColoursAndResetsToWhite) {
    std::fflush(stdout);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeThreeLines();
        _exit(0);
    }
    const std::string text = readAll(master);
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The terminal turns each line feed into CR LF. White after the warning and after the error.
    EXPECT_EQ(text,
              "\033[37minfo [1]\r\n"
              "\033[93mwarning [two]\r\n\033[37m"
              "\033[91merror [3.0]\r\n\033[37m");
}
