/*
 * Turns the text of lens numbers into floats. parseLensParams takes text holding a ";" or "," as
 * it is and sends other text through decipherParamText; it then picks the record at lensIndex and
 * stores the number behind each tag letter. The two exported functions wrap this parser and the
 * encrypting step, with an AES object created for each call.
 */
#include "stitch/LensParams.h"

#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "stitch/AES.h"

namespace {

// 255 marks a bad digit, which hexToBytes folds in without an error: "zz" gives (16 * 255 + 255) %
// 256 = 239.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 255;
}

// Numbers are read with the C locale whatever the program's global locale is.
double readNumber(const char* text) {
    // Created once on first use and kept for the life of the program, as each number parsed needs
    // it.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, nullptr, cLocale);
}

float narrow(double value) {
    // Converting a finite double beyond float range is undefined, so such values become infinities
    // first.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0 ? INFINITY : -INFINITY;
    return static_cast<float>(value);
}

int tagIndex(char c) {
    const char* p = std::strchr(kLensParamTags, c);
    // strchr also matches the terminating zero, so c itself must be tested.
    return (p && c) ? static_cast<int>(p - kLensParamTags) : -1;
}

}  // namespace

void LensParams::outputs(float* out[kLensParamCount]) {
    // The order must match kLensParamTags letter for letter, since tagIndex gives the position
    // used in this list.
    float* fields[kLensParamCount] = {&V, &A, &B, &C, &D, &E, &Y, &P, &R, &S, &M,
                                      &N, &T, &F, &G, &H, &I, &J, &K, &X, &U, &Z};
    for (int i = 0; i < kLensParamCount; ++i) out[i] = fields[i];
}

void hexToBytes(const char* text, size_t length, uint8_t* out) {
    for (size_t i = 0; i < length / 2; ++i)
        out[i] = static_cast<uint8_t>((16 * hexValue(text[2 * i]) + hexValue(text[2 * i + 1])) % 256);
}

void splitByAny(const std::string& text, const char* delimiters, std::vector<std::string>& out) {
    out.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::strchr(delimiters, text[i]) && text[i] != '\0') {
            // Empty parts are kept so that positions stay true: "a;;b" gives "a", "" and "b", and
            // lens 2 is "b".
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(text.substr(start));
}

std::string decipherParamText(const AES& aes, const std::string& hex) {
    const size_t n = hex.size() / 2;
    std::vector<uint8_t> buffer(n, 0);
    hexToBytes(hex.data(), hex.size(), buffer.data());
    // Only whole blocks can be deciphered; a partial last block has no plain text.
    const size_t whole = n - n % 16;
    if (whole != n)
        logWarning("lens-parameter cipher text of %zu bytes is not whole 16-byte blocks; last %zu dropped", n,
                   n - whole);
    aes.decrypt(buffer.data(), static_cast<int32_t>(whole));
    size_t end = 0;
    while (end < whole && buffer[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(buffer.data()), end);
}

bool parseLensParams(const AES& aes, int32_t lensIndex, const char* text, float* const out[kLensParamCount]) {
    if (lensIndex < 0) return false;
    std::string plain = text ? text : "";
    // Null or empty text takes the cipher path too, so its outputs are zeroed; it then splits into
    // one empty record, and lens 0 still succeeds.
    const bool plainForm = !plain.empty() && plain.find_first_of(";,") != std::string::npos;
    if (!plainForm) {
        plain = decipherParamText(aes, plain);
        for (int i = 0; i < kLensParamCount; ++i)
            if (out[i]) *out[i] = 0.0f;
    }

    std::vector<std::string> records;
    splitByAny(plain, ";", records);
    if (static_cast<size_t>(lensIndex) >= records.size()) return false;

    std::vector<std::string> fields;
    splitByAny(records[static_cast<size_t>(lensIndex)], ",", fields);
    for (const std::string& field : fields) {
        if (field.size() < 2) continue;
        for (const char c : field) {
            if (c < 'A' || c > 'j') continue;
            const int tag = tagIndex(c);
            if (tag < 0) continue;
            // In "A1.25" the A at position 0 selects the output and the number is read from
            // position 1; digits and the point lie below 'A' and are passed over.
            const size_t at = field.find(c);
            const float value = narrow(readNumber(field.c_str() + at + 1));
            if (out[tag]) *out[tag] = value;
        }
    }
    return true;
}

extern "C" bool DecryptParams(int32_t lensIndex, const char* text, float* V, float* A, float* B, float* C,
                              float* D, float* E, float* Y, float* P, float* R, float* S, float* M, float* N,
                              float* T, float* F, float* G, float* H, float* I, float* J, float* K, float* X,
                              float* U, float* Z) {
    float* const out[kLensParamCount] = {V, A, B, C, D, E, Y, P, R, S, M, N, T, F, G, H, I, J, K, X, U, Z};
    const auto aes = createAes(nullptr);
    return parseLensParams(*aes, lensIndex, text, out);
}

extern "C" const char* EncryptorString(const char* plain) {
    static std::string result;
    const auto aes = createAes(nullptr);
    result = encryptToHex(*aes, plain);
    return result.c_str();
}
