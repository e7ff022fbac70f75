// The other mesh kinds: watermark clearing, the default builder's coverage, seam fades and pole
// pass, the stereo builder's radius cut and the single-lens builder's radial weights.
#include <gtest/gtest.h>

#include <cmath>

#include "stitch/MapPanoDouble3D.h"
#include "stitch/MapPanoKelvo.h"
#include "stitch/MapPanoUnknow.h"
#include "stitch/MapPanoWatermark.h"

namespace {

using namespace algo;

int vertexAt(int longitude, int latitude) {
    return (latitude / 2) * kGridColumns + longitude / 2;
}

// Records each vertex's projection before the builder's own generation runs.
template <class Builder>
class Recording : public Builder {
public:
    std::vector<float> u, v;
    int32_t generateMesh(int32_t* count) override {
        u.resize(kGridVertices);
        v.resize(kGridVertices);
        for (int n = 0; n < kGridVertices; ++n) {
            this->projectToLens(n, this->mV, this->mA, this->mB, this->mC);
            u[n] = this->mTexture[n][0];
            v[n] = this->mTexture[n][1];
        }
        return Builder::generateMesh(count);
    }
};

TEST(WatermarkMesh, RowsBelowTheLastSeenRowOfTheMiddleColumnAreCleared) {
    // Lens looking at the horizon at longitude 180 with a 60-degree field: the middle column
    // is seen from latitude 60 to 120, that is rows 30 to 60.
    MapPanoWatermark b;
    ASSERT_EQ(b.init(3, 0, "V60,", false), 0);
    int32_t count;
    b.generateMesh(&count);
    EXPECT_GT(b.textureVertex(vertexAt(180, 120))[0], -0.5f);
    for (int row = 61; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column)
            ASSERT_EQ(b.textureVertex(row * kGridColumns + column)[0], -1.0f) << row;
    for (int i = 0; i < count; ++i) ASSERT_LE(b.indices()[i] / kGridColumns, 60);
    EXPECT_GT(count, 0);
    EXPECT_EQ(b.textureVertex(0)[2], 1.0f);

    // Looking away from longitude 180 the middle column sees nothing: rows 1 to 90 are cleared.
    MapPanoWatermark away;
    ASSERT_EQ(away.init(3, 0, "V60,Y180", false), 0);
    away.generateMesh(&count);
    for (int n = kGridColumns; n < kGridVertices; ++n) ASSERT_EQ(away.textureVertex(n)[0], -1.0f) << n;
    EXPECT_EQ(count, 0);
}

TEST(WatermarkMesh, SeenRangeHasAToleranceOfOneThousandth) {
    // The axis vertex lands at u = 0.5 + centre x; D moves it to 1.0005 (seen) or 1.002 (not).
    struct Case {
        const char* text;
        bool seen;
    } cases[] = {
        {"V60,D512.512", true}, {"V60,D513.536", false}, {"V60,D-512.512", true}, {"V60,D-513.536", false}};
    for (const Case& c : cases) {
        MapPanoWatermark b;
        ASSERT_EQ(b.init(3, 0, c.text, false), 0);
        int32_t count;
        b.generateMesh(&count);
        EXPECT_EQ(b.textureVertex(vertexAt(180, 90))[0] != -1.0f, c.seen) << c.text;
    }
}

// A field of view so wide that every covered vertex projects near the image centre.
constexpr const char* kWide = "V4000,";

// The same record for lenses 0 to 3.
std::string fourLenses(const std::string& record) {
    return record + ";" + record + ";" + record + ";" + record;
}

bool covered(const MapPanoBase& b, int lon, int lat) {
    return b.textureVertex(vertexAt(lon, lat))[0] != -1.0f;
}

TEST(DefaultMesh, CoverageByYawAndByLensIndex) {
    int32_t count;
    struct Case {
        const char* label;
        const char* text;
        int lens;
        bool mount;
        std::vector<std::pair<int, bool>> longitudes;  // at latitude 100
    } cases[] = {
        {"Y 0", "V4000,", 0, false, {{78, false}, {80, true}, {180, true}, {280, true}, {282, false}}},
        {"Y 100",
         "V4000,Y100",
         0,
         false,
         {{0, true}, {10, true}, {12, false}, {168, false}, {170, true}, {360, true}}},
        {"mount lens 1", "V4000,", 1, true, {{80, false}, {90, true}, {270, true}, {272, false}}},
        {"mount lens 3", "V4000,", 3, true, {{90, true}, {92, false}, {268, false}, {270, true}}},
    };
    for (const Case& c : cases) {
        MapPanoKelvo b;
        ASSERT_EQ(b.init(7, c.lens, fourLenses(c.text).c_str(), c.mount), 0);
        b.generateMesh(&count);
        for (auto [lon, expected] : c.longitudes)
            EXPECT_EQ(covered(b, lon, 100), expected) << c.label << " lon " << lon;
        EXPECT_EQ(b.paramS(), 100.0f);
    }
    MapPanoKelvo top;
    ASSERT_EQ(top.init(7, 0, kWide, true), 0);
    top.generateMesh(&count);
    EXPECT_FALSE(covered(top, 40, 88));
    EXPECT_TRUE(covered(top, 40, 90));
}

// A negative band T lifts the inner radius l above every distance, so the radial weight is 1
// wherever a vertex is covered and only the seam fades remain.
TEST(DefaultMesh, SeamFadesAreNotLimited) {
    int32_t count;
    struct Case {
        const char* text;
        int lens, lon, lat;
        float weight;
    } cases[] = {
        {"V4000,T-100", 1, 100, 90, -3.5f},
        {"V4000,T-100", 1, 180, 90, 0.5f},
        {"V4000,Y180,T-100", 1, 356, 90, 0.7f},
        {"V4000,Y180,T-100", 1, 4, 90, 0.3f},
        {"V4000,T-100", 1, 200, 90, 1.0f},
        {"V4000,T-100", 0, 100, 60, 0.0f},  // lens 0 above the equator: 1 - (120 - 100) / 20
        {"V4000,T-100", 0, 110, 60, 0.5f},
        {"V4000,T-100", 0, 250, 60, 0.5f},
        {"V4000,T-100", 0, 100, 120, 1.0f},
        {"V4000,T-100", 2, 170, 60, -4.5f},
    };
    for (const Case& c : cases) {
        MapPanoKelvo b;
        ASSERT_EQ(b.init(7, c.lens, fourLenses(c.text).c_str(), c.lens == 2), 0);
        b.generateMesh(&count);
        EXPECT_NEAR(b.textureVertex(vertexAt(c.lon, c.lat))[2], c.weight, 1e-5)
            << c.text << " lens " << c.lens << " lon " << c.lon;
    }
}

TEST(DefaultMesh, TypeZeroPullsTopRowsUnderAnUnseenNeighbour) {
    MapPanoKelvo b;
    ASSERT_EQ(b.init(0, 0, kWide, false), 0);
    int32_t count;
    b.generateMesh(&count);
    // Longitudes 78 and 282 are not covered, so the vertices of rows 1 to 9 at longitude 80
    // (upper-left neighbour at 78) and 280 (upper-right neighbour at 282) move to latitude 0;
    // their neighbours further in and row 10 stay.
    EXPECT_EQ(b.gridVertex(vertexAt(80, 10))[1], 0.0f);
    EXPECT_EQ(b.gridVertex(vertexAt(280, 16))[1], 0.0f);
    EXPECT_EQ(b.gridVertex(vertexAt(82, 10))[1], 10.0f);
    EXPECT_EQ(b.gridVertex(vertexAt(278, 10))[1], 10.0f);
    EXPECT_EQ(b.gridVertex(vertexAt(80, 20))[1], 20.0f);
    EXPECT_EQ(b.gridVertex(vertexAt(80, 0))[1], 0.0f);
    // Another type leaves latitudes alone.
    MapPanoKelvo other;
    ASSERT_EQ(other.init(7, 0, kWide, false), 0);
    other.generateMesh(&count);
    EXPECT_EQ(other.gridVertex(vertexAt(80, 10))[1], 10.0f);
}

TEST(StereoMesh, HalvesAndInscribedCircleCut) {
    for (int lens = 0; lens < 2; ++lens) {
        Recording<MapPanoDouble3D> b;
        ASSERT_EQ(b.init(25, lens, "V180,S180,T9;V180,S180,T9", false), 0);
        int32_t count;
        b.generateMesh(&count);
        EXPECT_EQ(b.paramT(), 0.0f);
        int cut = 0, kept = 0;
        for (int n = 0; n < kGridVertices; ++n) {
            const float lon = b.gridVertex(n)[0];
            const bool inHalf = lens == 0 ? lon <= 180 : lon >= 180;
            if (!inHalf) {
                ASSERT_EQ(b.textureVertex(n)[0], -1.0f);
                continue;
            }
            const double dist = std::hypot(2.0 * b.v[n] - 1.0, 2.0 * b.u[n] - 1.0);
            const bool outside = dist > 1.0;
            ASSERT_EQ(b.textureVertex(n)[0] == -1.0f, outside) << n;
            cut += outside;
            kept += !outside;
        }
        EXPECT_GT(cut, 0);
        EXPECT_GT(kept, 0);
    }
}

TEST(SingleLensMesh, HardEdgeWithoutBand) {
    Recording<MapPanoUnknow> b;
    ASSERT_EQ(b.init(-1, 0, "V200,S40", false), 0);
    int32_t count;
    b.generateMesh(&count);
    const double e = (40.0 / 200) * (40.0 / 200);
    int ones = 0;
    for (int n = 0; n < kGridVertices; ++n) {
        const double d2 = (b.u[n] - 0.5) * (b.u[n] - 0.5) + (b.v[n] - 0.5) * (b.v[n] - 0.5);
        ASSERT_EQ(b.textureVertex(n)[2], d2 <= e ? 1.0f : 0.0f) << n;
        ones += d2 <= e;
    }
    EXPECT_GT(ones, 0);
    // A band of T = 1 widens the fall-off with latitude: weights between 0 and 1 appear.
    Recording<MapPanoUnknow> banded;
    ASSERT_EQ(banded.init(-1, 0, "V200,S40,T1", false), 0);
    banded.generateMesh(&count);
    int between = 0;
    for (int n = 0; n < kGridVertices; ++n)
        between += banded.textureVertex(n)[2] > 0 && banded.textureVertex(n)[2] < 1;
    EXPECT_GT(between, 0);
}

}  // namespace
