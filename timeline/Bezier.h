#pragma once
// Easing curves for the transition between two key frames, evaluated in Bernstein form.
#include <initializer_list>

namespace Bezier {

struct Point {
    float x = 0;
    float y = 0;
};

// Binomial coefficients of degree 2 (1 2 1) and 4 (1 4 6 4 1).
extern const int gBinomial2[3];
extern const int gBinomial4[5];

class BezierBase {
public:
    virtual ~BezierBase() = default;
    // The point of the curve at parameter t (t is not clamped). Callers use only y.
    virtual Point evaluate(float t) const = 0;
};

// A curve of degree N (2: quadratic, 4: quartic) with N + 1 control points held by value.
template <int N>
class Bezier : public BezierBase {
    static_assert(N == 2 || N == 4, "curves of degree 2 and 4 only");

public:
    explicit Bezier(std::initializer_list<Point> points);
    Point evaluate(float t) const override;

private:
    Point mPoints[N + 1];
};

extern template class Bezier<2>;
extern template class Bezier<4>;

}  // namespace Bezier
