#pragma once
// Pieces of JSON text written by hand, for request bodies whose exact bytes matter.
#include <string>

// The value as a JSON string literal, quotes included. Only the double quote, the backslash and
// control characters below 0x20 are escaped; every other byte, UTF-8 sequences among them, is
// kept as it is, so an ordinary value comes out with the same bytes between its quotes.
std::string jsonStringLiteral(const std::string& value);
