/*
 * Captures what the process writes to standard output by moving descriptor 1 onto the slave side
 * of a pseudo-terminal while a reader thread collects the bytes from the master side. Stopping
 * puts the saved descriptor back, joins the thread, and only then splits the text into coloured
 * lines. The text buffer has no lock, so it may be read only after that join. The filters at the
 * end work on the finished list.
 */
#include "tests/tracker/TerminalLog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orvex::test {

namespace {

std::string colourOf(const std::string& sequence) {
    if (sequence == "\033[91m") return "red";
    if (sequence == "\033[93m") return "yellow";
    if (sequence == "\033[37m") return "white";
    // Dropping the escape character keeps the name printable in a test failure: "\033[0m" becomes
    // "other:[0m".
    return "other:" + sequence.substr(1);
}

std::vector<LogLine> splitLines(const std::string& text) {
    std::vector<LogLine> lines;
    std::string colour;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A terminal's output processing normally turns "\n" into "\r\n", so the carriage return
        // has to go before texts are compared.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Leading escape sequences: the last one colours the line.
        while (line.size() >= 2 && line[0] == '\033' && line[1] == '[') {
            const size_t m = line.find('m');
            if (m == std::string::npos) break;
            colour = colourOf(line.substr(0, m + 1));
            line.erase(0, m + 1);
        }
        if (!line.empty()) lines.push_back({colour, line});
        // A colour never carries over to the next line; a line without its own escape gets "".
        colour.clear();
    }
    return lines;
}

}  // namespace

TerminalLog::TerminalLog() {
    mMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (mMaster < 0 || grantpt(mMaster) != 0 || unlockpt(mMaster) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const int slave = open(ptsname(mMaster), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("no pseudo-terminal slave");
    // Text buffered earlier must still reach the old standard output, not the capture.
    std::fflush(stdout);
    mSavedStdout = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    // Drained all along, so a long log never fills the terminal's buffer and blocks the writer.
    mReader = std::thread([this] {
        char buffer[4096];
        for (;;) {
            pollfd p{mMaster, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                if (mStopped) return;  // stopped and drained
                continue;
            }
            const ssize_t n = read(mMaster, buffer, sizeof buffer);
            // On Linux the read fails once the last slave descriptor is closed and the data is
            // drained, so the thread may also end here.
            if (n <= 0) return;
            mText.append(buffer, size_t(n));
        }
    });
}

TerminalLog::~TerminalLog() {
    if (mSavedStdout >= 0) stop();
}

std::vector<LogLine> TerminalLog::stop() {
    std::fflush(stdout);
    dup2(mSavedStdout, STDOUT_FILENO);
    close(mSavedStdout);
    // Marks the capture as ended, so the destructor does not stop it a second time.
    mSavedStdout = -1;
    mStopped = true;  // the reader ends at the next quiet poll, everything read
    mReader.join();
    close(mMaster);
    mMaster = -1;
    return splitLines(mText);
}

std::vector<LogLine> linesWith(const std::vector<LogLine>& lines, const std::string& colour,
                               const std::string& part) {
    std::vector<LogLine> found;
    for (const auto& line : lines)
        if (line.colour == colour && line.text.find(part) != std::string::npos) found.push_back(line);
    return found;
}

std::vector<LogLine> linesOf(const std::vector<LogLine>& lines, const std::string& colour) {
    return linesWith(lines, colour, "");
}

}  // namespace orvex::test
