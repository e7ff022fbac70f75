#pragma once
// A CPU model of the pano view's sphere pass for known-truth tests: the camera's formulas
// (perspective keeping the 16:9 diagonal, roll-pitch-yaw rotation, eye on +z), the sphere mesh's
// texture coordinates, and the reprojection of an equirectangular picture through them. The
// reference follows the ray of each pixel to the mesh facet it meets and interpolates the
// facet's texture coordinates there, as the GPU does; the ideal sphere is there to show what the
// 40 x 80 facets cost. Also the colour blobs by which a test finds a marker of the synthetic
// grid scene. Any thread.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SynthScene.h"

namespace panoview_test {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
using Vec3d = cv::Vec3d;

// The CPU model of one sphere-pass draw.
struct Reference {
    cv::Matx44d inverse;  // of projection x view x model x rotation

    Reference(double yaw, double pitch, double roll, double fov, double distance, int width, int height) {
        // Projection: the horizontal fov of a 16:9 frame, its diagonal kept at this aspect.
        const double t = std::tan(fov * kDeg / 2), a = double(width) / height;
        const double d2 = t * t + std::pow(t * 9.0 / 16.0, 2);
        const double tv = std::sqrt(d2 / (a * a + 1));
        const double f = 1 / tv, n = 1, far = 2000;
        cv::Matx44d p = cv::Matx44d::zeros();
        p(0, 0) = f / a;
        p(1, 1) = f;
        p(2, 2) = -(far + n) / (far - n);
        p(2, 3) = -2 * far * n / (far - n);
        p(3, 2) = -1;
        cv::Matx44d view = cv::Matx44d::eye();
        view(2, 3) = -distance;
        // The model is the identity: a source frame holds the zenith at v = 1, where the
        // sphere's north pole reads it.
        const cv::Matx44d r = rotation(roll, 0, 0, 1) * rotation(pitch, 1, 0, 0) * rotation(yaw, 0, 1, 0);
        inverse = (p * view * r).inv();
    }

    static cv::Matx44d rotation(double degrees, int x, int y, int z) {
        const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
        cv::Matx44d m = cv::Matx44d::eye();
        if (x) m = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
        if (y) m = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
        if (z) m = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return m;
    }

    Vec3d unproject(double nx, double ny, double nz) const {
        const cv::Vec4d w = inverse * cv::Vec4d(nx, ny, nz, 1);
        return {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
    }
};

// Vertex of ring r (0 north pole .. 40 south pole), column s of the sphere mesh.
inline Vec3d meshPosition(int r, int s) {
    const double t = r * 4.5 * kDeg, f = s * 4.5 * kDeg;
    return {400 * std::sin(t) * std::sin(f), 400 * std::cos(t), -400 * std::sin(t) * std::cos(f)};
}
inline cv::Vec2d meshTexcoord(int r, int s) {
    return {s / 80.0, 1 - r / 40.0};
}

struct Triangle {
    std::array<std::pair<int, int>, 3> v;  // (ring, column)
};

// The triangles of one cell of the grid, as the mesh lists them.
inline std::vector<Triangle> cellTriangles(int r, int s) {
    if (r == 0) return {{{{{0, s}, {1, s}, {1, s + 1}}}}};
    if (r == 39) return {{{{{39, s}, {40, s}, {39, s + 1}}}}};
    return {{{{{r, s}, {r + 1, s}, {r + 1, s + 1}}}}, {{{{r, s}, {r + 1, s + 1}, {r, s + 1}}}}};
}

// Ray origin o, direction d: the texture coordinate where the ray meets the mesh (the farthest
// facet hit, so an eye on the sphere's surface sees the far side), or none.
inline std::optional<cv::Vec2d> meshTexcoordAlong(const Vec3d& o, const Vec3d& d) {
    // The ideal sphere hit tells which cells to try.
    const double A = d.dot(d), B = 2 * o.dot(d), C = o.dot(o) - 160000;
    const double D = B * B - 4 * A * C;
    if (D < 0) return std::nullopt;
    const double th = (std::sqrt(D) - B) / (2 * A);
    const Vec3d h = o + th * d;
    const double polar = std::acos(std::clamp(h[1] / 400, -1.0, 1.0)) / kDeg;
    double lon = std::atan2(h[0], -h[2]) / kDeg;
    if (lon < 0) lon += 360;
    const int rc = std::clamp(int(polar / 4.5), 0, 39), sc = int(lon / 4.5) % 80;
    double bestT = -1;
    cv::Vec2d best;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int ds = -1; ds <= 1; ++ds) {
            const int r = rc + dr;
            if (r < 0 || r > 39) continue;
            const int s = (sc + ds + 80) % 80;
            for (const Triangle& tri : cellTriangles(r, s)) {
                const Vec3d p0 = meshPosition(tri.v[0].first, tri.v[0].second);
                const Vec3d e1 = meshPosition(tri.v[1].first, tri.v[1].second) - p0;
                const Vec3d e2 = meshPosition(tri.v[2].first, tri.v[2].second) - p0;
                const Vec3d pv = d.cross(e2);
                const double det = e1.dot(pv);
                if (std::fabs(det) < 1e-12) continue;
                const Vec3d tv = o - p0;
                const double u = tv.dot(pv) / det;
                const Vec3d qv = tv.cross(e1);
                const double v = d.dot(qv) / det;
                const double t = e2.dot(qv) / det;
                const double eps = 1e-9;
                if (u < -eps || v < -eps || u + v > 1 + eps || t <= 0 || t < bestT) continue;
                bestT = t;
                const cv::Vec2d t0 = meshTexcoord(tri.v[0].first, tri.v[0].second);
                const cv::Vec2d t1 = meshTexcoord(tri.v[1].first, tri.v[1].second);
                const cv::Vec2d t2 = meshTexcoord(tri.v[2].first, tri.v[2].second);
                best = t0 * (1 - u - v) + t1 * u + t2 * v;
            }
        }
    }
    if (bestT < 0) return std::nullopt;
    return best;
}

// The same on the ideal sphere: the texture coordinate of the direction it meets.
inline std::optional<cv::Vec2d> sphereTexcoordAlong(const Vec3d& o, const Vec3d& d) {
    const double A = d.dot(d), B = 2 * o.dot(d), C = o.dot(o) - 160000;
    const double D = B * B - 4 * A * C;
    if (D < 0) return std::nullopt;
    const Vec3d h = o + (std::sqrt(D) - B) / (2 * A) * d;
    const double polar = std::acos(std::clamp(h[1] / 400, -1.0, 1.0)) / kDeg;
    double lon = std::atan2(h[0], -h[2]) / kDeg;
    if (lon < 0) lon += 360;
    return cv::Vec2d(lon / 360, 1 - polar / 180);
}

// Bilinear sample of a picture at (u, v), v counted from its first row: repeat in u, clamp in v.
inline cv::Vec3d sampleBilinear(const cv::Mat& rgb, cv::Vec2d uv) {
    const double x = uv[0] * rgb.cols - 0.5, y = std::clamp(uv[1] * rgb.rows - 0.5, 0.0, rgb.rows - 1.0);
    const int x0 = int(std::floor(x)), y0 = std::min(int(std::floor(y)), rgb.rows - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int xi, int yi) {
        xi = ((xi % rgb.cols) + rgb.cols) % rgb.cols;
        yi = std::clamp(yi, 0, rgb.rows - 1);
        const cv::Vec3b p = rgb.at<cv::Vec3b>(yi, xi);
        return cv::Vec3d(p[0], p[1], p[2]);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

enum class Surface { Mesh, Sphere };

// The reference picture of an equirectangular picture (top row first; as a texture it holds that
// row at v = 1), rows in GL order (row 0 at the bottom of the view), channels as the picture's.
inline cv::Mat reproject(const cv::Mat& source, const Reference& ref, int width, int height,
                         Surface surface) {
    cv::Mat out(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double nx = (x + 0.5) / width * 2 - 1, ny = (y + 0.5) / height * 2 - 1;
            const Vec3d a = ref.unproject(nx, ny, -1), b = ref.unproject(nx, ny, 1);
            const auto uv =
                surface == Surface::Mesh ? meshTexcoordAlong(a, b - a) : sphereTexcoordAlong(a, b - a);
            if (!uv) continue;
            const cv::Vec3d c = sampleBilinear(source, {(*uv)[0], 1 - (*uv)[1]});
            out.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                          cv::saturate_cast<uchar>(c[2]));
        }
    }
    return out;
}

// Read-back RGBA (rows bottom first) as BGR rows in GL order.
inline cv::Mat toBgr(const std::vector<uint8_t>& rgba, int width, int height) {
    cv::Mat out(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[size_t(y * width + x) * 4];
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
        }
    }
    return out;
}

// RGBA pixels of a BGR scene picture, bottom row first: uploaded, the picture's top row is the
// texture's last (v = 1), as a stitched frame holds the zenith.
inline std::vector<uint8_t> toRgba(const cv::Mat& bgr) {
    std::vector<uint8_t> rgba(size_t(bgr.cols) * bgr.rows * 4);
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(bgr.rows - 1 - y, x);
            uint8_t* q = &rgba[size_t(y * bgr.cols + x) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    }
    return rgba;
}

// Centroid of the pixels near a colour, and their count.
struct Blob {
    double x = 0, y = 0;
    int count = 0;
    bool touchesEdge = false;
};
inline Blob findBlob(const cv::Mat& bgr, const synthcam::Rgb& colour) {
    Blob b;
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            if (std::abs(p[2] - colour[0]) > 40 || std::abs(p[1] - colour[1]) > 40 ||
                std::abs(p[0] - colour[2]) > 40)
                continue;
            b.x += x;
            b.y += y;
            ++b.count;
            if (x == 0 || y == 0 || x == bgr.cols - 1 || y == bgr.rows - 1) b.touchesEdge = true;
        }
    }
    if (b.count) {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

// Keeps a picture whose rows are in GL order as screenshots/<name> in the build folder, upright.
inline void keep(const std::string& name, const cv::Mat& glRows) {
    const char* dir = std::getenv("ORVEX_BINARY_DIR");
    if (!dir) return;
    const std::filesystem::path out = std::filesystem::path(dir) / "screenshots";
    std::filesystem::create_directories(out);
    cv::Mat flipped;
    cv::flip(glRows, flipped, 0);
    cv::imwrite((out / name).string(), flipped);
}

}  // namespace panoview_test
