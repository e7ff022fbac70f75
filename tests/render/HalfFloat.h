/*
 * Converts a float to half-float bits by re-biasing the exponent and shortening the mantissa, and
 * decodes such bits again with plain arithmetic.
 */
#pragma once
// IEEE 754 half floats for test data (normal numbers, zero; no NaN or infinity).
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvex::test {

inline uint16_t toHalf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
    uint32_t mantissa = bits & 0x7fffffu;
    if (value == 0.0f || exponent <= 0) return uint16_t(sign);
    if (exponent >= 31) return uint16_t(sign | 0x7bffu);
    // round to nearest
    mantissa += 0x1000u;
    // A carry out of the mantissa means the value rounded up to the next power of two: 1.99999f
    // has exponent 15 here and becomes 0x4000, which is 2.0.
    if (mantissa & 0x800000u) {
        mantissa = 0;
        return uint16_t(sign | (uint32_t(exponent + 1) << 10));
    }
    return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

inline float fromHalf(uint16_t h) {
    const int exponent = (h >> 10) & 0x1f;
    const float mantissa = float(h & 0x3ff) / 1024.0f;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0) return sign * mantissa * std::ldexp(1.0f, -14);
    return sign * (1.0f + mantissa) * std::ldexp(1.0f, exponent - 15);
}

}  // namespace orvex::test
