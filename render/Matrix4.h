#pragma once
// The view-maths kit of all drawing code: a column-major 4 x 4 float matrix and a three-float
// vector. Plain values, no shared state; usable on any thread.
#include <cstddef>

// Sixteen floats, column-major: the element of row r and column c is at index 4c + r, so the
// array goes to glUniformMatrix4fv untransposed. A new matrix is the identity.
class Matrix4 {
public:
    Matrix4() { setIdentity(); }

    void setIdentity();

    // out = this x rhs. out must be a matrix other than this; it is set to identity first and then
    // every element is written. Returns out.
    Matrix4& multiply(Matrix4& out, const Matrix4& rhs) const;

    // Replaces the matrix by its inverse. A matrix whose determinant is exactly 0 is left as it was
    // and false is returned.
    bool invert();

    // Writes the whole matrix as an orthographic projection. An empty range on any axis
    // (left == right, bottom == top or near == far) changes nothing.
    void setOrtho(float left, float right, float bottom, float top, float near, float far);

    // this = this x translation(x, y, z). Returns this.
    Matrix4& translate(float x, float y, float z);

    // Writes the whole matrix as the right-handed rotation by angle degrees about (x, y, z), the
    // rotation glRotate builds. An axis whose length is not exactly 1 is normalised first; a zero
    // axis gives the identity.
    void setRotate(float angle, float x, float y, float z);

    float& operator[](size_t i) { return m[i]; }
    float operator[](size_t i) const { return m[i]; }
    // Element of row r and column c.
    float at(int r, int c) const { return m[4 * c + r]; }
    const float* data() const { return m; }
    float* data() { return m; }

    float m[16];
};

// Three floats x, y, z.
struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Divides by the length; a vector of length exactly 0 is left as it is.
    void normalize();
};

// Degrees to radians, with the single-precision factor all view code uses.
constexpr float kDegreesToRadians = 0.017453292f;
