/*
 * Checks the 4x4 matrix and the small vector type by what they do to points and to single
 * elements. Each test builds its own matrices, applies one or two operations, then either sends a
 * known point through the result or compares all sixteen elements. Degenerate input such as an
 * empty range, a singular matrix or a zero axis has its own tests, which pin down the exact values
 * left behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/Matrix4.h"

namespace {

// (x, y, z, 1) through the matrix.
Float3 transformPoint(const Matrix4& m, float x, float y, float z) {
    // Only the first three rows are evaluated and there is no division by w, so this suits
    // matrices whose bottom row is 0 0 0 1.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Values go in storage order, so each group of four is a column. More than sixteen would write
// past the matrix.
Matrix4 fromValues(std::initializer_list<float> values) {
    Matrix4 m;
    int i = 0;
    for (float v : values) m[i++] = v;
    return m;
}

void expectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

}  // namespace

TEST(Matrix4, IdentityIsColumnMajorDiagonal) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i == 0 || i == 5 || i == 10 || i == 15) ? 1.0f : 0.0f);
    m[4 * 2 + 1] = 7.0f;
    EXPECT_EQ(m.at(1, 2), 7.0f);
}

TEST(Matrix4, OrthoMapsInterfaceCorners) {
    Matrix4 m;
    m.setOrtho(0, 800, 0, 600, -100, 100);
    Float3 a = transformPoint(m, 0, 0, 0);
    Float3 b = transformPoint(m, 800, 600, 0);
    EXPECT_FLOAT_EQ(a.x, -1.0f);
    EXPECT_FLOAT_EQ(a.y, -1.0f);
    EXPECT_FLOAT_EQ(b.x, 1.0f);
    EXPECT_FLOAT_EQ(b.y, 1.0f);
    // The z range -100..100 is 200 deep, so the scale is -2 / 200 = -0.01, and its symmetry makes
    // the offset 0.
    EXPECT_FLOAT_EQ(m[10], -0.01f);
    EXPECT_FLOAT_EQ(m[14], 0.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
}

TEST(Matrix4, OrthoWithEmptyRangeChangesNothing) {
    const Matrix4 before = fromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    struct Case {
        float l, r, b, t, n, f;
    } cases[] = {{5, 5, 0, 1, 0, 1}, {0, 1, 3, 3, 0, 1}, {0, 1, 0, 1, 2, 2}};
    for (const Case& c : cases) {
        Matrix4 m = before;
        m.setOrtho(c.l, c.r, c.b, c.t, c.n, c.f);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], before[i]);
    }
}

TEST(Matrix4, MultiplyComposesLeftToRight) {
    Matrix4 t;
    t.translate(10, 20, 30);
    Matrix4 r;
    r.setRotate(90, 0, 0, 1);
    Matrix4 tr;
    t.multiply(tr, r);  // rotate first, then translate
    // The rotation takes (1, 0, 0) to (0, 1, 0) and the translation then gives (10, 21, 30). The
    // opposite order would give (-20, 11, 30).
    Float3 p = transformPoint(tr, 1, 0, 0);
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 21.0f, 1e-5f);
    EXPECT_NEAR(p.z, 30.0f, 1e-5f);
    // out is overwritten whatever it held
    Matrix4 out = fromValues({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    Matrix4 identity;
    identity.multiply(out, r);
    expectNear(out, r, 0.0f);
}

TEST(Matrix4, TranslateAppliesAfterExistingTransform) {
    Matrix4 m;
    m.setOrtho(0, 100, 0, 100, -1, 1);
    m.translate(50, 50, 0);
    // The origin moves to (50, 50) first, the middle of 0..100, which the projection maps to 0.
    Float3 p = transformPoint(m, 0, 0, 0);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
}

TEST(Matrix4, InvertRoundTripsAndRefusesSingular) {
    Matrix4 m;
    m.setRotate(33, 1, 2, 3);
    m.translate(4, -5, 6);
    Matrix4 inverse = m;
    ASSERT_TRUE(inverse.invert());
    Matrix4 product;
    m.multiply(product, inverse);
    expectNear(product, Matrix4(), 1e-5f);

    // The second column is twice the first, so the determinant is 0; a refused inversion must
    // leave the elements as they were.
    const Matrix4 singular = fromValues({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5});
    Matrix4 s = singular;
    EXPECT_FALSE(s.invert());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s[i], singular[i]);
}

TEST(Matrix4, RotateTable) {
    struct Case {
        float angle, ax, ay, az;  // rotation
        float px, py, pz;         // point
        float ex, ey, ez;         // expected image
    } cases[] = {
        {90, 0, 0, 1, 1, 0, 0, 0, 1, 0},   {90, 1, 0, 0, 0, 1, 0, 0, 0, 1},  {90, 0, 1, 0, 0, 0, 1, 1, 0, 0},
        {90, 0, 0, 2, 1, 0, 0, 0, 1, 0},   {120, 1, 1, 1, 1, 0, 0, 0, 1, 0}, {-90, 0, 0, 1, 0, 1, 0, 1, 0, 0},
        {180, 0, 3, 0, 1, 0, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        m.setRotate(c.angle, c.ax, c.ay, c.az);
        Float3 p = transformPoint(m, c.px, c.py, c.pz);
        EXPECT_NEAR(p.x, c.ex, 1e-5f) << c.angle << " about " << c.ax << "," << c.ay << "," << c.az;
        EXPECT_NEAR(p.y, c.ey, 1e-5f);
        EXPECT_NEAR(p.z, c.ez, 1e-5f);
    }
    // The axis length must not matter: 37 degrees about (0, 0, 2) equals 37 degrees about (0, 0,
    // 1).
    Matrix4 exact, scaled;
    exact.setRotate(37, 0, 0, 1);
    scaled.setRotate(37, 0, 0, 2);
    expectNear(exact, scaled, 1e-6f);
}

TEST(Matrix4, RotateAboutZeroAxisIsIdentity) {
    Matrix4 m;
    m.setRotate(45, 0, 0, 0);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(m[i]));
    expectNear(m, Matrix4(), 0.0f);
}

TEST(Float3, Normalize) {
    Float3 zero;
    zero.normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    Float3 v{3, 0, 4};
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
}
