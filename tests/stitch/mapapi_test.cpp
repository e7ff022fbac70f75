// The C interface of the mesh builders: builder choice, the copy contracts, the setters, and
// null handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "stitch/MapPanoApi.h"
#include "stitch/MapPanoDouble.h"
#include "stitch/MapPanoDouble3D.h"
#include "stitch/MapPanoKelvo.h"
#include "stitch/MapPanoUnknow.h"
#include "stitch/MapPanoWatermark.h"

namespace {

using namespace algo;

// Two records split by a semicolon: the first describes lens 0, the second lens 1. An index
// outside that range, such as 5 or -1 in the failure cases below, finds no record and makes
// initialisation fail.
const char* kText = "V200,H2,D3,E-2;V200,H2,Y180";

// Types 20, 3, 25 and -1 each get a class of their own, while 7, 0 and -2 all end in MapPanoKelvo,
// so a negative type is not special by itself. The builder still reports the number it was asked
// for: -2 stays -2.
TEST(MapPanoApi, TypeChoosesTheBuilderAndItsAspect) {
    struct Case {
        int32_t type;
        const std::type_info& cls;
        float aspect;
    } cases[] = {{20, typeid(MapPanoDouble), 1.0f},         {3, typeid(MapPanoWatermark), 1.0f},
                 {25, typeid(MapPanoDouble3D), 1.1881188f}, {-1, typeid(MapPanoUnknow), 1.0f},
                 {7, typeid(MapPanoKelvo), 0.625f},         {0, typeid(MapPanoKelvo), 0.625f},
                 {-2, typeid(MapPanoKelvo), 0.625f}};
    for (const Case& c : cases) {
        void* h = createMapPano(c.type, 0, kText, false);
        ASSERT_NE(h, nullptr);
        const MapPanoBase& b = *static_cast<MapPanoBase*>(h);
        // Applied to a reference to a polymorphic base, typeid gives the class of the object
        // itself; on a pointer it would give only the pointer's declared type.
        EXPECT_EQ(typeid(b), c.cls) << c.type;
        EXPECT_EQ(b.imageAspect(), c.aspect) << c.type;
        EXPECT_EQ(b.type(), c.type);
        relesaeMapPano(h);
    }
}

TEST(MapPanoApi, GenerationsAndCopies) {
    void* h = createMapPano(20, 0, kText, false);
    // Before any generation the copies are all zero.
    std::vector<float> tex(kGridFloats, 5.0f);
    // The buffer starts at 5, so zeros prove that the copy wrote the whole grid and did not merely
    // leave the destination alone.
    copyMeshDataToCSharp(h, nullptr, tex.data(), nullptr);
    for (float t : tex) ASSERT_EQ(t, 0.0f);

    int vertices = 0, indexCount = 0;
    generateMesh(h, 0, &vertices, &indexCount);
    // A vertex every 2 degrees with both ends included gives 181 x 91 = 16471. The index count
    // depends on which quads the lens sees, so only its sign and its divisibility by 6 (two
    // triangles per quad) are checked.
    EXPECT_EQ(vertices, 16471);
    EXPECT_GT(indexCount, 0);
    EXPECT_EQ(indexCount % 6, 0);

    std::vector<float> positions, texcoords;
    std::vector<int32_t> indices(3, 77);
    // The vectors arrive empty or with 3 stale entries and must leave with the mesh's own sizes:
    // 16471 x 3 = 49413 floats, and exactly indexCount indices.
    refreshMeshCopyToOpenGL(h, 0, &positions, &texcoords, &indices);
    ASSERT_EQ(positions.size(), 49413u);
    ASSERT_EQ(texcoords.size(), 49413u);
    ASSERT_EQ(indices.size(), static_cast<size_t>(indexCount));
    // Positions run from -1 to 1 on both axes, three floats per vertex. Vertex 0 is one corner and
    // vertex 16470 the opposite one; vertex 181 opens the second row, one of 90 steps up: -1 +
    // 2/90 = -0.9778.
    EXPECT_FLOAT_EQ(positions[0], -1.0f);
    EXPECT_FLOAT_EQ(positions[1], -1.0f);
    EXPECT_FLOAT_EQ(positions[3 * 16470], 1.0f);
    EXPECT_FLOAT_EQ(positions[3 * 16470 + 1], 1.0f);
    EXPECT_FLOAT_EQ(positions[3 * 181 + 1], -1.0f + 2.0f / 90.0f);

    // The plain-array copy gives the same mesh; null destinations are skipped.
    std::vector<float> p2(kGridFloats), t2(kGridFloats, -9.0f);
    std::vector<int32_t> i2(kMaxIndices, -9);
    copyMeshDataToCSharp(h, p2.data(), nullptr, i2.data());
    EXPECT_EQ(p2, positions);
    EXPECT_EQ(t2[0], -9.0f);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), i2.begin()));
    // The element after the last index keeps its -9, so only indexCount entries are copied. This
    // read stays within i2 only while the lens leaves at least one quad out; a full mesh would
    // make indexCount equal to kMaxIndices.
    EXPECT_EQ(i2[indexCount], -9);
    copyMeshDataToCSharp(h, nullptr, t2.data(), nullptr);
    EXPECT_EQ(t2, texcoords);

    int width = 0, height = 0;
    std::vector<float> onlyTex;
    mapPanoRefreshTexture(h, &width, &height, &onlyTex);
    EXPECT_EQ(width, 181);
    EXPECT_EQ(height, 91);
    EXPECT_EQ(onlyTex, texcoords);
    relesaeMapPano(h);
}

TEST(MapPanoApi, SettersActOnTheNextGeneration) {
    void* h = createMapPano(20, 0, kText, false);
    const MapPanoBase& b = *static_cast<MapPanoBase*>(h);
    // The argument is an integer but the stored state is a flag: 2 reads back as true.
    mapPanoSetPostProcess(h, 2);
    EXPECT_TRUE(b.postProcess());
    mapPanoSetPostProcess(h, 0);
    EXPECT_FALSE(b.postProcess());
    mapPanoSetEditorMode(h, true);
    EXPECT_TRUE(b.editorMode());
    mapPanoSetImageAspect(h, 1.5f);
    EXPECT_EQ(b.imageAspect(), 1.5f);
    mapPanoSetLensProtected(h, 1);
    EXPECT_EQ(b.lensProtected(), 1);
    mapPanoSetParamS(h, 90.0f);
    EXPECT_EQ(b.paramS(), 90.0f);

    std::vector<float> p, before, after;
    std::vector<int32_t> i;
    // Back to 0 for the first mesh. The aspect, editor mode and S set above stay the same for both
    // generations, so the lens-protector setting alone accounts for the difference.
    mapPanoSetLensProtected(h, 0);
    refreshMeshCopyToOpenGL(h, 0, &p, &before, &i);
    mapPanoSetLensProtected(h, 1);
    refreshMeshCopyToOpenGL(h, 0, &p, &after, &i);
    EXPECT_NE(before, after);  // variant 2 divides by another lens-protector divisor
    relesaeMapPano(h);
}

// Initialisation fails here, yet the caller gets a handle that must still be released. Its mesh
// keeps the full vertex count but has no triangles, so drawing it shows nothing.
TEST(MapPanoApi, NullTextGivesAUsableHandle) {
    void* h = createMapPano(20, 0, nullptr, false);
    ASSERT_NE(h, nullptr);
    std::vector<float> p, t;
    std::vector<int32_t> i(5, 1);
    refreshMeshCopyToOpenGL(h, 0, &p, &t, &i);
    EXPECT_EQ(p.size(), 49413u);
    EXPECT_EQ(t.size(), 49413u);
    EXPECT_TRUE(i.empty());
    relesaeMapPano(h);
    void* missing = createMapPano(20, 5, kText, false);
    ASSERT_NE(missing, nullptr);
    relesaeMapPano(missing);
}

TEST(MapPanoApi, FailedInitialisationIsLogged) {
    struct Case {
        const char* text;
        int32_t lens;
        std::vector<std::string> lines;  // in this order; empty: nothing is logged
    } cases[] = {
        {nullptr, 0, {"encryptStr is null\n", "GenerateMesh failed ret[1]\n"}},
        {kText, 5, {"DecryptParams failed\n", "GenerateMesh failed ret[2]\n"}},
        {kText, -1, {"DecryptParams failed\n", "GenerateMesh failed ret[2]\n"}},
        {"PE1", 0, {"DecryptParams failed\n", "GenerateMesh failed ret[2]\n"}},
        {kText, 1, {}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        void* h = createMapPano(20, c.lens, c.text, false);
        const std::string out = testing::internal::GetCapturedStdout();
        // Released before the assertions, because a failing ASSERT leaves the test at once and
        // would leak the handle. The capture has already ended, so only output from creation is
        // examined.
        relesaeMapPano(h);
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = out.find(line, at);
            ASSERT_NE(found, std::string::npos) << "missing " << line << " in: " << out;
            // The next search starts behind this match, which enforces the order of the lines
            // while allowing other output between them.
            at = found + line.size();
        }
        if (c.lines.empty()) {
            EXPECT_EQ(out, "");
        }
    }
}

// Each output starts with a recognisable value, so a write through a null handle would show. The
// raw arrays hold just 3 elements, far below a full mesh, so the handle has to be checked before
// any copying begins.
TEST(MapPanoApi, NullHandleTouchesNothing) {
    int a = 11, b = 12;
    std::vector<float> p(2, 3.0f), t(2, 4.0f);
    std::vector<int32_t> i(2, 5);
    float raw[3] = {6, 6, 6};
    int32_t rawIdx[3] = {7, 7, 7};
    generateMesh(nullptr, 0, &a, &b);
    refreshMeshCopyToOpenGL(nullptr, 0, &p, &t, &i);
    mapPanoRefreshTexture(nullptr, &a, &b, &t);
    copyMeshDataToCSharp(nullptr, raw, raw, rawIdx);
    mapPanoSetEditorMode(nullptr, true);
    mapPanoSetImageAspect(nullptr, 2.0f);
    mapPanoSetLensProtected(nullptr, 1);
    mapPanoSetParamS(nullptr, 1.0f);
    mapPanoSetPostProcess(nullptr, 1);
    relesaeMapPano(nullptr);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 12);
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(i.size(), 2u);
    EXPECT_EQ(raw[0], 6.0f);
    EXPECT_EQ(rawIdx[0], 7);
}

TEST(MapPanoApi, BuildInformationText) {
    const char* info = getMapPanoBuildInfo();
    ASSERT_NE(info, nullptr);
    // This compares pointers, not characters: repeated calls must return the same storage.
    EXPECT_EQ(info, getMapPanoBuildInfo());
    const std::string s = info;
    EXPECT_EQ(s.rfind("orvex_stitch build info commitid[", 0), 0u) << s;
    const size_t time = s.find("]time[");
    ASSERT_NE(time, std::string::npos) << s;
    // year-month-day hours:minutes:seconds +hhmm
    const std::string stamp = s.substr(time + 6, 25);
    // The 6 characters of "]time[" are skipped, and the stamp takes 10 + 1 + 8 + 1 + 5 = 25.
    // Length alone would not reveal a shorter stamp, since the text behind it would fill the gap;
    // the separators at fixed positions do.
    EXPECT_EQ(stamp.size(), 25u);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[19], ' ');
    EXPECT_TRUE(stamp[20] == '+' || stamp[20] == '-') << stamp;
    EXPECT_NE(s.find("]branch["), std::string::npos) << s;
    EXPECT_EQ(s.back(), ']');
}

}  // namespace
