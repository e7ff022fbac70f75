#pragma once
// The stored form in which a camera keeps its lens-parameter text: the plain text followed by 1
// to 16 zero bytes up to whole 16-byte blocks, enciphered block by block with AES-128 (ECB) and
// written as two upper-case hexadecimal digits a byte. Made with OpenSSL's cipher, not the
// stitching library's, so that a fixture's cipher text is an independent truth for the reader.
#include <cstdint>
#include <string>

namespace synthcam {

// False with a message when the cipher fails.
bool encipherParamText(const std::string& plain, const uint8_t key[16], std::string& hex);

}  // namespace synthcam
