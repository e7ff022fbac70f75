#pragma once
// The console log: one line per call on standard output, printf-style, without time stamp,
// thread name or log file. When standard output is a terminal the line is coloured by severity
// (information white, warning bright yellow, error bright red) and the colour is set back to
// white after a warning or an error; piped or redirected output carries no escape codes.
// Callable from any thread; no lock is taken, so lines written by two threads at the same
// moment may interleave.

void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
