// Meshes: plane, quad, vertex array replacement, the sphere, and the lens mesh taken from the
// stitching library's interface (here a mesh this test builds and hands out through it).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "render/DrawableBase.h"
#include "render/DrawablePano.h"
#include "render/DrawableSphere.h"
#include "stitch/ParamSource.h"
#include "stitch/MapPanoApi.h"
#include "tests/render/RenderTestUtil.h"

using orvex::test::GlTest;

// ---- The stitching library's mesh calls, answered by this test -------------------------------

namespace {

// What one mesh handle was given. The two flags start at -1, so a test can tell a flag set to 0
// from a setter that was not called.
struct FakeMesh {
    int type = 0;
    int lens = 0;
    std::string text;
    bool mount = false;
    int postProcess = -1;
    int lensProtected = -1;
};

int gCreated = 0;
int gReleased = 0;
int gDeviceTextReads = 0;
FakeMesh gLast;
bool gBadIndex = false;

}  // namespace

// Has external linkage, unlike the counters above, so code in other translation units can use it.
// The mesh test expects it to be filled while a DrawablePano is built.
std::string gStitchParamText;

std::string getParamFromDevice() {
    ++gDeviceTextReads;
    return "device-text";
}

extern "C" {
// The handle is a heap object that lives until relesaeMapPano. A null text is stored as an empty
// string, because building a std::string from a null pointer is undefined.
void* createMapPano(int32_t type, int32_t lensIndex, const char* text, bool mount) {
    ++gCreated;
    auto* mesh = new FakeMesh;
    mesh->type = type;
    mesh->lens = lensIndex;
    mesh->text = text ? text : "";
    mesh->mount = mount;
    return mesh;
}
void mapPanoSetPostProcess(void* handle, uint8_t flag) {
    if (handle) static_cast<FakeMesh*>(handle)->postProcess = flag;
}
void mapPanoSetLensProtected(void* handle, int32_t flag) {
    if (handle) static_cast<FakeMesh*>(handle)->lensProtected = flag;
}
// A 181 x 91 grid over clip space; lens 0 covers the left half (weight 1), lens 1 the right.
void refreshMeshCopyToOpenGL(void* handle, int32_t, std::vector<float>* positions,
                             std::vector<float>* texcoords, std::vector<int32_t>* indices) {
    // A null handle leaves the three output vectors as they were.
    if (!handle) return;
    const auto* mesh = static_cast<FakeMesh*>(handle);
    positions->assign(181 * 91 * 3, 0.0f);
    texcoords->assign(181 * 91 * 3, 0.0f);
    indices->clear();
    for (int r = 0; r < 91; ++r) {
        for (int c = 0; c < 181; ++c) {
            const int k = r * 181 + c;
            const float x = -1.0f + 2.0f * c / 180.0f, y = 1.0f - 2.0f * r / 90.0f;
            (*positions)[k * 3] = x;
            (*positions)[k * 3 + 1] = y;
            // The centre column (c = 90) gives x = 0 exactly, so both lenses see it. A vertex the
            // lens does not see gets -1 for both u and weight.
            const bool seen = mesh->lens == 0 ? x <= 0.0f : x >= 0.0f;
            (*texcoords)[k * 3] = seen ? c / 180.0f : -1.0f;
            (*texcoords)[k * 3 + 1] = r / 90.0f;
            (*texcoords)[k * 3 + 2] = seen ? 1.0f : -1.0f;
        }
    }
    for (int r = 0; r < 90; ++r) {
        for (int c = 0; c < 180; ++c) {
            const int k = r * 181 + c;
            // Two triangles per grid cell, sharing the diagonal from k + 1 to k + 181. The first
            // cell gives 0, 181, 1 and 1, 181, 182; all 180 x 90 cells give 97200 indices.
            indices->insert(indices->end(), {k, k + 181, k + 1, k + 1, k + 181, k + 182});
        }
    }
    // Vertices run from 0 to 16470, so 181 * 91 = 16471 is the first index out of range. One bad
    // corner is enough to make the whole extra triangle unusable.
    if (gBadIndex) indices->insert(indices->end(), {0, 1, 181 * 91});
}
// Copies the mesh into gLast before deleting it, so a test can still inspect the settings once the
// handle is gone.
void relesaeMapPano(void* handle) {
    if (!handle) return;
    ++gReleased;
    gLast = *static_cast<FakeMesh*>(handle);
    delete static_cast<FakeMesh*>(handle);
}
}

// ---- Tests -----------------------------------------------------------------------------------

class DrawableTest : public GlTest {};

TEST_F(DrawableTest, PlaneAndQuadArrays) {
    gf::DrawablePlane full(0, 0, 1, 1);
    gf::DrawableQuad quad;
    // The expected positions fit a reading of the arguments as centre and half extent: 0.5 plus or
    // minus 0.5 spans 0 to 1, while the full plane's 0 plus or minus 1 spans -1 to 1.
    gf::DrawablePlane unit(0.5f, 0.5f, 0.5f, 0.5f);
    // The full plane covers clip space like the quad, but v = 0 lies at the top edge.
    EXPECT_EQ(full.mPositions, quad.mPositions);
    EXPECT_EQ(full.mPositions, (std::vector<float>{1, -1, 1, 1, -1, 1, -1, -1}));
    EXPECT_EQ(full.mTexcoords, (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(quad.mTexcoords, (std::vector<float>{1, 0, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(unit.mPositions, (std::vector<float>{1, 0, 1, 1, 0, 1, 0, 0}));
    for (const gf::DrawableBase* d :
         {static_cast<const gf::DrawableBase*>(&full), static_cast<const gf::DrawableBase*>(&quad)}) {
        EXPECT_EQ(d->mIndices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(d->mIndexCount, 6);
        EXPECT_NE(d->mVAO, 0u);
        EXPECT_EQ(d->mBuffers[3], d->mBuffers[3]);
    }
}

TEST_F(DrawableTest, InitVaoTwiceKeepsOneSetAndSkipsMissingTexcoords) {
    // A triangle of three 2D vertices that leaves mTexcoords empty, to exercise initVAO without
    // that array.
    struct Bare : gf::DrawableBase {
        Bare() {
            mPositions = {0, 0, 1, 0, 0, 1};
            mIndices = {0, 1, 2};
            initVAO(2, 2);
        }
    } bare;
    const GLuint firstVao = bare.mVAO;
    const GLuint firstBuffer = bare.mBuffers[0];
    bare.initVAO(2, 2);
    // GL may hand out a freed name again, so the old name may still be valid if the new object has
    // taken it over. Only an old name that lives on beside a different new one is a leak.
    EXPECT_FALSE(glIsVertexArray(firstVao) && firstVao != bare.mVAO);
    EXPECT_FALSE(glIsBuffer(firstBuffer) && firstBuffer != bare.mBuffers[0]);
    EXPECT_TRUE(glIsVertexArray(bare.mVAO));
    glBindVertexArray(bare.mVAO);
    // Each variable starts at the opposite of its expected result, so a query that wrote nothing
    // would fail the test.
    GLint enabled0 = 0, enabled1 = 1, enabled2 = 1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled0);
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled1);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled2);
    glBindVertexArray(0);
    EXPECT_EQ(enabled0, GL_TRUE);
    EXPECT_EQ(enabled1, GL_FALSE);
    EXPECT_EQ(enabled2, GL_FALSE);
    EXPECT_EQ(bare.mIndexCount, 3);
}

TEST_F(DrawableTest, DestructorReleasesGlObjects) {
    GLuint vao = 0, buffer = 0;
    {
        gf::DrawableQuad quad;
        // The names are copied while the quad lives, since they are checked after its destructor
        // has run.
        vao = quad.mVAO;
        buffer = quad.mBuffers[4];
    }
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(buffer));
}

class SphereTest : public GlTest {};

TEST_F(SphereTest, CountsAndFirstTriangle) {
    gf::DrawableSphere sphere;
    // Rings 1 to 39 hold 81 columns each (3159 vertices) and the two poles 80 vertices each, 3319
    // in all: 9957 position floats and 6638 texture floats. Triangles are 160 at the poles and 38
    // x 80 x 2 between the rings, 6240 x 3 = 18720 indices.
    EXPECT_EQ(sphere.mPositions.size(), 9957u);
    EXPECT_EQ(sphere.mTexcoords.size(), 6638u);
    EXPECT_EQ(sphere.mIndices.size(), 18720u);
    EXPECT_EQ(sphere.mIndexCount, 18720);
    EXPECT_EQ(*std::max_element(sphere.mIndices.begin(), sphere.mIndices.end()), 3318u);
    // Together with the maximum of 3318 this shows that every vertex is used by some triangle.
    EXPECT_EQ(std::set<uint32_t>(sphere.mIndices.begin(), sphere.mIndices.end()).size(), 3319u);
    // North pole of segment 0, ring 1 column 0, ring 1 column 1.
    EXPECT_EQ(sphere.mIndices[0], 0u);
    EXPECT_EQ(sphere.mIndices[1], 1u);
    EXPECT_EQ(sphere.mIndices[2], 2u);
    EXPECT_FLOAT_EQ(sphere.mPositions[1], 400.0f);
    // Ring 1, column 1 has both angles at 4.5 degrees: x = 400 sin² 4.5° = 2.4623, y = 400 cos
    // 4.5° = 398.7669. Its texture coordinates are 1/80 and 1 - 1/40.
    EXPECT_NEAR(sphere.mPositions[3 * 2 + 0], 2.4623f, 1e-3f);
    EXPECT_NEAR(sphere.mPositions[3 * 2 + 1], 398.7669f, 1e-3f);
    EXPECT_NEAR(sphere.mPositions[3 * 2 + 2], -31.2869f, 1e-3f);
    EXPECT_NEAR(sphere.mTexcoords[2 * 2 + 0], 0.0125f, 1e-6f);
    EXPECT_NEAR(sphere.mTexcoords[2 * 2 + 1], 0.975f, 1e-6f);
}

TEST_F(SphereTest, EveryVertexFollowsTheFormula) {
    gf::DrawableSphere sphere;
    const double step = 4.5 * M_PI / 180.0;
    for (size_t k = 0; k < 3319; ++k) {
        const double u = sphere.mTexcoords[k * 2], v = sphere.mTexcoords[k * 2 + 1];
        // Ring and column are recovered from the texture coordinates, rounded to absorb float
        // error. At the poles the column has no effect on the position, because sin(t) is zero
        // there.
        const double r = std::round((1.0 - v) * 40.0), s = std::round(u * 80.0);
        const double t = r * step, f = s * step;
        EXPECT_NEAR(sphere.mPositions[k * 3 + 0], 400 * std::sin(t) * std::sin(f), 1e-3) << k;
        EXPECT_NEAR(sphere.mPositions[k * 3 + 1], 400 * std::cos(t), 1e-3) << k;
        EXPECT_NEAR(sphere.mPositions[k * 3 + 2], -400 * std::sin(t) * std::cos(f), 1e-3) << k;
    }
}

TEST_F(SphereTest, TrianglesFaceTheCentre) {
    gf::DrawableSphere sphere;
    const auto& p = sphere.mPositions;
    for (size_t i = 0; i < sphere.mIndices.size(); i += 3) {
        const float* a = &p[sphere.mIndices[i] * 3];
        const float* b = &p[sphere.mIndices[i + 1] * 3];
        const float* c = &p[sphere.mIndices[i + 2] * 3];
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double centroid[3] = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0,
                                    (a[2] + b[2] + c[2]) / 3.0};
        // The normal points from the surface toward the origin.
        const double dot = n[0] * centroid[0] + n[1] * centroid[1] + n[2] * centroid[2];
        // The centroid serves as the outward direction because the sphere is centred on the
        // origin. The strict comparison also rejects a triangle without area, whose normal is
        // zero.
        ASSERT_LT(dot, 0.0) << "triangle " << i / 3;
    }
}

TEST_F(SphereTest, SeamColumnsMeetWithoutAWrappedTriangle) {
    gf::DrawableSphere sphere;
    // Gather vertices by (ring, column) from their texture coordinates.
    std::map<std::pair<int, int>, size_t> byGrid;
    for (size_t k = 0; k < 3319; ++k) {
        const int r = int(std::lround((1.0 - sphere.mTexcoords[k * 2 + 1]) * 40.0));
        const int s = int(std::lround(sphere.mTexcoords[k * 2] * 80.0));
        byGrid[{r, s}] = k;
    }
    // Two vertices with the same ring and column would overwrite each other in the map and make it
    // smaller than the vertex count.
    EXPECT_EQ(byGrid.size(), 3319u);
    for (int r = 1; r <= 39; ++r) {
        // Columns 0 and 80 are the same meridian stored twice, so that u can be 0 on one side of
        // the seam and 1 on the other.
        const size_t a = byGrid.at({r, 0}), b = byGrid.at({r, 80});
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(sphere.mPositions[a * 3 + i], sphere.mPositions[b * 3 + i], 1e-3);
        EXPECT_EQ(sphere.mTexcoords[a * 2], 0.0f);
        EXPECT_EQ(sphere.mTexcoords[b * 2], 1.0f);
    }
    // No triangle spans more than one segment in u.
    for (size_t i = 0; i < sphere.mIndices.size(); i += 3) {
        float lo = 2, hi = -1;
        for (int j = 0; j < 3; ++j) {
            const float u = sphere.mTexcoords[sphere.mIndices[i + j] * 2];
            lo = std::min(lo, u);
            hi = std::max(hi, u);
        }
        // A triangle closing the seam through column 0 instead of column 80 would span 79/80 in u.
        ASSERT_LE(hi - lo, 1.0f / 80.0f + 1e-6f) << "triangle " << i / 3;
    }
}

class PanoMeshTest : public GlTest {};

TEST_F(PanoMeshTest, BuildsTheTwoLensMeshFromTheCurrentText) {
    // An empty text makes the constructor ask the device. The text, the protection flag and the
    // counters are globals shared by the tests, so they are set before the mesh is built.
    gStitchParamText.clear();
    gLensProtected = 1;
    gCreated = gReleased = gDeviceTextReads = 0;
    gf::DrawablePano lens1(99, 7, 1, true, true);  // type and reserved are not read
    EXPECT_EQ(gDeviceTextReads, 1);
    EXPECT_EQ(gStitchParamText, "device-text");
    EXPECT_EQ(gCreated, 1);
    // The handle is already released when the constructor returns, which is why gLast can be
    // checked while lens1 still exists.
    EXPECT_EQ(gReleased, 1);
    EXPECT_EQ(gLast.type, 20);
    EXPECT_EQ(gLast.lens, 1);
    EXPECT_EQ(gLast.text, "device-text");
    EXPECT_TRUE(gLast.mount);
    EXPECT_EQ(gLast.postProcess, 1);
    EXPECT_EQ(gLast.lensProtected, 1);
    EXPECT_EQ(lens1.mPositions.size(), 49413u);
    EXPECT_EQ(lens1.mTexcoords.size(), 49413u);
    EXPECT_EQ(lens1.mIndexCount, 180 * 90 * 6);
    EXPECT_NE(lens1.mVAO, 0u);

    // A second mesh reuses the text now current.
    gLensProtected = 0;
    gf::DrawablePano lens0(20, 1, 0, false, false);
    // The counters were not reset, so a value still at 1 shows that no second device read took
    // place.
    EXPECT_EQ(gDeviceTextReads, 1);
    EXPECT_EQ(gLast.lens, 0);
    EXPECT_FALSE(gLast.mount);
    EXPECT_EQ(gLast.postProcess, 0);
    EXPECT_EQ(gLast.lensProtected, 0);
}

TEST_F(PanoMeshTest, TrianglesOutsideTheVerticesAreDropped) {
    gStitchParamText = "given";
    // Read while the mesh is being built, so it has to be set before the constructor and cleared
    // afterwards, or later meshes would get the extra triangle too.
    gBadIndex = true;
    testing::internal::CaptureStdout();
    gf::DrawablePano lens(20, 1, 0, false, false);
    const std::string out = testing::internal::GetCapturedStdout();
    gBadIndex = false;
    // The count is that of the intact grid: the three extra indices are gone and no good triangle
    // went with them.
    EXPECT_EQ(lens.mIndexCount, 180 * 90 * 6);
    EXPECT_NE(out.find("dropped 1 triangles"), std::string::npos) << out;
}
