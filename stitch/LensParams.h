#pragma once
// The lens-parameter text: one record per lens, separated by ";", each a list of tagged numbers
// separated by "," (plain form), or the hexadecimal form of its AES cipher text (cipher form,
// any text with neither separator). The parser turns one lens's record into the 22 numbers of
// LensParams. Stateless; callable from any thread (except EncryptorString, see below).
#include <cstdint>
#include <string>
#include <vector>

#include "stitch/StitchExport.h"

class AES;

// The 22 tag letters in the order DecryptParams returns them.
inline constexpr char kLensParamTags[] = "VABCDEYPRSMNTFGHIJKXUZ";
inline constexpr int kLensParamCount = 22;

// The 22 numbers of one lens, in tag order.
struct LensParams {
    float V = 0, A = 0, B = 0, C = 0, D = 0, E = 0, Y = 0, P = 0, R = 0, S = 0, M = 0, N = 0, T = 0, F = 0,
          G = 0, H = 0, I = 0, J = 0, K = 0, X = 0, U = 0, Z = 0;

    // The 22 output pointers in tag order, for parseLensParams.
    void outputs(float* out[kLensParamCount]);
};

// Parses the record of one lens. out holds 22 pointers in tag order; a null pointer is skipped.
// The cipher form first sets every output to 0; the plain form leaves the letters the record
// does not name as they were. False for a negative lens index or a missing record.
bool parseLensParams(const AES& aes, int32_t lensIndex, const char* text, float* const out[kLensParamCount]);

// The plain text of a cipher-form text (hexadecimal digits, no "PE" header): the digit pairs
// as bytes, deciphered as whole 16-byte blocks under aes (a partial last block is dropped with a
// warning), up to the first zero byte.
std::string decipherParamText(const AES& aes, const std::string& hex);

// Decodes length / 2 digit pairs; a character that is not a hexadecimal digit counts as 255.
void hexToBytes(const char* text, size_t length, uint8_t* out);
// Splits at every occurrence of any delimiter character; never returns an empty list.
void splitByAny(const std::string& text, const char* delimiters, std::vector<std::string>& out);

extern "C" {
// Parses one lens's record under the default key into 22 outputs in tag order. The text must not
// carry the 16-character "PE" header.
ORVEX_STITCH_API bool DecryptParams(int32_t lensIndex, const char* text, float* V, float* A, float* B,
                                    float* C, float* D, float* E, float* Y, float* P, float* R, float* S,
                                    float* M, float* N, float* T, float* F, float* G, float* H, float* I,
                                    float* J, float* K, float* X, float* U, float* Z);
// The stored (hexadecimal cipher) form of a plain text under the default key. The result is held
// in one program-wide text until the next call: not for use from two threads at once.
ORVEX_STITCH_API const char* EncryptorString(const char* plain);
}
