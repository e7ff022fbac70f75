/*
 * Does the arithmetic of 4 x 4 matrices and three-float vectors. setIdentity, setOrtho and
 * setRotate write a matrix afresh, translate and invert change the one they are called on, and
 * multiply puts its product into a third matrix, so a chain of products needs a separate matrix
 * for each intermediate result. Products act on column vectors, so the rightmost factor is applied
 * first. Empty ranges, zero axes, zero lengths and zero determinants are caught before anything is
 * divided by them.
 */
#include "render/Matrix4.h"

#include <cmath>

void Matrix4::setIdentity() {
    // The diagonal sits at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

Matrix4& Matrix4::multiply(Matrix4& out, const Matrix4& rhs) const {
    // out must not be rhs either: this line would wipe rhs before the loops read it.
    out.setIdentity();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            // Row r of this matrix times column c of rhs. For r = 1 and c = 3 it pairs m[1], m[5],
            // m[9], m[13] with rhs.m[12] to rhs.m[15].
            for (int k = 0; k < 4; ++k) sum += m[4 * k + r] * rhs.m[4 * c + k];
            out.m[4 * c + r] = sum;
        }
    }
    return out;
}

// Inverts by cofactors: inv is filled with the adjugate, then divided by the determinant. The
// cofactors go to a local array because each one reads several elements of m, which must stay
// intact until all sixteen are done.
bool Matrix4::invert() {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Column 0 of the matrix times row 0 of the adjugate gives the determinant, which reuses four
    // cofactors already computed.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0f) return false;
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * scale;
    return true;
}

void Matrix4::setOrtho(float left, float right, float bottom, float top, float near, float far) {
    // Leaves before the clearing loop, so the previous matrix survives an empty range.
    if (left == right || bottom == top || near == far) return;
    for (float& v : m) v = 0.0f;
    // Scale here and offset in m[12] map left to -1 and right to 1. With left = 0 and right = 100,
    // m[0] is 0.02 and m[12] is -1, so x = 100 lands on 2 - 1 = 1.
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    // The negative sign is for a view looking down -z: z = -near maps to -1 and z = -far to 1.
    m[10] = -2.0f / (far - near);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(far + near) / (far - near);
    m[15] = 1.0f;
}

Matrix4& Matrix4::translate(float x, float y, float z) {
    // Only the last column of the product differs from this matrix, and it is built from the first
    // three columns, which stay unchanged, so no copy is needed. The shift runs along the matrix's
    // own, already rotated and scaled axes.
    for (int i = 0; i < 4; ++i) m[12 + i] += m[i] * x + m[4 + i] * y + m[8 + i] * z;
    return *this;
}

void Matrix4::setRotate(float angle, float x, float y, float z) {
    const float radians = angle * kDegreesToRadians;
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    for (float& v : m) v = 0.0f;
    m[15] = 1.0f;
    // The three positive unit axes are written directly, which keeps their zeros and ones exact. A
    // negative axis such as (0, 0, -1) takes the general path below.
    if (x == 1.0f && y == 0.0f && z == 0.0f) {
        m[0] = 1.0f;
        m[5] = c;
        m[6] = s;
        m[9] = -s;
        m[10] = c;
        return;
    }
    if (x == 0.0f && y == 1.0f && z == 0.0f) {
        m[5] = 1.0f;
        m[0] = c;
        m[2] = -s;
        m[8] = s;
        m[10] = c;
        return;
    }
    if (x == 0.0f && y == 0.0f && z == 1.0f) {
        m[10] = 1.0f;
        // At 90 degrees s is 1 and c about 0, so the x axis, column 0, turns onto +y.
        m[0] = c;
        m[1] = s;
        m[4] = -s;
        m[5] = c;
        return;
    }
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) {
        // No axis, no rotation: the identity instead of a matrix of NaNs.
        setIdentity();
        return;
    }
    if (length != 1.0f) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
    // Axis-angle formula for a unit axis. The elements not written below keep the 0 from the
    // clearing loop, and m[15] keeps its 1.
    const float nc = 1.0f - c;
    const float xy = x * y, yz = y * z, zx = z * x;
    const float xs = x * s, ys = y * s, zs = z * s;
    m[0] = x * x * nc + c;
    m[4] = xy * nc - zs;
    m[8] = zx * nc + ys;
    m[1] = xy * nc + zs;
    m[5] = y * y * nc + c;
    m[9] = yz * nc - xs;
    m[2] = zx * nc - ys;
    m[6] = yz * nc + xs;
    m[10] = z * z * nc + c;
}

void Float3::normalize() {
    // The length is taken once, before the components change: (3, 0, 4) has length 5 and becomes
    // (0.6, 0, 0.8).
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) return;
    x /= length;
    y /= length;
    z /= length;
}
