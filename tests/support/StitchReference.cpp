/*
 * Computes on the CPU what the two-lens stitch should show, as a yardstick for rendered output.
 * Each public picture function builds a LensPair once, then visits every output pixel and asks
 * meshLookup where the position falls in each lens image and with what weight. The two stitch
 * functions pass those results through stitchedAt, which samples and blends the fisheye images;
 * blendWeightSum combines the weights alone. Positions are handed over in degrees, longitude 0 to
 * 360 and latitude 0 to 180 from the zenith.
 */
#include "tests/support/StitchReference.h"

#include <algorithm>
#include <cmath>

#include "stitch/BlendCoverage.h"
#include "stitch/MapPanoApi.h"
#include "stitch/MapPanoBase.h"

namespace orvex::test {

using algo::kGridColumns;

ReferenceMesh referenceMesh(const std::string& text, int lens, int lensProtected) {
    ReferenceMesh m;
    void* h = createMapPano(kMapPanoDouble, lens, text.c_str(), false);
    mapPanoSetLensProtected(h, lensProtected);
    refreshMeshCopyToOpenGL(h, 0, &m.positions, &m.texcoords, &m.indices);
    relesaeMapPano(h);
    // Derived from the triangle list, so meshLookup treats a quad without triangles as not covered
    // even though its vertices are in the arrays.
    m.quadDrawn = algo::drawnQuads(m.indices.data(), m.indices.size());
    return m;
}

namespace {

// Both lens meshes, their weights balanced as the renderer balances them unless asked not to.
struct LensPair {
    ReferenceMesh lens[2];
    LensPair(const std::string& text, int lensProtected, bool balanced)
        : lens{referenceMesh(text, 0, lensProtected), referenceMesh(text, 1, lensProtected)} {
        // Balancing needs both meshes at once, so it happens here and not in referenceMesh. It
        // works on the texcoords arrays, whose third value per vertex is the blend weight.
        if (balanced)
            algo::balanceTwoLensWeights(lens[0].texcoords, lens[0].quadDrawn, lens[1].texcoords,
                                        lens[1].quadDrawn);
    }
};

// The mesh's (u, v, weight) at a panorama position, interpolated over the triangle that covers
// it; false where no triangle of the mesh covers the position.
bool meshLookup(const ReferenceMesh& m, double lon, double lat, double out[3]) {
    // A quad spans 2 degrees each way, giving 180 columns and 90 rows. The caps keep the far edges
    // in the last quad: longitude 360 would be column 180 but becomes 179. Inputs must not be
    // negative.
    const double cx = std::min(lon / 2.0, 179.999999), cy = std::min(lat / 2.0, 89.999999);
    const int c = static_cast<int>(cx), r = static_cast<int>(cy);
    // On this path out is left unwritten, so callers must test the result before reading it.
    if (!m.quadDrawn[r * 180 + c]) return false;
    const double fx = cx - c, fy = cy - r;
    // Vertices step by kGridColumns from row to row while quads step by 180; the two indices must
    // not be mixed.
    const int a = r * kGridColumns + c, b = a + 1, cc = a + kGridColumns, d = cc + 1;
    int v0, v1, v2;
    double w0, w1, w2;
    // The diagonal from a to d splits the quad. With fx = 0.25 and fy = 0.75 the weights are 0.25,
    // 0.5 and 0.25, which sum to 1. On the diagonal itself both branches give the same result, so
    // there is no seam.
    if (fy >= fx) {  // triangle (a, c, d)
        v0 = a, v1 = cc, v2 = d, w0 = 1 - fy, w1 = fy - fx, w2 = fx;
    } else {  // triangle (a, d, b)
        v0 = a, v1 = d, v2 = b, w0 = 1 - fx, w1 = fy, w2 = fx - fy;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = w0 * m.texcoords[3 * v0 + k] + w1 * m.texcoords[3 * v1 + k] + w2 * m.texcoords[3 * v2 + k];
    return true;
}

cv::Vec3d sampleBilinear(const cv::Mat& img, double u, double v) {
    // Pixel centres lie at half steps, hence the 0.5. In an image 100 wide, u = 1 gives 99.5,
    // clamped to 99; x0 is then held at 98 with tx = 1, so the last pixel is read and x0 + 1 stays
    // in range. The image needs at least two rows and two columns.
    const double x = std::clamp(u * img.cols - 0.5, 0.0, img.cols - 1.0);
    const double y = std::clamp(v * img.rows - 0.5, 0.0, img.rows - 1.0);
    const int x0 = std::min(static_cast<int>(x), img.cols - 2),
              y0 = std::min(static_cast<int>(y), img.rows - 2);
    const double tx = x - x0, ty = y - y0;
    cv::Vec3d r;
    for (int k = 0; k < 3; ++k) {
        const double top = img.at<cv::Vec3b>(y0, x0)[k] * (1 - tx) + img.at<cv::Vec3b>(y0, x0 + 1)[k] * tx;
        const double bottom =
            img.at<cv::Vec3b>(y0 + 1, x0)[k] * (1 - tx) + img.at<cv::Vec3b>(y0 + 1, x0 + 1)[k] * tx;
        r[k] = top * (1 - ty) + bottom * ty;
    }
    return r;
}

// The stitch's colour at a panorama position (degrees, latitude from the zenith); in0 and in1
// say whether each lens's mesh covers it, t0 and t1 its (u, v, weight) there.
cv::Vec3d stitchedAt(const LensPair& pair, const cv::Mat lensImages[2], double lon, double lat, bool& in0,
                     bool& in1, double t0[3], double t1[3]) {
    in0 = meshLookup(pair.lens[0], lon, lat, t0);
    in1 = meshLookup(pair.lens[1], lon, lat, t1);
    cv::Vec3d c(0, 0, 0);
    // Lens 1 is weighted against black, so where it alone covers a position with weight below 1
    // the result is darker. With w0 = 0.25 and w1 = 1 the colour is a quarter lens 0 and three
    // quarters lens 1. Uncovered positions stay black.
    if (in1) c = sampleBilinear(lensImages[1], t1[0], t1[1]) * t1[2];
    if (in0) c = sampleBilinear(lensImages[0], t0[0], t0[1]) * t0[2] + c * (1 - t0[2]);
    return c;
}

cv::Vec3b toBytes(const cv::Vec3d& c) {
    return cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]), cv::saturate_cast<uchar>(c[2]));
}

}  // namespace

cv::Mat stitchReferenceTurned(const cv::Mat lensImages[2], const std::string& text, int width, int height,
                              const double r[9], int lensProtected) {
    constexpr double kPi = 3.14159265358979323846;
    const LensPair pair(text, lensProtected, true);
    cv::Mat out(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const double lat = kPi / 2 - (y + 0.5) / height * kPi;
        for (int x = 0; x < width; ++x) {
            const double lon = (x + 0.5) / width * 2 * kPi;
            const double d[3] = {-std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
            double p[3];
            for (int i = 0; i < 3; ++i) p[i] = r[3 * i] * d[0] + r[3 * i + 1] * d[1] + r[3 * i + 2] * d[2];
            // Inverts the direction formula above. With an identity rotation, longitude 90 on the
            // equator gives p = (-1, 0, 0), an angle of -pi/2 and u = 0.25, which is 90 degrees
            // again.
            const double u = std::atan2(p[0], -p[2]) / (2 * kPi) + 0.5;
            // Rounding in the matrix product can push p[1] just past 1, where asin would return
            // NaN; the clamp prevents that.
            const double v = std::asin(std::clamp(p[1], -1.0, 1.0)) / kPi + 0.5;  // 1 at the zenith
            bool in0 = false, in1 = false;
            double t0[3], t1[3];
            out.at<cv::Vec3b>(y, x) =
                toBytes(stitchedAt(pair, lensImages, std::clamp(u, 0.0, 1.0) * 360.0,
                                   std::clamp(1.0 - v, 0.0, 1.0) * 180.0, in0, in1, t0, t1));
        }
    }
    return out;
}

ReferenceStitch stitchReference(const cv::Mat lensImages[2], const std::string& text, int width, int height,
                                int lensProtected) {
    const LensPair pair(text, lensProtected, true);
    ReferenceStitch s{cv::Mat(height, width, CV_8UC3), cv::Mat(height, width, CV_8U)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double lon = (x + 0.5) / width * 360.0, lat = (y + 0.5) / height * 180.0;
            double t0[3], t1[3];
            bool in0 = false, in1 = false;
            s.image.at<cv::Vec3b>(y, x) = toBytes(stitchedAt(pair, lensImages, lon, lat, in0, in1, t0, t1));
            const bool only0 = in0 && t0[2] >= 0.9999;
            // Lens 0 is drawn last, so lens 1 counts as alone only where lens 0 is absent or has
            // practically no weight. A full-weight lens 1 under a lens 0 weight of 0.3 gives 0.
            const bool only1 = in1 && t1[2] >= 0.9999 && !(in0 && t0[2] > 0.0001);
            s.singleLens.at<uchar>(y, x) = (only0 || only1) ? 255 : 0;
        }
    }
    return s;
}

cv::Mat blendWeightSum(const std::string& text, int width, int height, bool balanced, int lensProtected) {
    const LensPair pair(text, lensProtected, balanced);
    cv::Mat sum(height, width, CV_32F);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double lon = (x + 0.5) / width * 360.0, lat = (y + 0.5) / height * 180.0;
            double t0[3], t1[3];
            const bool in0 = meshLookup(pair.lens[0], lon, lat, t0),
                       in1 = meshLookup(pair.lens[1], lon, lat, t1);
            const double w1 = in1 ? t1[2] : 0.0, w0 = in0 ? t0[2] : 0.0;
            // Weights 0.25 and 1 give 1, while 0.5 and 0.5 give 0.75, a spot the stitch would
            // darken. The -1 keeps uncovered pixels apart from covered ones of weight 0.
            sum.at<float>(y, x) = (in0 || in1) ? float(w0 + (1 - w0) * w1) : -1.0f;
        }
    }
    return sum;
}

}  // namespace orvex::test
