#pragma once
// One tracked object: its Kalman state (centre x, centre y, aspect width / height, height and
// their velocities, in panorama fractions), its state and its box. Copied by value.
#include <array>
#include <cstdint>

#include "tracker/KalmanFilter.h"

struct TrackRecord {
    enum State : int32_t { kNew = 0, kTracked = 1, kLost = 2, kRemoved = 3 };

    KalmanCovariance covariance = KalmanCovariance::Zero();
    int32_t state = kNew;
    std::array<float, 4> box{};  // left, top, width, height
    int32_t frame = 0;           // tracker frame count at the last activation or update
    KalmanMean mean = KalmanMean::Zero();

    // box from the mean: (cx - a h / 2, cy - h / 2, a h, h).
    void boxFromMean() {
        const float w = mean(2) * mean(3);
        box = {mean(0) - w / 2, mean(1) - mean(3) / 2, w, mean(3)};
    }
};
