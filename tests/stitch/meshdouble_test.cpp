// The two-lens mesh: the variant table, the lens-0 latitude ramp, the variant-3 halves, the
// radius laws and their divisors, the weight profile, and the linear law against an
// equidistant projection computed independently from spherical trigonometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "stitch/MapPanoDouble.h"

namespace {

using namespace algo;

constexpr double kPi = std::numbers::pi;

struct Built {
    MapPanoDouble b;
    int32_t count = 0;
};

std::unique_ptr<Built> build(const char* text, int lens, bool post = false, bool editor = false,
                             int protector = 0) {
    auto r = std::make_unique<Built>();
    EXPECT_EQ(r->b.init(20, lens, text, false), 0) << text;
    r->b.setPostProcess(post ? 1 : 0);
    r->b.setEditorMode(editor);
    r->b.setLensProtected(protector);
    r->b.generateMesh(&r->count);
    return r;
}

// The weight and dropped mark that a vertex at angle e must get under outer angle m, inner o.
void expectProfile(const MapPanoDouble& b, const std::function<void(float lat, float& m, float& o)>& cut,
                   const std::string& label) {
    int checked = 0;
    for (int n = 0; n < kGridVertices; ++n) {
        float m, o;
        cut(b.gridVertex(n)[1], m, o);
        const double e = b.ray(n)[2] * 90.0;
        double c = e > m ? 0.0 : 1.0;
        if (e > o) c = (1.0 - (e - o) / (m - o)) * 1.5 - 0.5;
        c = std::clamp(c, 0.0, 1.0);
        ASSERT_NEAR(b.textureVertex(n)[2], c, 2e-4) << label << " vertex " << n << " e " << e;
        ASSERT_EQ(b.gridVertex(n)[2], e > m ? -1.0f : 0.0f) << label << " vertex " << n << " e " << e;
        ++checked;
    }
    EXPECT_EQ(checked, kGridVertices);
}

TEST(TwoLensMesh, VariantTableAndLatitudeRamp) {
    const char* text = "V200,H2,S95,T10;V200,H2,Y180,S95,T10";
    {
        auto r = build(text, 0);
        expectProfile(
            r->b,
            [](float lat, float& m, float& o) {
                if (lat < 15) {
                    m = 91, o = 89;
                } else {
                    const float t = 1.0f - (75.0f - std::min(lat, 74.0f)) / 60.0f;
                    m = 12 * t + 91;
                    o = m - (16 * t + 2);
                }
            },
            "ramp");
        // The listed values: latitude 60 gives 100 / 86, from 76 on 102.8 / about 85.067.
        float m60 = 12 * 0.75f + 91, o60 = m60 - (16 * 0.75f + 2);
        EXPECT_FLOAT_EQ(m60, 100.0f);
        EXPECT_FLOAT_EQ(o60, 86.0f);
        EXPECT_EQ(r->b.paramS(), 103.0f);
        EXPECT_EQ(r->b.paramT(), 18.0f);
    }
    struct Case {
        const char* label;
        const char* text;
        int lens;
        bool post, editor;
        float m, o;
    } cases[] = {
        {"post-process", text, 0, true, false, 103, 85},
        {"lens 1", text, 1, false, false, 103, 103},
        {"editor lens 1", text, 1, false, true, 95, 85},
        {"editor lens 0 post", text, 0, true, true, 95, 85},
        {"variant 4", "V200,H4;V200,H4,Y180", 0, false, false, 99, 87},
        {"variant 4 lens 1", "V200,H4;V200,H4,Y180", 1, false, false, 99, 99},
        {"H -0.4 is variant 0, not in the table", "V200,H-0.4,S97,T7", 0, false, false, 97, 90},
        {"variant 1", "V200,H1", 0, true, false, 103, 85},
    };
    for (const Case& c : cases) {
        auto r = build(c.text, c.lens, c.post, c.editor);
        expectProfile(
            r->b, [&](float, float& m, float& o) { m = c.m, o = c.o; }, c.label);
    }
}

TEST(TwoLensMesh, EditorModeAfterAGenerationKeepsTheTableValues) {
    MapPanoDouble b;
    ASSERT_EQ(b.init(20, 0, "V200,H2,S95,T10", false), 0);
    b.setPostProcess(1);
    int32_t count;
    b.generateMesh(&count);
    b.setEditorMode(true);
    b.generateMesh(&count);
    EXPECT_EQ(b.paramS(), 103.0f);
    EXPECT_EQ(b.paramT(), 18.0f);
    // And a set S acts on the next generation.
    b.setParamS(80.0f);
    b.generateMesh(&count);
    EXPECT_EQ(b.paramS(), 80.0f);
}

TEST(TwoLensMesh, VariantThreeKeepsOneHalfPerLens) {
    for (const char* h : {"H3", "H2.5"}) {
        const std::string text = std::string("V200,") + h + ";V200,Y180," + h;
        for (int lens = 0; lens < 2; ++lens) {
            auto r = build(text.c_str(), lens);
            for (int n = 0; n < kGridVertices; ++n) {
                const float lon = r->b.gridVertex(n)[0];
                const bool dropped = lens == 0 ? lon > 180 : lon < 180;
                ASSERT_EQ(r->b.gridVertex(n)[2], dropped ? -1.0f : 0.0f)
                    << h << " lens " << lens << " lon " << lon;
                if (dropped) {
                    ASSERT_EQ(r->b.textureVertex(n)[2], 0.0f);
                    ASSERT_EQ(r->b.textureVertex(n)[0], 0.0f);  // u never written
                }
            }
            EXPECT_EQ(r->b.paramS(), 200.0f);
            EXPECT_EQ(r->count, 90 * 90 * 6) << h;
        }
    }
}

TEST(TwoLensMesh, RadiusLawsAndDivisors) {
    EXPECT_EQ(MapPanoDouble::variantOf(2.5f), 3);
    EXPECT_EQ(MapPanoDouble::variantOf(-2.5f), -3);
    EXPECT_EQ(MapPanoDouble::variantOf(-0.4f), 0);
    EXPECT_EQ(MapPanoDouble::variantOf(NAN), -1);
    EXPECT_EQ(MapPanoDouble::variantOf(1e20f), -1);

    // The vertex 60 degrees to the right of the axis: u - 0.5 = g(60) / 2, v = 0.5.
    const int n = 90 * kGridColumns / 2 + 120 / 2;  // latitude 90, longitude 120... left of the axis
    const auto poly2 = [](double e) {
        return -0.00005 + 0.0217 * e + 0.000004 * e * e + 0.0000003 * e * e * e +
               0.000000007 * std::pow(e, 4) - 0.00000000009 * std::pow(e, 5);
    };
    struct Case {
        const char* text;
        int protector;
        double g;
    } cases[] = {
        {"V200,H2;V200,H2", 1, poly2(60) / 2.2521},
        {"V200,H2;V200,H2", 0, poly2(60) / 2.2881},
        {"V200,H2;V200,H2", 2, poly2(60) / 2.2881},
        {"V200,H6;V200,H6", 0,
         (-0.0011 + 0.0234 * 60 - 0.00002 * 3600 + 0.0000002 * 216000 - 0.000000004 * 12960000) * 0.5},
        {"V200,H99,B100,X0.005;V200,H99,B100,X0.005", 0, 60 / 2.5},  // X near 0 becomes 2.5
        {"V200,H99,A1,B100,C10,X100;V200,H99,A1,B100,C10,X100", 0, (0.01 + 60 + 36.0) / 100},
        {"V200,H7;V200,H7", 0, 0.0},  // no law: the lens centre
    };
    for (const Case& c : cases) {
        auto r = build(c.text, 1, false, false, c.protector);
        ASSERT_NEAR(r->b.ray(n)[2] * 90.0, 60.0, 1e-9);
        EXPECT_NEAR(r->b.textureVertex(n)[0], 0.5 - c.g / 2, 2e-6) << c.text << " protector " << c.protector;
        EXPECT_NEAR(r->b.textureVertex(n)[1], 0.5, 1e-6) << c.text;
    }
    EXPECT_EQ(build("V200,H99,X0.005;V200,H99,X0.005", 0)->b.paramX(), 2.5f);
}

TEST(TwoLensMesh, LinearLawIsAnIdealEquidistantFisheye) {
    // g(e) = e / 100 for a lens looking at longitude 180 + Y: every vertex's texture position
    // must equal the equidistant projection of its direction, worked out here from spherical
    // trigonometry alone (no rays, no rotation matrices).
    for (const float yaw : {0.0f, 180.0f, 37.0f}) {
        char text[128];
        std::snprintf(text, sizeof text, "V200,H99,B100,X100,S100,Y%g", yaw);
        auto r = build(text, 0);
        int compared = 0;
        for (int n = 0; n < kGridVertices; ++n) {
            const double lon = r->b.gridVertex(n)[0] * kPi / 180, lat = r->b.gridVertex(n)[1] * kPi / 180;
            const double elevation = kPi / 2 - lat, dlon = lon - (180 + yaw) * kPi / 180;
            // Direction in the lens frame: x towards greater longitude, y up, z along the axis.
            const double x = std::cos(elevation) * std::sin(dlon), y = std::sin(elevation),
                         z = std::cos(elevation) * std::cos(dlon);
            const double angle = std::acos(std::clamp(z, -1.0, 1.0)) * 180 / kPi;
            const double rho = std::hypot(x, y);
            if (rho < 1e-9 || angle > 99.0) continue;
            const double u = 0.5 + 0.5 * (angle / 100) * x / rho, v = 0.5 - 0.5 * (angle / 100) * y / rho;
            ASSERT_NEAR(r->b.textureVertex(n)[0], u, 1e-5) << "yaw " << yaw << " vertex " << n;
            ASSERT_NEAR(r->b.textureVertex(n)[1], v, 1e-5) << "yaw " << yaw << " vertex " << n;
            ++compared;
        }
        EXPECT_GT(compared, kGridVertices / 3);
    }
}

TEST(TwoLensMesh, FailedInitGivesNoTriangles) {
    MapPanoDouble b;
    EXPECT_EQ(b.init(20, 0, nullptr, false), 1);
    int32_t count = -1;
    b.generateMesh(&count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::isnan(b.textureVertex(500)[0]));
}

}  // namespace
