// Builds the program's 21 colour-filter looks. Each look is a short chain of colour operations
// (exposure, white balance, tone curve, saturation and vibrance, split toning, fade) chosen to fit
// its name; the chain is sampled on a 33 x 33 x 33 grid into a lookup table of RGB half floats
// (little-endian, red fastest, 0..1), and an authored sample picture of sky, hills, grass, water
// and a face is run through the table (trilinear) into the 120 x 140 baseline JPEG thumbnail.
// Writes lut_<id>.bin, thumb_<id>.jpg and FilterPresetData.S (which embeds both for every
// preset, in table order, under orvexFilterLut<id> and orvexFilterThumb<id> with their sizes).
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 33;
constexpr int kThumbW = 120;
constexpr int kThumbH = 140;

using Rgb = std::array<float, 3>;

struct Look {
    int id;
    float exposure = 0;     // stops
    float temperature = 0;  // + warmer, - cooler
    float tint = 0;         // + magenta, - green
    float contrast = 0;     // + S-curve, - flatter
    float saturation = 0;   // added to the chroma factor
    float vibrance = 0;     // added to the chroma factor, more for dull colours
    Rgb shadowTone{0, 0, 0};
    Rgb highlightTone{0, 0, 0};
    float fade = 0;         // lifted blacks
    float greens = 0;       // chroma boost of greens
    float blues = 0;        // chroma boost of blues and cyans
};

// The looks, in the program's preset order.
const Look kLooks[] = {
    {1004, 0.05f, 0.02f, 0, 0.10f, 0.08f, 0.10f},                                        // Natural
    {1002, -0.05f, -0.05f, 0, 0.35f, 0.15f, 0.10f, {0, 0, 0}, {0, 0, 0}, -0.02f},        // Dehaze
    {1001, 0.05f, 0.03f, 0, 0.25f, 0.35f, 0.20f},                                        // Vivid
    {1003, 0, -0.05f, -0.10f, 0.15f, 0.05f, 0.10f, {0, 0.03f, 0.01f}, {0, 0, 0}, 0, 0.45f},  // Emerald
    {1005, 0, -0.25f, 0, 0.15f, 0.10f, 0.15f, {0, 0.01f, 0.04f}, {0, 0, 0}, 0, 0, 0.45f},    // Azure
    {2001, 0.10f, 0.05f, 0.03f, -0.05f, -0.05f, 0.05f},                                  // Pure
    {2002, 0.30f, -0.05f, 0.05f, -0.10f, -0.15f, 0, {0, 0, 0}, {0.02f, 0.02f, 0.04f}, 0.03f},  // Pearl
    {3003, 0, 0.15f, 0, 0.20f, 0.10f, 0.15f, {0.02f, 0.01f, 0}, {0, 0, 0}, 0, 0.20f},    // Hiking
    {3004, 0.15f, -0.35f, 0, 0.20f, -0.05f, 0.10f, {0, 0, 0}, {0, 0.02f, 0.05f}},        // Skiing
    {3001, 0, 0.10f, 0, 0.30f, 0.20f, 0.15f},                                            // Cycling
    {3002, 0.05f, 0.05f, -0.05f, 0.15f, 0.15f, 0.10f, {0, 0, 0}, {0, 0, 0}, 0, 0.35f},   // Glide
    {4002, 0.20f, -0.10f, 0.03f, -0.20f, -0.20f, 0, {0, 0.02f, 0.04f}, {0.02f, 0.02f, 0}, 0.08f},  // Haruki
    {4001, 0.15f, -0.15f, -0.03f, -0.05f, 0, 0.10f, {0, 0.02f, 0.03f}, {0, 0, 0}, 0.03f, 0.15f},   // Breeze
    {4003, -0.05f, 0.05f, 0, -0.25f, -0.25f, 0, {0.02f, 0.02f, 0.02f}, {0, 0, 0}, 0.12f},  // Matte
    {5001, 0, -0.45f, 0, 0.10f, -0.05f, 0, {0, 0.02f, 0.06f}, {0, 0.01f, 0.03f}},         // Cool
    {5005, 0, 0.45f, 0.03f, 0.10f, 0, 0.05f, {0.05f, 0.02f, 0}, {0.04f, 0.02f, 0}},        // Warm
    {5004, -0.05f, 0.30f, 0.05f, -0.15f, -0.35f, 0, {0.05f, 0.03f, 0}, {0.03f, 0.02f, 0}, 0.10f},  // Vintage
    {5003, -0.10f, 0, 0, 0.30f, -0.10f, 0, {0, 0.04f, 0.06f}, {0.06f, 0.03f, 0}, 0.02f},  // Cinematic
    {5002, 0, 0.10f, -0.03f, 0.20f, -0.20f, 0.05f, {0.01f, 0.03f, 0.02f}, {0.04f, 0.03f, 0}, 0.06f},  // Film
    {6001, 0.35f, 0.05f, 0, 0.05f, 0.05f, 0.10f, {0, 0, 0}, {0.02f, 0.02f, 0.01f}, 0.02f},  // Luminous
    {6002, 0.10f, 0.35f, 0.03f, -0.05f, 0, 0.10f, {0.04f, 0.02f, 0}, {0.03f, 0.02f, 0}, 0.04f},  // Cozy
};

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

float smooth(float x) {
    x = clamp01(x);
    return x * x * (3 - 2 * x);
}

Rgb apply(const Look& l, Rgb c) {
    const float gain = std::exp2(l.exposure);
    for (float& v : c) v *= gain;
    c[0] *= 1 + 0.12f * l.temperature;
    c[2] *= 1 - 0.12f * l.temperature;
    c[1] *= 1 - 0.06f * l.tint;
    for (float& v : c) {
        v = clamp01(v);
        v += l.contrast * (smooth(v) - v);
    }
    const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    const float hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    const float chroma = hi - lo;
    float factor = 1 + l.saturation + l.vibrance * (1 - clamp01(chroma * 2));
    if (c[1] >= c[0] && c[1] >= c[2]) factor += l.greens * chroma;
    if (c[2] >= c[0] && c[2] >= c[1] * 0.9f) factor += l.blues * chroma;
    for (float& v : c) v = luma + (v - luma) * factor;
    for (int i = 0; i < 3; ++i) {
        c[i] += l.shadowTone[i] * (1 - luma) * (1 - luma) * 2;
        c[i] += l.highlightTone[i] * luma * luma * 2;
        c[i] = l.fade + clamp01(c[i]) * (1 - l.fade);
    }
    for (float& v : c) v = clamp01(v);
    return c;
}

// IEEE 754 binary16 of a value in [0, 1], rounded to nearest even.
uint16_t toHalf(float v) {
    uint32_t f;
    std::memcpy(&f, &v, 4);
    const uint32_t sign = (f >> 16) & 0x8000;
    const int exponent = int((f >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = f & 0x7FFFFF;
    if (exponent <= 0) {
        if (exponent < -10) return uint16_t(sign);
        mantissa |= 0x800000;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1), mid = 1u << (shift - 1);
        if (rest > mid || (rest == mid && (half & 1))) ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(exponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;
    return uint16_t(sign | half);
}

float fromHalf(uint16_t h) {
    const int exponent = (h >> 10) & 0x1F;
    const float mantissa = float(h & 0x3FF);
    const float v = exponent == 0 ? mantissa * std::ldexp(1.0f, -24)
                                  : (1 + mantissa / 1024) * std::ldexp(1.0f, exponent - 15);
    return (h & 0x8000) ? -v : v;
}

std::vector<uint16_t> buildTable(const Look& l) {
    std::vector<uint16_t> table;
    table.reserve(size_t(kSize) * kSize * kSize * 3);
    for (int b = 0; b < kSize; ++b)
        for (int g = 0; g < kSize; ++g)
            for (int r = 0; r < kSize; ++r) {
                const float s = 1.0f / (kSize - 1);
                for (float v : apply(l, {r * s, g * s, b * s})) table.push_back(toHalf(v));
            }
    return table;
}

// Trilinear lookup through a table, as the GPU does at texel centres.
Rgb lookUp(const std::vector<uint16_t>& t, Rgb c) {
    float p[3];
    int i0[3], i1[3];
    for (int k = 0; k < 3; ++k) {
        const float x = clamp01(c[k]) * (kSize - 1);
        i0[k] = std::min(int(x), kSize - 2);
        i1[k] = i0[k] + 1;
        p[k] = x - float(i0[k]);
    }
    Rgb out{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const int r = corner & 1 ? i1[0] : i0[0], g = corner & 2 ? i1[1] : i0[1], b = corner & 4 ? i1[2] : i0[2];
        const float w = (corner & 1 ? p[0] : 1 - p[0]) * (corner & 2 ? p[1] : 1 - p[1]) * (corner & 4 ? p[2] : 1 - p[2]);
        const size_t at = ((size_t(b) * kSize + size_t(g)) * kSize + size_t(r)) * 3;
        for (int k = 0; k < 3; ++k) out[k] += w * fromHalf(t[at + size_t(k)]);
    }
    return out;
}

// The sample picture: sky, a sun, hills, grass, a lake and a face, in linear 0..1 RGB.
Rgb samplePixel(int x, int y) {
    const float u = (x + 0.5f) / kThumbW, v = (y + 0.5f) / kThumbH;
    const float hill = 0.42f + 0.06f * std::sin(u * 7.0f) + 0.03f * std::sin(u * 17.0f + 1);
    Rgb c;
    if (v < hill) {
        c = {0.35f + 0.4f * v, 0.55f + 0.3f * v, 0.85f + 0.1f * v};  // sky, lighter to the horizon
        const float dx = u - 0.75f, dy = v - 0.16f;
        if (dx * dx + dy * dy < 0.006f) c = {1.0f, 0.93f, 0.7f};  // sun
    } else if (v < 0.62f) {
        const float shade = 0.8f + 0.2f * std::sin(u * 23 + v * 11);
        c = {0.22f * shade, 0.45f * shade, 0.18f * shade};  // hills
    } else if (v < 0.75f) {
        c = {0.2f, 0.45f + 0.1f * u, 0.6f};  // lake
    } else {
        c = {0.38f, 0.6f - 0.15f * (v - 0.75f), 0.2f};  // grass
    }
    const float fx = (u - 0.3f) / 0.14f, fy = (v - 0.78f) / 0.12f;
    if (fx * fx + fy * fy < 1) c = {0.92f, 0.72f, 0.6f};  // a face
    return c;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    if (out.empty()) {
        std::fprintf(stderr, "usage: orvex_filter_presets --out <folder>\n");
        return 2;
    }
    std::string asmText =
        "// Generated by orvex_filter_presets: the colour-filter lookup tables and thumbnails.\n"
        "    .section .rodata.orvex_filter_presets, \"a\"\n";
    for (const Look& l : kLooks) {
        const std::vector<uint16_t> table = buildTable(l);
        std::vector<uint8_t> bytes;
        for (uint16_t h : table) {
            bytes.push_back(uint8_t(h & 0xFF));
            bytes.push_back(uint8_t(h >> 8));
        }
        const std::string lutPath = out + "/lut_" + std::to_string(l.id) + ".bin";
        cv::Mat picture(kThumbH, kThumbW, CV_8UC3);
        for (int y = 0; y < kThumbH; ++y)
            for (int x = 0; x < kThumbW; ++x) {
                const Rgb c = lookUp(table, samplePixel(x, y));
                picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(std::lround(c[2] * 255)),
                                                        uint8_t(std::lround(c[1] * 255)),
                                                        uint8_t(std::lround(c[0] * 255)));
            }
        std::vector<uchar> jpeg;
        if (!cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90})) {
            std::fprintf(stderr, "orvex_filter_presets: JPEG encoding failed for %d\n", l.id);
            return 1;
        }
        const std::string thumbPath = out + "/thumb_" + std::to_string(l.id) + ".jpg";
        if (!writeFile(lutPath, bytes.data(), bytes.size()) || !writeFile(thumbPath, jpeg.data(), jpeg.size())) {
            std::fprintf(stderr, "orvex_filter_presets: cannot write into %s\n", out.c_str());
            return 1;
        }
        const std::string id = std::to_string(l.id);
        for (const auto& [name, path] : {std::pair<std::string, std::string>{"orvexFilterLut" + id, lutPath},
                                         {"orvexFilterThumb" + id, thumbPath}}) {
            asmText += "    .balign 16\n    .global " + name + "\n    .type " + name + ", @object\n" + name +
                       ":\n    .incbin \"" + path + "\"\n" + name + "End:\n    .size " + name + ", . - " + name +
                       "\n    .balign 4\n    .global " + name + "Size\n" + name + "Size:\n    .int " + name + "End - " +
                       name + "\n";
        }
    }
    asmText += "    .section .note.GNU-stack, \"\", @progbits\n";
    if (!writeFile(out + "/FilterPresetData.S", asmText.data(), asmText.size())) return 1;
    return 0;
}
