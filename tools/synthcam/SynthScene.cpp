/*
 * Colours of synthetic scenes are computed here as pure functions of a unit direction, then
 * averaged into images. A renderer turns each sample point into a direction through a callback,
 * asks for its colour, and stores the pixel mean as BGR. The colour comes from the near ball if
 * the ray meets it, otherwise from the smooth, chessboard or grid scene at infinity. The angle
 * conversions in both directions share one convention, so rendering a panorama and reading it back
 * agree. The shared tables are constant, which lets rows be rendered in parallel.
 */
#include "SynthScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "SynthParallel.h"

namespace synthcam {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// One plane wave over the sphere: sin(2 pi (f . d) + phase), mixed into the channels.
struct Wave {
    Vec3 f;
    double phase;
    Rgb mix;
};

// Fixed waves (frequencies in cycles per unit length, so at most about 5 cycles round the
// sphere): smooth enough to resample, varied enough to show any misplacement.
const Wave kWaves[] = {
    {{0.9, 0.3, -0.4}, 0.3, {38, 10, -12}},  {{-0.2, 1.1, 0.5}, 1.7, {-8, 30, 14}},
    {{0.4, -0.6, 1.2}, 4.1, {12, -16, 36}},  {{1.6, 0.8, 0.3}, 2.2, {18, 12, 6}},
    {{-1.1, 0.4, -1.5}, 5.5, {-10, 14, 20}}, {{0.5, 2.1, -0.9}, 0.9, {10, -6, 12}},
    {{-2.3, -0.7, 1.1}, 3.3, {8, 10, -8}},   {{1.4, -2.2, -1.8}, 1.2, {-6, 8, 6}},
};

// Both arguments are in radians, and the ramp is centred on the edge: x equal to edge gives 0.5.
// With an edge of 0.3 degrees, 0.25 already gives 1 and 0.35 gives 0.
double smoothstep(double edge, double x) {
    // 1 inside the edge, 0 outside, over a transition of one tenth of a degree.
    const double t = std::clamp((edge - x) / (0.1 * kDeg) + 0.5, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double angleBetween(const Vec3& a, const Vec3& b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    return std::acos(std::clamp(dot, -1.0, 1.0));
}

}  // namespace

// Names must match exactly; on false, kind keeps its old value.
bool parseSceneKind(const std::string& name, SceneKind& kind) {
    if (name == "smooth") {
        kind = SceneKind::Smooth;
        return true;
    }
    if (name == "grid") {
        kind = SceneKind::Grid;
        return true;
    }
    if (name == "chessboard") {
        kind = SceneKind::Chessboard;
        return true;
    }
    return false;
}

const std::vector<Marker>& gridMarkers() {
    // Built on the first call and then shared by reference; C++ makes that initialisation safe
    // when render threads arrive together.
    static const std::vector<Marker> markers = {
        {0, 90, 4, {255, 0, 0}},      {60, 60, 4, {0, 255, 0}},    {120, 90, 4, {0, 0, 255}},
        {180, 90, 4, {255, 255, 0}},  {180, 40, 4, {255, 0, 255}}, {240, 120, 4, {0, 255, 255}},
        {300, 90, 4, {255, 128, 0}},  {90, 140, 4, {128, 0, 255}}, {270, 30, 4, {0, 128, 255}},
        {330, 150, 4, {255, 0, 128}}, {30, 100, 4, {128, 255, 0}}, {200, 135, 4, {0, 255, 128}},
    };
    return markers;
}

Vec3 worldDirection(double longitude, double latitude) {
    const double phi = (longitude - 180.0) * kDeg, theta = latitude * kDeg;
    return {std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta)};
}

void directionAngles(const Vec3& d, double& longitude, double& latitude) {
    latitude = std::acos(std::clamp(d[1], -1.0, 1.0)) / kDeg;
    // atan2 spans -180 to 180, so the sum can reach exactly 360, which the next line folds to 0.
    // Straight up or down, atan2(0, 0) gives longitude 180.
    longitude = std::atan2(d[0], d[2]) / kDeg + 180.0;
    if (longitude >= 360.0) longitude -= 360.0;
    if (longitude < 0.0) longitude += 360.0;
}

Rgb sampleScene(SceneKind kind, const Vec3& d) {
    if (kind == SceneKind::Smooth) {
        // The gradient runs from (160, 143, 155) straight up to (80, 93, 65) straight down.
        Rgb c = {120 + 40 * d[1], 118 + 25 * d[1], 110 + 45 * d[1]};
        for (const Wave& w : kWaves) {
            const double s = std::sin(2 * kPi * (w.f[0] * d[0] + w.f[1] * d[1] + w.f[2] * d[2]) + w.phase);
            for (int i = 0; i < 3; ++i) c[i] += w.mix[i] * s;
        }
        // The red wave amplitudes add up to 110, so on a base of 160 the sum could pass 255.
        for (double& v : c) v = std::clamp(v, 0.0, 255.0);
        return c;
    }
    if (kind == SceneKind::Chessboard) {
        // The board is a flat square on the plane z = 1 (the tangent plane at longitude 180 on
        // the horizon), its squares tan(kChessboardSquareDeg) wide there; sky and ground are two
        // light greys that read as white to a board detector's threshold.
        const Rgb sky = {215, 215, 215}, ground = {190, 190, 190};
        // Directions level with or behind the viewer never meet the plane z = 1; dividing by their
        // z would fail or mirror the board behind the camera.
        if (d[2] <= 0) return d[1] > 0 ? sky : ground;
        const double side = std::tan(kChessboardSquareDeg * kDeg);
        const double half = kChessboardSquares / 2.0;
        // Board coordinates count squares from one corner: straight ahead is u = v = 2, the middle
        // corner, and 3 degrees along x gives u = 3.
        const double u = d[0] / d[2] / side + half, v = d[1] / d[2] / side + half;
        // This test must come before the int conversions, because a tiny z makes u and v too large
        // for an int.
        if (u < 0 || v < 0 || u >= kChessboardSquares || v >= kChessboardSquares)
            return d[1] > 0 ? sky : ground;
        const bool dark = (int(std::floor(u)) + int(std::floor(v))) % 2 == 0;
        return dark ? Rgb{25, 25, 25} : Rgb{235, 235, 235};
    }
    double longitude, latitude;
    directionAngles(d, longitude, latitude);
    Rgb c = d[1] > 0 ? Rgb{70, 80, 100} : Rgb{90, 75, 60};
    // Lines: distance to the nearest meridian (scaled by the parallel's radius) or parallel.
    // Meridians stop 6 degrees short of the poles, where they would merge into one white cap.
    const double toMeridian =
        (latitude > 6.0 && latitude < 174.0)
            ? std::fabs(std::remainder(longitude, 30.0)) * kDeg * std::sin(latitude * kDeg)
            : 1.0;
    const double toParallel = std::fabs(std::remainder(latitude, 30.0)) * kDeg;
    // Lines are 0.6 degrees wide. Taking the maximum instead of the sum keeps the blend within 1
    // where two lines cross.
    const double line = std::max(smoothstep(0.3 * kDeg, toMeridian), smoothstep(0.3 * kDeg, toParallel));
    for (double& v : c) v = v + (230 - v) * line;
    // Markers are blended after the lines, so a disc covers the lines beneath it.
    for (const Marker& m : gridMarkers()) {
        const double inside =
            smoothstep(m.radius * kDeg, angleBetween(d, worldDirection(m.longitude, m.latitude)));
        for (int i = 0; i < 3; ++i) c[i] = c[i] + (m.colour[i] - c[i]) * inside;
    }
    return c;
}

bool parseNearObject(const std::string& text, NearObject& out) {
    double longitude, latitude, distance, radius;
    char tail = 0;
    // The extra %c catches trailing text: "180,90,2,0.5x" converts five items and is refused. The
    // negated comparisons also reject NaN, and out is written only on success.
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf%c", &longitude, &latitude, &distance, &radius, &tail) !=
            4 ||
        !std::isfinite(longitude) || !std::isfinite(latitude) || !(radius > 0) ||
        !(distance > radius + 0.1) || !(distance < 1e6))
        return false;
    const Vec3 d = worldDirection(longitude, latitude);
    out = {{d[0] * distance, d[1] * distance, d[2] * distance}, radius};
    return true;
}

Rgb sampleSceneFrom(SceneKind kind, const NearObject* near, const Vec3& origin, const Vec3& d) {
    if (near != nullptr) {
        // |origin + t d - centre| = radius, d a unit vector: the nearer root in front.
        const Vec3 oc = {origin[0] - near->centre[0], origin[1] - near->centre[1],
                         origin[2] - near->centre[2]};
        const double b = oc[0] * d[0] + oc[1] * d[1] + oc[2] * d[2];
        const double c = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - near->radius * near->radius;
        const double disc = b * b - c;
        // A miss is marked by -1. For a ball of radius 0.5 centred 2 ahead, b = -2, c = 3.75 and
        // disc = 0.25, so t = 1.5. From inside the ball this root is negative and the scene shows
        // instead.
        const double t = disc >= 0 ? -b - std::sqrt(disc) : -1.0;
        if (t > 0) {
            // The surface carries the smooth scene's waves at two and a half times their
            // frequency over its own normal: detail the seam's optical flow can follow.
            Vec3 n;
            // Hit point minus centre, divided by the radius, is the unit normal, so the texture
            // stays fixed to the ball from any viewpoint.
            for (int i = 0; i < 3; ++i) n[i] = (oc[i] + t * d[i]) / near->radius;
            Rgb colour = {150, 110, 90};
            for (const Wave& w : kWaves) {
                const double s =
                    std::sin(2.5 * 2 * kPi * (w.f[0] * n[0] + w.f[1] * n[1] + w.f[2] * n[2]) + w.phase);
                for (int i = 0; i < 3; ++i) colour[i] += 1.5 * w.mix[i] * s;
            }
            for (double& v : colour) v = std::clamp(v, 0.0, 255.0);
            return colour;
        }
    }
    return sampleScene(kind, d);
}

cv::Mat renderSamplesWith(int width, int height, int ss,
                          const std::function<bool(double x, double y, Vec3& direction)>& toDirection,
                          const std::function<Rgb(const Vec3& direction)>& sample) {
    cv::Mat image(height, width, CV_8UC3);
    // Each row writes only its own pixels, so rows need no locking.
    parallelRows(height, [&](int y) {
        auto* row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            Rgb sum = {0, 0, 0};
            for (int j = 0; j < ss; ++j) {
                for (int i = 0; i < ss; ++i) {
                    Vec3 d;
                    // With ss = 2 the offsets are 0.25 and 0.75. d starts unset, so toDirection
                    // must fill it whenever it returns true.
                    if (!toDirection(x + (i + 0.5) / ss, y + (j + 0.5) / ss, d)) continue;
                    const Rgb c = sample(d);
                    for (int k = 0; k < 3; ++k) sum[k] += c[k];
                }
            }
            // Refused points still count in the divisor, so a pixel half outside the lens comes
            // out half as bright. ss must be at least 1.
            const double n = ss * ss;
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(sum[2] / n), cv::saturate_cast<uchar>(sum[1] / n),
                               cv::saturate_cast<uchar>(sum[0] / n));
        }
    });
    return image;
}

cv::Mat renderSamples(SceneKind kind, int width, int height, int ss,
                      const std::function<bool(double x, double y, Vec3& direction)>& toDirection,
                      const NearObject* near, const Vec3& origin) {
    return renderSamplesWith(width, height, ss, toDirection,
                             [&](const Vec3& d) { return sampleSceneFrom(kind, near, origin, d); });
}

Rgb samplePanorama(const cv::Mat& panorama, const Vec3& direction) {
    double longitude, latitude;
    directionAngles(direction, longitude, latitude);
    const int w = panorama.cols, h = panorama.rows;
    // Subtracting 0.5 puts whole numbers on pixel centres. Rows are clamped because a picture does
    // not wrap over the poles.
    const double fx = longitude / 360.0 * w - 0.5, fy = std::clamp(latitude / 180.0 * h - 0.5, 0.0, h - 1.0);
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    const int y1 = std::min(y0 + 1, h - 1);
    // Longitude 0 in a picture 360 wide gives fx = -0.5 and x0 = -1; the double modulo turns that
    // into column 359, blended equally with column 0.
    const int xa = ((x0 % w) + w) % w, xb = (xa + 1) % w;
    Rgb c = {0, 0, 0};
    const auto add = [&](int x, int y, double weight) {
        const cv::Vec3b p = panorama.at<cv::Vec3b>(y, x);
        for (int k = 0; k < 3; ++k) c[k] += weight * p[2 - k];
    };
    add(xa, y0, (1 - ax) * (1 - ay));
    add(xb, y0, ax * (1 - ay));
    add(xa, y1, (1 - ax) * ay);
    add(xb, y1, ax * ay);
    return c;
}

cv::Mat renderEquirect(SceneKind kind, int width, int height, int ss, const NearObject* near) {
    return renderSamples(
        kind, width, height, ss,
        [&](double x, double y, Vec3& d) {
            // No point is refused here, so no black is mixed in. This mapping is the inverse of
            // the one in samplePanorama.
            d = worldDirection(x / width * 360.0, y / height * 180.0);
            return true;
        },
        near);
}

}  // namespace synthcam
