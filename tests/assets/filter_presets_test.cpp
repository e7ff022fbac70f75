// The built-in colour-filter presets: the lookup by id, the tables' size and range, the
// categories' order, the thumbnails' format and that the looks differ from each other.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "assets/FilterPresets.h"

namespace {

// Decodes an IEEE half float: sign bit, five exponent bits biased by 15, ten mantissa bits. 0x3800
// has exponent 14 and mantissa 0, giving 1 * 2^-1 = 0.5. Exponent 0 marks subnormals, which have
// no implicit leading 1 and scale by 2^-24.
float fromHalf(uint16_t h) {
    const int exponent = (h >> 10) & 0x1F;
    const float mantissa = float(h & 0x3FF);
    if (exponent == 31) return mantissa == 0 ? INFINITY : NAN;
    const float v = exponent == 0 ? mantissa * std::ldexp(1.0f, -24)
                                  : (1 + mantissa / 1024) * std::ldexp(1.0f, exponent - 15);
    return (h & 0x8000) ? -v : v;
}

TEST(FilterPresets, LookupById) {
    // The first call, before anything else touched the tables.
    const FilterPreset* first = findFilterPreset(1004);
    ASSERT_NE(first, nullptr);
    // Compares addresses: the lookup must return the table's own element, not a copy.
    EXPECT_EQ(first, &filterPresets().front());
    for (int id : {0, -1, 1006, 7000, 999, 6003}) EXPECT_EQ(findFilterPreset(id), nullptr) << id;
    for (const FilterPreset& p : filterPresets()) EXPECT_EQ(findFilterPreset(p.id), &p) << p.id;
    EXPECT_EQ(findFilterPreset(5002)->names.at("name"), "style_flim");
    EXPECT_EQ(findFilterPreset(5002)->names.at("en"), "Film");
}

TEST(FilterPresets, TablesAreFullAndInRange) {
    ASSERT_EQ(filterPresets().size(), 21u);
    std::set<std::vector<uint16_t>> distinct;
    for (const FilterPreset& p : filterPresets()) {
        // Must stop the test on a mismatch, because the loop below indexes lutData by this fixed
        // size.
        ASSERT_EQ(p.lutSize, 33);
        const size_t count = size_t(33) * 33 * 33 * 3;
        // 33 * 33 * 33 * 3 = 107811 half floats, two bytes each.
        EXPECT_EQ(count * 2, 215'622u);
        for (size_t i = 0; i < count; ++i) {
            const float v = fromHalf(p.lutData[i]);
            ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1) << p.id << " entry " << i << " = " << v;
        }
        // The black and white corners stay near black and white; the looks differ.
        EXPECT_LT(fromHalf(p.lutData[0]), 0.2f) << p.id;
        // The last three values form the white corner; count - 2 is the middle one.
        EXPECT_GT(fromHalf(p.lutData[count - 2]), 0.8f) << p.id;
        distinct.insert(std::vector<uint16_t>(p.lutData, p.lutData + count));
        EXPECT_EQ(p.names.size(), 12u) << p.id;
        // at() throws on a missing key, so the entry has to exist even though its text is empty.
        EXPECT_EQ(p.names.at("de"), "") << "other languages fall back to English";
        EXPECT_EQ(p.names.at("id"), std::to_string(p.id));
    }
    // Identical tables collapse into one set element, so a duplicate would bring the size below
    // 21.
    EXPECT_EQ(distinct.size(), 21u);
}

TEST(FilterPresets, CategoriesAreContiguousInOrder) {
    std::vector<int> ids;
    for (const FilterCategory& c : filterCategories()) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(filterCategories().back().names.at("en"), "Indoor");
    int last = 0;
    for (const FilterPreset& p : filterPresets()) {
        // The thousands digit is the category: 5002 / 1000 = 5. Since it never decreases, presets
        // of one category stand together.
        EXPECT_GE(p.id / 1000, last) << p.id;
        last = p.id / 1000;
        EXPECT_GE(last, 1);
        EXPECT_LE(last, 6);
    }
}

TEST(FilterPresets, ThumbnailsAreBaselineJpegs) {
    std::set<std::vector<uint8_t>> distinct;
    for (const FilterPreset& p : filterPresets()) {
        // Guards the reads at thumbSize - 2 and - 1 below, which need a non-trivial length.
        ASSERT_GT(p.thumbSize, 4) << p.id;
        const uint8_t* d = p.thumbData;
        EXPECT_TRUE(d[0] == 0xFF && d[1] == 0xD8) << p.id;
        EXPECT_TRUE(d[p.thumbSize - 2] == 0xFF && d[p.thumbSize - 1] == 0xD9) << p.id;
        // A baseline frame header (SOF0), no progressive one (SOF2).
        bool sof0 = false, sof2 = false;
        // Starts after the two-byte start marker and stops one byte early so that d[i + 1] stays
        // in range. Compressed image data cannot imitate a frame header, as JPEG follows an FF
        // there with a stuffed 00 or a restart marker.
        for (int i = 2; i + 1 < p.thumbSize; ++i) {
            sof0 |= d[i] == 0xFF && d[i + 1] == 0xC0;
            sof2 |= d[i] == 0xFF && d[i + 1] == 0xC2;
        }
        EXPECT_TRUE(sof0 && !sof2) << p.id;
        // Wraps the bytes as a one-row matrix without copying; that constructor takes a non-const
        // pointer, hence the cast, and decoding only reads them.
        const cv::Mat image = cv::imdecode(cv::Mat(1, p.thumbSize, CV_8U, const_cast<uint8_t*>(d)), cv::IMREAD_COLOR);
        ASSERT_FALSE(image.empty()) << p.id;
        EXPECT_EQ(image.cols, 120);
        EXPECT_EQ(image.rows, 140);
        distinct.insert(std::vector<uint8_t>(d, d + p.thumbSize));
    }
    EXPECT_EQ(distinct.size(), 21u);
}

}  // namespace
