// The built-in lens-parameter texts: their stored form, that they are exactly what the checked-in
// plain records give under the default key, and that they build working meshes.
#include <gtest/gtest.h>

#include <fstream>

#include "stitch/BuiltinParamTexts.h"
#include "stitch/LensParams.h"
#include "stitch/MapPanoApi.h"
#include "stitch/MapPanoBase.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(BuiltinParamTexts, CheckedInHexIsWhatTheRecordsGive) {
    const auto tool = orvex::test::binaryPath("tools/orvex_paramtexts");
    // The tool compares the records with the checked-in source, so a change to either one alone
    // fails here. Its exit code decides, and its output is shown only on failure.
    const auto r =
        orvex::test::run(tool.string() + " --check --records " +
                         orvex::test::sourcePath("tools/paramtexts/records.txt").string() + " --out " +
                         orvex::test::sourcePath("stitch/BuiltinParamTexts.cpp").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(BuiltinParamTexts, StoredForms) {
    for (const char* text : {builtinDeviceParamText(), builtinThumbnailParamText()}) {
        // 112 characters are a 16-character header and 96 hex digits, which is 48 bytes. The size
        // is asserted first so that text + 16 below stays inside the string.
        ASSERT_EQ(std::string(text).size(), 112u);
        EXPECT_EQ(std::string(text).rfind("PE", 0), 0u);
        EXPECT_EQ(std::string(text + 16).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    for (int i = 0; i < kWatermarkParamTextCount; ++i) {
        ASSERT_NE(watermarkParamText(i), nullptr);
        EXPECT_EQ(std::string(watermarkParamText(i)).size(), 48u) << i;
    }
    // An index outside the table gives null instead of a neighbouring text, below zero as well as
    // past the end.
    EXPECT_EQ(watermarkParamText(-1), nullptr);
    EXPECT_EQ(watermarkParamText(27), nullptr);
    EXPECT_EQ(watermarkParamText(30), nullptr);
}

TEST(BuiltinParamTexts, DeviceTextDescribesTheSyntheticCamera) {
    LensParams p[2];
    for (int lens = 0; lens < 2; ++lens) {
        float* o[kLensParamCount];
        p[lens].outputs(o);
        // DecryptParams takes only the hex part, so the header is skipped here, while
        // createMapPano below is given the whole text. The pointers must be passed in the order
        // that outputs() filled them.
        ASSERT_TRUE(DecryptParams(lens, builtinDeviceParamText() + 16, o[0], o[1], o[2], o[3], o[4], o[5],
                                  o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15], o[16],
                                  o[17], o[18], o[19], o[20], o[21]));
        EXPECT_EQ(p[lens].V, 210.0f);
        EXPECT_EQ(p[lens].H, 2.0f);
    }
    EXPECT_EQ(p[0].Y, 0.0f);
    EXPECT_EQ(p[1].Y, 180.0f);
    EXPECT_EQ(p[0].D, 3.0f);

    // Both lens meshes build with triangles, and between them every direction is seen.
    std::vector<float> pos, tex[2];
    std::vector<int32_t> idx[2];
    for (int lens = 0; lens < 2; ++lens) {
        // The vectors belong to the test and stay valid after the handle is released. pos is
        // overwritten by the second lens; only tex and idx are kept for both.
        void* h = createMapPano(20, lens, builtinDeviceParamText(), false);
        refreshMeshCopyToOpenGL(h, 0, &pos, &tex[lens], &idx[lens]);
        relesaeMapPano(h);
        EXPECT_GT(idx[lens].size(), 30000u);
    }
    for (int n = 0; n < algo::kGridVertices; ++n) {
        // Each vertex has three floats in tex, and a third one above zero counts as seen. Lens 1
        // must also have a first value above -0.9, which excludes vertices marked with -1.
        const bool seen0 = tex[0][3 * n + 2] > 0, seen1 = tex[1][3 * n] > -0.9f && tex[1][3 * n + 2] > 0;
        ASSERT_TRUE(seen0 || seen1) << n;
    }
}

TEST(BuiltinParamTexts, WatermarkLogoSitsAtTheNadirAndGrowsWithTheSize) {
    // Starting from 0 means that even the first size must reach at least one vertex. Two sizes
    // with equal counts would fail.
    int previous = 0;
    for (int i = 0; i < kWatermarkParamTextCount; ++i) {
        void* h = createMapPano(3, 0, watermarkParamText(i), false);
        std::vector<float> pos, tex;
        std::vector<int32_t> idx;
        refreshMeshCopyToOpenGL(h, 0, &pos, &tex, &idx);
        // Released before the checks, so an ASSERT that leaves the test does not leak the handle.
        relesaeMapPano(h);
        int seen = 0;
        for (int n = 0; n < algo::kGridVertices; ++n) {
            // Exactly -1 in the first value marks a vertex outside the logo. The vertices are
            // stored row by row, so n / kGridColumns is the row, and rows 0 to 63 must hold no
            // logo.
            if (tex[3 * n] == -1.0f) continue;
            ++seen;
            // Within 52 degrees of the nadir (the logo image corners reach half the field times sqrt 2).
            ASSERT_GT(n / algo::kGridColumns, 63) << "size " << i << " vertex " << n;
        }
        EXPECT_GT(seen, previous) << i;
        EXPECT_GT(idx.size(), 0u) << i;
        previous = seen;
    }
}

}  // namespace
