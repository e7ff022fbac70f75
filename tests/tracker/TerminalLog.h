#pragma once
// Standard output on a pseudo-terminal for the length of a test step, so that the log lines come
// back with the colour the library gives them on a console. Lines are split at the newline; the
// colour of a line is the last escape sequence written before its text.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvex::test {

struct LogLine {
    std::string colour;  // "white", "yellow", "red", or "" for a line without an escape
    std::string text;
};

class TerminalLog {
public:
    TerminalLog();   // standard output goes to the terminal from here on
    ~TerminalLog();  // restores standard output if stop() was not called

    // Restores standard output and returns every non-empty line written meanwhile.
    std::vector<LogLine> stop();

private:
    int mMaster = -1;
    int mSavedStdout = -1;
    std::atomic<bool> mStopped{false};
    std::string mText;
    std::thread mReader;
};

// The lines of the given colour whose text contains `part`.
std::vector<LogLine> linesWith(const std::vector<LogLine>& lines, const std::string& colour,
                               const std::string& part);
// All the lines of the given colour.
std::vector<LogLine> linesOf(const std::vector<LogLine>& lines, const std::string& colour);

}  // namespace orvex::test
