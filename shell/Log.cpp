/*
 * Formats a message and prints it as one line on standard output. Each severity function passes
 * its own colour and its variable arguments to writeLine.
 */
#include "shell/Log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace {

void writeLine(const char* colour, const char* format, va_list args) {
    const bool terminal = isatty(fileno(stdout));
    if (terminal) std::fputs(colour, stdout);
    std::vfprintf(stdout, format, args);
    // The reset precedes the line break, so the colour does not reach later output.
    if (terminal) std::fputs("\033[0m", stdout);
    std::fputc('\n', stdout);
    // Flushed at once, so the line is not left in the buffer if the program ends abruptly.
    std::fflush(stdout);
}

}  // namespace

void logInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine("\033[37m", format, args);
    va_end(args);
}

void logWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine("\033[93m", format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine("\033[91m", format, args);
    va_end(args);
}
