#pragma once
// Reading single values from properties files: text lines of a key, a separator ("=", ":" or
// white space) and a value, with backslash escapes. No comment lines, no continuation lines.
#include <string>

// The value of the first line whose key equals `key`; empty when the file cannot be opened or
// no line matches. White space is the characters 9 to 13 and 28 to 32; trailing white space
// stays part of the value. A line may end in CR LF.
std::string readProperty(const std::string& filePath, const std::string& key);

// readProperty converted like strtol with base 0 (decimal, "0x" hexadecimal, leading-zero
// octal; 0 without digits); 500 when the value is empty or missing.
int readPropertyInt(const std::string& filePath, const std::string& key);

// Appends in[start, start + length) to out with escapes resolved: "\t", "\r", "\n", "\f" give
// tab, CR, LF and form feed, "\uXXXX" is dropped (each non-hexadecimal character among the four
// logs "Malformed \uxxxx encoding."), a backslash before any other character gives that
// character. The range is clipped to the text.
void unescapePropertyValue(const std::string& in, std::string& out, int start, int length);
