/*
 * Estimates the motion of a pointer by fitting a polynomial to its recent positions. addMovement
 * fills a ring of 20 samples; getEstimator walks it backwards from the newest, then fits x and y
 * separately through solveLeastSquares against the same times. If either fit fails, it returns the
 * newest position with degree 0 instead.
 */
#include "ui/VelocityTracker.h"

#include <cmath>

namespace gf {

namespace {

constexpr int kHistory = 20;
constexpr int64_t kHorizonNs = 100000000;    // samples older than 100 ms do not count
constexpr float kTimeScale = 1.1920929e-7f;  // 2^-23: ns to the fit's time unit
constexpr float kDegenerateNorm = 1.1920929e-7f;

float dot(const float* a, const float* b, int m) {
    float r = 0;
    for (int h = 0; h < m; ++h) r += a[h] * b[h];
    return r;
}

}  // namespace

void VelocityTracker::clear() {
    mIndex = 0;
}

void VelocityTracker::addMovement(int action, int64_t eventTime, int x, int y) {
    if (action == 0) clear();
    if (action != 0 && action != 2) return;
    // The index moves before the store, so it names the newest sample; after a clear the first one
    // lands in slot 1.
    mIndex = (mIndex + 1) % kHistory;
    mSamples[mIndex] = Sample{eventTime, static_cast<float>(x), static_cast<float>(y)};
}

bool VelocityTracker::getEstimator(Estimator& out) {
    out = Estimator();
    float x[kHistory], y[kHistory], w[kHistory], t[kHistory];
    const Sample& newest = mSamples[mIndex];
    int m = 0;
    int index = mIndex;
    while (m < kHistory) {
        const Sample& s = mSamples[index];
        const int64_t age = newest.eventTime - s.eventTime;
        if (age > kHorizonNs) break;
        x[m] = s.x;
        y[m] = s.y;
        w[m] = 1.0f;
        // Times count back from the newest sample: one 50 ms old gets about -5.96. Coefficient 0
        // is thus the fitted current position and coefficient 1 the velocity at that moment.
        t[m] = -static_cast<float>(age) * kTimeScale;
        ++m;
        index = (index == 0 ? kHistory : index) - 1;
    }
    if (m == 0) return false;

    // One sample allows only a constant, two a line, three or more a parabola.
    const int degree = m >= 3 ? 2 : m - 1;
    if (degree > 0) {
        float detX = 0, detY = 0;
        if (solveLeastSquares(t, x, w, m, degree + 1, out.xCoeff, &detX) &&
            solveLeastSquares(t, y, w, m, degree + 1, out.yCoeff, &detY)) {
            out.time = newest.eventTime;
            out.degree = degree;
            out.confidence = detX * detY;
            return true;
        }
    }
    // Too few or degenerate samples: the position alone.
    out = Estimator();
    out.xCoeff[0] = newest.x;
    out.yCoeff[0] = newest.y;
    out.time = newest.eventTime;
    out.degree = 0;
    out.confidence = 1;
    return true;
}

bool solveLeastSquares(const float* t, const float* v, const float* w, int m, int n, float* outB,
                       float* outDet) {
    float a[5][kHistory];
    for (int h = 0; h < m; ++h) {
        a[0][h] = w[h];
        for (int i = 1; i < n; ++i) a[i][h] = a[i - 1][h] * t[h];
    }

    float q[5][kHistory];
    float r[5][5];
    for (int j = 0; j < n; ++j) {
        for (int h = 0; h < m; ++h) q[j][h] = a[j][h];
        for (int i = 0; i < j; ++i) {
            const float d = dot(q[j], q[i], m);
            for (int h = 0; h < m; ++h) q[j][h] -= d * q[i][h];
        }
        const float norm = std::sqrt(dot(q[j], q[j], m));
        // A column that vanishes once its earlier components are removed depends on them, as when
        // all samples share one time; dividing by its norm would blow up.
        if (norm < kDegenerateNorm) return false;
        const float inv = 1.0f / norm;
        for (int h = 0; h < m; ++h) q[j][h] *= inv;
        for (int i = 0; i < n; ++i) r[j][i] = i < j ? 0.0f : dot(q[j], a[i], m);
    }

    float wy[kHistory];
    for (int h = 0; h < m; ++h) wy[h] = v[h] * w[h];
    // R is upper triangular, so the last coefficient is solved first and each earlier one
    // subtracts those already known.
    for (int i = n - 1; i >= 0; --i) {
        outB[i] = dot(q[i], wy, m);
        for (int k = n - 1; k > i; --k) outB[i] -= r[i][k] * outB[k];
        outB[i] /= r[i][i];
    }

    // The determination is 1 minus residual over total variation; a pointer that stayed put has no
    // variation and counts as a perfect fit, avoiding 0 / 0.
    float mean = 0;
    for (int h = 0; h < m; ++h) mean += v[h];
    mean /= static_cast<float>(m);
    float sserr = 0, sstot = 0;
    for (int h = 0; h < m; ++h) {
        float fit = outB[0];
        float tp = 1;
        for (int i = 1; i < n; ++i) {
            tp *= t[h];
            fit += tp * outB[i];
        }
        const float err = v[h] - fit;
        sserr += w[h] * w[h] * err * err;
        const float var = v[h] - mean;
        sstot += w[h] * w[h] * var * var;
    }
    *outDet = sstot > kDegenerateNorm ? 1.0f - sserr / sstot : 1.0f;
    return true;
}

}  // namespace gf
