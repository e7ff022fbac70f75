#pragma once
// Small stateless helpers shared by the whole program: UTF-8/UTF-16 text conversion, naming the
// calling thread and the pixel size of a JPEG file read from its frame header.
#include <string>
#include <vector>

// UTF-8 to UTF-16. Each element of the result holds one 16-bit unit (code points above U+FFFF
// become surrogate pairs), also where wchar_t is wider. Continuation bytes are taken by their
// low six bits without checking their top bits; over-long forms and encoded surrogates pass.
// Throws std::runtime_error "Invalid UTF-8" for a stray continuation or 11111xxx lead byte or a
// sequence cut off by the end, "Code point out of range" above U+10FFFF.
std::wstring utf8ToUtf16(const std::string& text);

// UTF-16 (one unit per element) to UTF-8. A high surrogate followed by a unit that is not a
// low surrogate throws std::runtime_error "Invalid UTF-16 surrogate pair"; a high surrogate at
// the very end and a lone low surrogate are encoded as code points of their own. An element
// above U+10FFFF throws "Code point out of range".
std::string utf16ToUtf8(const std::wstring& text);

// Text for functions that take narrow paths. Every text and path is UTF-8 here, so this is the
// text itself; an empty text for a null pointer.
std::string utf8ToAnsi(const char* text);

// Names the calling thread (shown by ps, top and debuggers). The system keeps at most 15 bytes,
// so longer names are cut there. True on success.
bool setThreadName(const std::string& name);

// The path with every byte outside A-Z a-z 0-9 "-._~/" written as %XX, as in file:// URIs.
std::string percentEncodePath(const std::string& path);

// `path` without the separators ("/" or "\\") it ends in, as a recording folder given as
// "VID_1/"; a path made of separators only keeps its first.
std::string withoutTrailingSeparators(const std::string& path);

// The part of `path` after its last "/" or "\\" (the whole text when it has neither), trailing
// separators not counted: "/m/VID_1/" gives "VID_1".
std::string lastPathElement(const std::string& path);

// Writes the whole text to the file descriptor, going on after short writes and EINTR. False on
// any write error (a full disk among them).
bool writeFully(int fd, const std::string& text);

// The width and height from the first baseline frame header (SOF0) of a JPEG file, without
// decoding it. False for a file that cannot be opened, is no JPEG, is progressive (no SOF0),
// is cut short or holds a segment length below 2.
bool readJpegSize(const std::string& path, int* width, int* height);
