#pragma once
// Collects what the program logs (standard output) while it lives, from every thread.
#include <string>

namespace orvex::test {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far.
    std::string text() const;
    bool contains(const std::string& piece) const { return text().find(piece) != std::string::npos; }

private:
    int mSaved = -1;
    std::string mPath;
};

}  // namespace orvex::test
