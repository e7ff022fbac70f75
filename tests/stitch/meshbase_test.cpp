// The mesh base: cubic solver, Euler round trips, rays and the projection step, the index step,
// and numeric extremes that must give a meaningless mesh rather than a crash or a hang.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "stitch/MapPanoBase.h"
#include "stitch/MeshGeometry.h"

namespace {

using namespace algo;

// A builder that opens the protected steps to the test; its generation projects every vertex.
class ProbeBuilder : public MapPanoBase {
public:
    explicit ProbeBuilder(float aspect = 1.0f) : MapPanoBase(aspect) {}
    int32_t generateMesh(int32_t* indexCount) override {
        for (int n = 0; n < kGridVertices; ++n) projectToLens(n, mV, mA, mB, mC);
        *indexCount = buildIndices();
        return 0;
    }
    void project(int n, float fov, float a, float b, float c) { projectToLens(n, fov, a, b, c); }
    void fillTexture(float u) {
        for (auto& t : mTexture) t[0] = u;
    }
    int32_t indicesNow() { return buildIndices(); }
    void drop(int n) { mGrid[n][2] = -1.0f; }
};

int vertexAt(int longitude, int latitude) {
    return (latitude / 2) * kGridColumns + longitude / 2;
}

TEST(MeshGeometry, SolveCubicBranches) {
    struct Case {
        double c0, c1, c2, c3;
        std::vector<double> roots;
    } cases[] = {
        {0, 0, 0, 0, {0}},           // all zero: the single root 0
        {1, 0, 0, 0, {}},            // a non-zero constant: none
        {0, -1, 0, 1, {1, 0, -1}},   // x^3 - x, in the order of the three-root formula
        {-8, 0, 0, 1, {2}},          // x^3 - 8: one real root
        {6, -5, 1, 0, {3, 2}},       // x^2 - 5x + 6: the quadratic branch
        {1, 0, 1, 0, {}},            // x^2 + 1: no real root
        {-3, 2, 0, 0, {1.5}},        // linear
        {-6, 11, -6, 1, {3, 2, 1}},  // (x-1)(x-2)(x-3)
    };
    for (const Case& c : cases) {
        double roots[3];
        const int count = solveCubic(c.c0, c.c1, c.c2, c.c3, roots);
        ASSERT_EQ(count, static_cast<int>(c.roots.size()))
            << c.c0 << " " << c.c1 << " " << c.c2 << " " << c.c3;
        for (int i = 0; i < count; ++i) EXPECT_NEAR(roots[i], c.roots[i], 1e-9) << i;
    }
    EXPECT_NEAR(smallestPositiveRoot(-6, 11, -6, 1), 1.0, 1e-9);
    EXPECT_EQ(smallestPositiveRoot(1, 0, 0, 0), 1000.0);
    EXPECT_EQ(smallestPositiveRoot(5, 1, 0, 0), 1000.0);      // only the root -5
    EXPECT_EQ(smallestPositiveRoot(-5000, 1, 0, 0), 1000.0);  // the search starts from 1000
}

TEST(MeshGeometry, EulerRoundTripAndRotationFamilies) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(-std::numbers::pi, std::numbers::pi);
    std::uniform_real_distribution<double> half(-1.55, 1.55);
    for (int i = 0; i < 500; ++i) {
        const double a = any(rng), b = half(rng), c = any(rng);
        double ra, rb, rc;
        matrixToEuler(eulerToMatrix(a, b, c), ra, rb, rc);
        EXPECT_NEAR(ra, a, 1e-9);
        EXPECT_NEAR(rb, b, 1e-9);
        EXPECT_NEAR(rc, c, 1e-9);

        const Mat3d q = qX(a), x = rotX(-a);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(q.m[k], x.m[k], 1e-15);
    }
    // The two orders of lensRotation differ; order false is Qx(a) x Rz(c) x Ry(b).
    Mat3d qz, expected;
    Mat3d::multiply(qX(0.3), rotZ(0.2), qz);
    Mat3d::multiply(qz, rotY(0.1), expected);
    const Mat3d got = lensRotation(0.3, 0.1, 0.2, false);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(got.m[k], expected.m[k], 1e-15);
    const Mat3d other = lensRotation(0.3, 0.1, 0.2, true);
    EXPECT_GT(std::fabs(other.m[1] - got.m[1]) + std::fabs(other.m[5] - got.m[5]), 1e-3);
    // A vector is a row: v' = v x M.
    const double v[3] = {1, 0, 0};
    double out[3];
    rotZ(std::numbers::pi / 2).applyRow(v, out);
    EXPECT_NEAR(out[0], 0, 1e-15);
    EXPECT_NEAR(out[1], 1, 1e-15);
}

TEST(MeshBase, AxisVertexProjectsToTheImageCentre) {
    ProbeBuilder b;
    ASSERT_EQ(b.init(-1, 0, "V190,A0.01,B-0.02,C0.03", false), 0);
    const int axis = vertexAt(180, 90);
    EXPECT_NEAR(b.ray(axis)[2], 0.0, 1e-12);
    b.project(axis, 190.0f, 0.01f, -0.02f, 0.03f);
    EXPECT_NEAR(b.textureVertex(axis)[0], 0.5f, 1e-6);
    EXPECT_NEAR(b.textureVertex(axis)[1], 0.5f, 1e-6);
    // Grid values laid down by init.
    EXPECT_EQ(b.gridVertex(axis)[0], 180.0f);
    EXPECT_EQ(b.gridVertex(axis)[1], 90.0f);
    EXPECT_EQ(b.gridVertex(kGridVertices - 1)[0], 360.0f);
    EXPECT_EQ(b.gridVertex(kGridVertices - 1)[1], 180.0f);
}

TEST(MeshBase, OffAxisVerticesFollowTheDistortionPolynomial) {
    // Vertices at known angles from the axis of a lens looking at longitude 180. With the
    // distortion f(r) = A r^4 + B r^3 + C r^2 + (1 - A - B - C) r of r = angle / (V / 2), a point
    // lies f(r) times the image circle's radius from the lens centre; the circle spans the image
    // width (half the height at an aspect of 1). Values worked out by hand.
    struct Case {
        float aspect;
        const char* text;
        int longitude, latitude;
        double u, v;
    } cases[] = {
        // r = 0.6: f = 0.01296 - 0.0432 + 0.108 + 0.48 = 0.55776, to the right.
        {1.0f, "V200,A0.1,B-0.2,C0.3", 240, 90, 0.5 + 0.27888, 0.5},
        // r = 0.5 above the axis: f = 0.00625 - 0.025 + 0.075 + 0.4 = 0.45625.
        {1.0f, "V200,A0.1,B-0.2,C0.3", 180, 40, 0.5, 0.5 - 0.228125},
        // 30 degrees right and 30 up: 41.4096 degrees from the axis, f = 0.371459.
        {1.0f, "V200,A0.1,B-0.2,C0.3", 210, 60, 0.6215884, 0.3596019},
        // The lens centre 10.24 / 1024 right and 20.48 / 1024 down.
        {1.0f, "V200,A0.1,B-0.2,C0.3,D10.24,E-20.48", 240, 90, 0.5 + 0.27888 + 0.01, 0.5 + 0.02},
        // A narrow image (0.625): r = 66 / 95, f = 0.652321 of half the width, in both directions.
        {0.625f, "V190,C0.2", 246, 90, 0.8261607, 0.5},
        {0.625f, "V190,C0.2", 180, 24, 0.5, 0.2961496},
        // f = -0.5 r^4 + 1.5 r stops growing at r = 0.75^(1/3) = 0.90856: 80 degrees is inside.
        {1.0f, "V200,A-0.5", 260, 90, 0.9976, 0.5},
    };
    for (const Case& c : cases) {
        ProbeBuilder b(c.aspect);
        ASSERT_EQ(b.init(-1, 0, c.text, false), 0) << c.text;
        int32_t count;
        b.generateMesh(&count);
        const int n = vertexAt(c.longitude, c.latitude);
        EXPECT_NEAR(b.textureVertex(n)[0], c.u, 1e-6)
            << c.text << " at " << c.longitude << ", " << c.latitude;
        EXPECT_NEAR(b.textureVertex(n)[1], c.v, 1e-6)
            << c.text << " at " << c.longitude << ", " << c.latitude;
    }
    // 100 degrees is beyond the turning point: thrown far out of the image, and left out.
    ProbeBuilder cut;
    ASSERT_EQ(cut.init(-1, 0, "V200,A-0.5", false), 0);
    int32_t count;
    cut.generateMesh(&count);
    EXPECT_GT(cut.textureVertex(vertexAt(280, 90))[0], 1000.0f);
    EXPECT_LT(cut.textureVertex(vertexAt(80, 90))[0], -1000.0f);
    // The field-of-view argument is the projection's own: half of V doubles r.
    ProbeBuilder half;
    ASSERT_EQ(half.init(-1, 0, "V200,", false), 0);
    half.project(vertexAt(220, 90), 100.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(half.textureVertex(vertexAt(220, 90))[0], 0.5 + 0.5 * 0.8, 1e-6);
}

TEST(MeshBase, IdentityDistortionHasNoRadiusLimit) {
    ProbeBuilder b;
    ASSERT_EQ(b.init(-1, 0, "V200,", false), 0);
    for (int n = 0; n < kGridVertices; ++n) ASSERT_EQ(b.ray(n)[3], 1.0) << n;
    // A strong r^4 term turns over inside the image: beyond rmax the cut-off factor applies.
    ProbeBuilder c;
    ASSERT_EQ(c.init(-1, 0, "V200,A-0.5", false), 0);
    int cut = 0;
    for (int n = 0; n < kGridVertices; ++n) cut += c.ray(n)[3] == 100001.0;
    EXPECT_GT(cut, 0);
    EXPECT_EQ(c.ray(vertexAt(180, 90))[3], 1.0);
}

TEST(MeshBase, RaysFollowYawAndEquidistantRadius) {
    // Y = 270: the vertex at longitude 0 has lambda -0.5, so it lies 90 degrees to the left
    // of the lens axis (ray x -0.5 before the radius scaling by w = 0.5).
    ProbeBuilder b;
    ASSERT_EQ(b.init(-1, 0, "V200,Y270", false), 0);
    const double* r = b.ray(vertexAt(0, 90));
    EXPECT_NEAR(r[0], -0.5, 1e-12);
    EXPECT_NEAR(r[1], 0.0, 1e-12);
    EXPECT_NEAR(r[2], 1.0, 1e-12);  // 90 degrees from the axis: radius 1
    // The top row looks straight up: 90 degrees above the axis.
    const double* top = b.ray(vertexAt(40, 0));
    EXPECT_NEAR(top[0], 0.0, 1e-9);
    EXPECT_NEAR(top[1], 0.5, 1e-9);
    // Lens centre from D, E and the shears M, N, all in 1/1024 image heights.
    ProbeBuilder c;
    ASSERT_EQ(c.init(-1, 0, "V200,D10.24,E-20.48,M512,N256", false), 0);
    EXPECT_FLOAT_EQ(c.paramD(), 0.01f);
    EXPECT_NEAR(c.lensCentreX(), 0.01 + 0.5 * -0.02, 1e-7);
    EXPECT_NEAR(c.lensCentreY(), -0.02 + 0.25 * 0.01, 1e-7);
}

TEST(MeshBase, MountedCameraTurnsTheLensToThePole) {
    // The alternative mount composes Rz(pi) Ry(pi/2) before the lens angles: a lens with zero
    // angles then has pitch 90 and looks straight down, so the bottom row is its axis (yaw and
    // roll are then one and the same turn about that axis).
    ProbeBuilder b;
    ASSERT_EQ(b.init(20, 0, "V200,H2", true), 0);
    for (int column = 0; column < kGridColumns; column += 30)
        EXPECT_NEAR(b.ray((kGridRows - 1) * kGridColumns + column)[2], 0.0, 1e-6) << column;
    EXPECT_NEAR(b.ray(vertexAt(180, 90))[2], 1.0, 1e-6);  // the horizon is 90 degrees off the axis
    ProbeBuilder upright;
    ASSERT_EQ(upright.init(20, 0, "V200,H2", false), 0);
    EXPECT_NEAR(upright.ray(vertexAt(180, 90))[2], 0.0, 1e-12);
}

TEST(MeshBase, IndexStepKeepsQuadsWhoseFourCornersAreSeen) {
    ProbeBuilder b;
    ASSERT_EQ(b.init(-1, 0, "V200,", false), 0);
    b.fillTexture(-1.0f);
    EXPECT_EQ(b.indicesNow(), 0);
    b.fillTexture(0.25f);
    EXPECT_EQ(b.indicesNow(), kMaxIndices);
    EXPECT_EQ(b.indices()[0], 0);
    EXPECT_EQ(b.indices()[1], 181);
    EXPECT_EQ(b.indices()[2], 182);
    EXPECT_EQ(b.indices()[3], 0);
    EXPECT_EQ(b.indices()[4], 182);
    EXPECT_EQ(b.indices()[5], 1);
    // One dropped vertex in the middle removes the four quads around it.
    b.drop(vertexAt(100, 100));
    EXPECT_EQ(b.indicesNow(), kMaxIndices - 4 * 6);
}

TEST(MeshBase, ZeroFieldOfViewOrAspectGivesAMeshThatDrawsNothing) {
    // Undefined values are carried into the mesh as they come; none of this may crash or hang.
    struct Case {
        float aspect;
        const char* text;
        bool undefined;  // the mesh holds values that are not numbers
    } cases[] = {{1.0f, "V0,", true},
                 {0.0f, "V200,", true},
                 {0.0f, "V0,", true},
                 {1.0f, "V200,Y1e30", false},  // a huge yaw must not hang the wrapping
                 {1.0f, "V200,Yinf,Pnan", true}};
    for (const Case& c : cases) {
        ProbeBuilder b(c.aspect);
        ASSERT_EQ(b.init(-1, 0, c.text, false), 0) << c.text;
        int32_t count = -1;
        b.generateMesh(&count);
        int finite = 0;
        for (int n = 0; n < kGridVertices; ++n) finite += std::isfinite(b.textureVertex(n)[0]);
        if (c.undefined) {
            EXPECT_LT(finite, kGridVertices) << c.text;
        }
        EXPECT_GE(count, 0);
        // No triangle is drawn through a vertex whose texture coordinates are not numbers.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(std::isfinite(b.textureVertex(b.indices()[i])[0])) << c.text << " index " << i;
        if (finite == 0) {
            EXPECT_EQ(count, 0) << c.text;
        }
    }
}

TEST(MeshBase, FailedInitKeepsZeroRaysAndCopiesZeros) {
    ProbeBuilder b;
    EXPECT_EQ(b.init(20, 0, nullptr, true), 1);
    EXPECT_EQ(b.type(), 20);
    EXPECT_TRUE(b.mount());
    EXPECT_EQ(b.init(20, 1, "V200,", false), 2);
    EXPECT_EQ(b.init(20, -1, "V200,", false), 2);
    std::vector<float> tex(kGridFloats, 9.0f);
    std::vector<int32_t> idx(8, 9);
    b.copyMesh(nullptr, tex.data(), idx.data());
    for (float t : tex) ASSERT_EQ(t, 0.0f);
    EXPECT_EQ(idx[0], 9);  // index count 0: nothing copied
}

}  // namespace
