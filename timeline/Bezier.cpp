#include "timeline/Bezier.h"

#include <cmath>

namespace Bezier {

const int gBinomial2[3] = {1, 2, 1};
const int gBinomial4[5] = {1, 4, 6, 4, 1};

template <int N>
Bezier<N>::Bezier(std::initializer_list<Point> points) {
    int i = 0;
    for (const Point& p : points) {
        if (i > N) break;
        mPoints[i++] = p;
    }
}

template <int N>
Point Bezier<N>::evaluate(float t) const {
    const int* binomial = N == 2 ? gBinomial2 : gBinomial4;
    // t^i in single precision, (1 - t)^(N - i) in double, their product rounded to float before
    // it meets the coefficient and the coordinate.
    Point out;
    for (int i = 0; i <= N; ++i) {
        float ti = std::pow(t, static_cast<float>(i));
        double ui = std::pow(1.0 - static_cast<double>(t), N - i);
        float basis = static_cast<float>(ti * ui);
        out.x += static_cast<float>(binomial[i]) * basis * mPoints[i].x;
        out.y += static_cast<float>(binomial[i]) * basis * mPoints[i].y;
    }
    return out;
}

template class Bezier<2>;
template class Bezier<4>;

}  // namespace Bezier
