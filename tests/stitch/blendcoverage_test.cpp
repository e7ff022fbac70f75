// Blend coverage of the two-lens stitch: the weight that reaches each panorama pixel through the
// real lens meshes, for the built-in texts and the synthetic camera's texts, before and after
// the weights are balanced; a text whose lenses fade where the other lens has no quad shows the
// dark ring before and none after, and a text with full coverage is left as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "stitch/BlendCoverage.h"
#include "stitch/BuiltinParamTexts.h"
#include "stitch/MapPanoBase.h"
#include "tests/support/StitchReference.h"

namespace {

constexpr int kWidth = 720, kHeight = 360;

struct Coverage {
    double minimum = 2.0;  // over the pixels some lens covers
    double darkShare = 0;  // share of the sphere below 0.99
};

Coverage coverageOf(const cv::Mat& sum) {
    Coverage c;
    double dark = 0, all = 0;
    for (int y = 0; y < sum.rows; ++y) {
        // A row's share of the sphere.
        const double area = std::sin((y + 0.5) / sum.rows * M_PI);
        for (int x = 0; x < sum.cols; ++x) {
            const float w = sum.at<float>(y, x);
            all += area;
            if (w < 0) continue;
            c.minimum = std::min(c.minimum, double(w));
            if (w < 0.99f) dark += area;
        }
    }
    c.darkShare = dark / all;
    return c;
}

TEST(BlendCoverage, WeightsOfThePresentLensesSumToOne) {
    struct Case {
        const char* label;
        std::string text;
        int lensProtected;
        bool fullCoverage;
    };
    const Case cases[] = {
        {"device", builtinDeviceParamText(), 0, true},
        {"device protected", builtinDeviceParamText(), 1, true},
        {"thumbnail", builtinThumbnailParamText(), 0, true},
        // The synthetic camera's linear-law lenses of the known-truth test: cut at 100 degrees,
        // lens 0 fading from 90 over the lens-1 quads that reach 80.
        {"linear", "V200,H99,B100,X100,S100,T10;V200,H99,B100,X100,S100,T0,Y180", 0, true},
        // Lenses cut at half their 190-degree field, lens 0 fading over 10 degrees from 80
        // where lens 1 has no quad yet: a ring about 6 dB down.
        {"half field", "V190,H99,B100,X95,S95,T15;V190,H99,B100,X95,S95,T0,Y180", 0, false},
        // The same with lens 1 fading too: both weights reach 0 at the seam, a black line.
        {"half field both fading", "V190,H99,B100,X95,S95,T15;V190,H99,B100,X95,S95,T15,Y180", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Coverage before =
            coverageOf(orvex::test::blendWeightSum(c.text, kWidth, kHeight, false, c.lensProtected));
        const Coverage after =
            coverageOf(orvex::test::blendWeightSum(c.text, kWidth, kHeight, true, c.lensProtected));
        RecordProperty(std::string(c.label) + "_min_before", std::to_string(before.minimum));
        RecordProperty(std::string(c.label) + "_dark_share_before", std::to_string(before.darkShare));
        RecordProperty(std::string(c.label) + "_min_after", std::to_string(after.minimum));
        EXPECT_GE(after.minimum, 0.999);
        EXPECT_EQ(after.darkShare, 0.0);

        orvex::test::ReferenceMesh m[2] = {orvex::test::referenceMesh(c.text, 0, c.lensProtected),
                                           orvex::test::referenceMesh(c.text, 1, c.lensProtected)};
        const std::vector<float> original[2] = {m[0].texcoords, m[1].texcoords};
        const size_t changed =
            algo::balanceTwoLensWeights(m[0].texcoords, m[0].quadDrawn, m[1].texcoords, m[1].quadDrawn);
        if (c.fullCoverage) {
            EXPECT_GE(before.minimum, 0.999);
            EXPECT_EQ(changed, 0u);
            EXPECT_EQ(m[0].texcoords, original[0]);
            EXPECT_EQ(m[1].texcoords, original[1]);
        } else {
            // The ring: half the weight or more lost, on a few percent of the sphere.
            EXPECT_LT(before.minimum, 0.6);
            EXPECT_GT(before.darkShare, 0.01);
            EXPECT_GT(changed, 0u);
            // Only weights move, never a texture position.
            for (int lens = 0; lens < 2; ++lens)
                for (size_t i = 0; i < original[lens].size(); ++i)
                    if (i % 3 != 2) ASSERT_EQ(m[lens].texcoords[i], original[lens][i]) << "lens " << lens;
        }
    }
}

TEST(BlendCoverage, ArraysOfTheWrongSizeChangeNothing) {
    std::vector<float> lens0(algo::kGridFloats, 0.5f), lens1(algo::kGridFloats - 3, 0.5f);
    const std::vector<uint8_t> all(180 * 90, 1);
    EXPECT_EQ(algo::balanceTwoLensWeights(lens0, all, lens1, all), 0u);
    EXPECT_EQ(lens0, std::vector<float>(algo::kGridFloats, 0.5f));
    lens1.resize(algo::kGridFloats, 0.5f);
    EXPECT_EQ(algo::balanceTwoLensWeights(lens0, all, lens1, std::vector<uint8_t>(10, 1)), 0u);
    // A triangle list naming vertices outside the grid marks no quad.
    const int32_t outside[6] = {
        -5, 3, 4, algo::kGridVertices, algo::kGridVertices + 1, algo::kGridVertices + 2};
    const auto quads = algo::drawnQuads(outside, 6);
    EXPECT_EQ(std::count(quads.begin(), quads.end(), 1), 0);
}

}  // namespace
