#include "base/Log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace {

// ANSI stand-ins for the console text attributes 0x7 (white), 0xE (bright yellow) and
// 0xC (bright red).
constexpr const char* kWhite = "\033[37m";
constexpr const char* kBrightYellow = "\033[93m";
constexpr const char* kBrightRed = "\033[91m";

void writeLine(const char* colour, bool resetToWhite, const char* format, va_list args) {
    // Asked on every line: standard output may be redirected while the program runs.
    const bool terminal = isatty(fileno(stdout)) == 1;
    if (terminal) std::fputs(colour, stdout);
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
    if (terminal && resetToWhite) std::fputs(kWhite, stdout);
    std::fflush(stdout);
}

}  // namespace

void logInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(kWhite, false, format, args);
    va_end(args);
}

void logWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(kBrightYellow, true, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(kBrightRed, true, format, args);
    va_end(args);
}
