#pragma once
// Pointer velocity from the recent samples of one touch: a weighted least-squares polynomial fit
// of position over time. Fixed-size storage; UI thread only.
#include <cstdint>

namespace gf {

class VelocityTracker {
public:
    struct Sample {
        int64_t eventTime = 0;  // ns
        float x = 0;
        float y = 0;
    };

    // Position as a polynomial of t in units of 2^23 ns, t = 0 at `time`, negative into the past:
    // xCoeff[0] + xCoeff[1] t + xCoeff[2] t^2. xCoeff[1] and yCoeff[1] are velocities in pixels
    // per 2^23 ns (8.388608 ms).
    struct Estimator {
        int64_t time = 0;  // ns, the newest sample's time
        float xCoeff[5] = {0, 0, 0, 0, 0};
        float yCoeff[5] = {0, 0, 0, 0, 0};
        int32_t degree = 0;  // 0..2
        float confidence = 0;
    };

    virtual ~VelocityTracker() = default;
    // Restarts the ring at position 0; the stored samples stay and may still be used while they
    // are at most 100 ms older than the newest one.
    virtual void clear();
    // action 0 (down) clears first; actions 0 and 2 (move) store a sample; others are ignored.
    virtual void addMovement(int action, int64_t eventTime, int x, int y);
    // Fits the samples of the last 100 ms; false when there is none.
    virtual bool getEstimator(Estimator& out);

    int32_t mIndex = 0;  // position of the newest sample, 0..19
    Sample mSamples[20];
};

// Weighted least-squares fit of n coefficients to m samples (m <= 20, n <= 5) by Gram-Schmidt
// QR decomposition. outB receives n coefficients, outDet the coefficient of determination.
// False when the samples are degenerate.
bool solveLeastSquares(const float* t, const float* v, const float* w, int m, int n, float* outB,
                       float* outDet);

}  // namespace gf
