#pragma once
// Log lines of the camera link never show its credentials.
#include <string>

// The mask printed in place of a credential's value.
extern const char* const kCredentialMask;

// The text with the value of every "_auth", "authCode" and "sessionId" member replaced by the
// mask. Works on text, not on parsed JSON, so cut or malformed bodies and bare words are masked
// too: after the quoted key, optional blanks and a colon, a quoted value is masked up to its
// closing quote (escapes honoured) or the end of the text, and a bare value up to the next
// comma, closing brace or bracket, or blank.
std::string maskCredentials(const std::string& text);

// The longest reply body a log line shows; longer ones are cut and say how long they were.
inline constexpr size_t kLoggedBodyBytes = 512;

// A reply body made fit for one log line: control characters (C0, DEL and C1, so no terminal
// escape and no line break gets through) are dropped, the credentials are masked as above, and
// a body longer than kLoggedBodyBytes is cut at a character boundary with "... (N bytes)" added.
std::string loggableBody(const std::string& body);
