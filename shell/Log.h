#pragma once
// One-line console messages, coloured by severity when standard output is a terminal.
// Callable from any thread; lines are printf-style with no time stamp.

void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
