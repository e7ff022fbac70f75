// The two-lens mesh: the variant table, the lens-0 latitude ramp, the variant-3 halves, the
// radius laws and their divisors, the weight profile, and the linear law, with yaw, pitch and
// roll, against an equidistant projection computed independently from spherical trigonometry.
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

    // Vertices on the horizon at 30, 60 and 90 degrees from the axis of a lens looking at
    // longitude 180: to its left u = 0.5 - g(e) / 2, to its right u = 0.5 + g(e) / 2, v = 0.5.
    // The laws are written out again here term by term, apart from the library's code.
    const auto poly2 = [](double e) {
        return -0.00005 + 0.0217 * e + 0.000004 * e * e + 0.0000003 * e * e * e +
               0.000000007 * std::pow(e, 4) - 0.00000000009 * std::pow(e, 5);
    };
    const auto poly3 = [](double e) {
        return (-0.0027 + 0.024 * e - 0.00007 * e * e + 0.000003 * e * e * e - 0.00000002 * std::pow(e, 4)) /
               2.55;
    };
    struct Case {
        const char* text;
        int lens;
        int protector;
        bool right;  // the vertices right of the axis (variant 3 keeps only one half per lens)
        std::function<double(double)> g;
    } cases[] = {
        {"V200,H2;V200,H2", 1, 1, false, [&](double e) { return poly2(e) / 2.2521; }},
        {"V200,H2;V200,H2", 1, 0, false, [&](double e) { return poly2(e) / 2.2881; }},
        {"V200,H2;V200,H2", 1, 2, false, [&](double e) { return poly2(e) / 2.2881; }},
        {"V200,H0;V200,H0", 1, 0, false,
         [](double e) {
             return (0.0002 + 0.0219 * e + 0.00001 * e * e - 0.0000004 * e * e * e +
                     0.000000008 * std::pow(e, 4) - 0.00000000006 * std::pow(e, 5)) /
                    2.336;
         }},
        {"V200,H3;V200,H3", 0, 0, false, poly3},
        {"V200,H3;V200,H3", 1, 0, true, poly3},
        {"V200,H4;V200,H4", 1, 0, false,
         [](double e) { return (0.005 + 0.0255 * e + 0.00004 * e * e - 0.0000006 * e * e * e) / 2.36; }},
        {"V200,H5;V200,H5", 1, 0, true,
         [](double e) {
             return (-0.0034 + 0.0181 * e - 0.00001 * e * e + 0.0000002 * e * e * e -
                     0.0000000005 * std::pow(e, 4)) /
                    1.86;
         }},
        {"V200,H6;V200,H6", 1, 0, false,
         [](double e) {
             return (-0.0011 + 0.0234 * e - 0.00002 * e * e + 0.0000002 * e * e * e -
                     0.000000004 * std::pow(e, 4)) *
                    0.5;
         }},
        {"V200,H99,B100,X0.005;V200,H99,B100,X0.005", 1, 0, false,
         [](double e) { return e / 2.5; }},  // X near 0 becomes 2.5
        {"V200,H99,A1,B100,C10,X100;V200,H99,A1,B100,C10,X100", 1, 0, false,
         [](double e) { return (0.01 + e + (0.1 * e) * (0.1 * e)) / 100; }},
        {"V200,H7;V200,H7", 1, 0, false, [](double) { return 0.0; }},  // no law: the lens centre
    };
    // Two values worked out by hand, so that the written-out laws are checked too: variant 0 at
    // 60 degrees is 1.320824 / 2.336, variant 4 at 30 degrees 0.7898 / 2.36.
    EXPECT_NEAR(cases[3].g(60), 1.320824 / 2.336, 1e-12);
    EXPECT_NEAR(cases[6].g(30), 0.7898 / 2.36, 1e-12);
    for (const Case& c : cases) {
        auto r = build(c.text, c.lens, false, false, c.protector);
        for (const int e : {30, 60, 90}) {
            const int n = 45 * kGridColumns + (c.right ? 180 + e : 180 - e) / 2;
            ASSERT_NEAR(r->b.ray(n)[2] * 90.0, e, 1e-9);
            const double g = c.g(e);
            EXPECT_NEAR(r->b.textureVertex(n)[0], c.right ? 0.5 + g / 2 : 0.5 - g / 2, 2e-6)
                << c.text << " lens " << c.lens << " protector " << c.protector << " at " << e;
            EXPECT_NEAR(r->b.textureVertex(n)[1], 0.5, 1e-6) << c.text << " at " << e;
        }
    }
    EXPECT_EQ(build("V200,H99,X0.005;V200,H99,X0.005", 0)->b.paramX(), 2.5f);
}

TEST(TwoLensMesh, LinearLawIsAnIdealEquidistantFisheye) {
    // g(e) = e / 100 for a lens looking at longitude 180 + Y, its axis tilted P degrees below the
    // horizon and its picture turned R degrees about the axis, from up towards right: every
    // vertex's texture position must equal the equidistant projection of its direction, worked out
    // here from spherical trigonometry alone (no rays, no rotation matrices).
    struct Pose {
        float yaw, pitch, roll;
    } poses[] = {{0, 0, 0}, {180, 0, 0}, {37, 0, 0}, {0, 0, 30}, {0, 0, -75}, {0, 20, 0}, {37, -25, 60}};
    for (const Pose& pose : poses) {
        char text[128];
        std::snprintf(text, sizeof text, "V200,H99,B100,X100,S100,Y%g,P%g,R%g", pose.yaw, pose.pitch,
                      pose.roll);
        auto r = build(text, 0);
        const double p = pose.pitch * kPi / 180, roll = pose.roll * kPi / 180;
        int compared = 0;
        for (int n = 0; n < kGridVertices; ++n) {
            const double lon = r->b.gridVertex(n)[0] * kPi / 180, lat = r->b.gridVertex(n)[1] * kPi / 180;
            const double elevation = kPi / 2 - lat, dlon = lon - (180 + pose.yaw) * kPi / 180;
            // Direction with x towards greater longitude, y up, z at the lens's longitude.
            const double x = std::cos(elevation) * std::sin(dlon), y = std::sin(elevation),
                         z = std::cos(elevation) * std::cos(dlon);
            // Components along the lens's right, up and axis directions.
            const double right = x, up = y * std::cos(p) + z * std::sin(p),
                         along = -y * std::sin(p) + z * std::cos(p);
            const double px = right * std::cos(roll) + up * std::sin(roll),
                         py = -right * std::sin(roll) + up * std::cos(roll);
            const double angle = std::acos(std::clamp(along, -1.0, 1.0)) * 180 / kPi;
            const double rho = std::hypot(px, py);
            if (rho < 1e-9 || angle > 99.0) continue;
            const double u = 0.5 + 0.5 * (angle / 100) * px / rho, v = 0.5 - 0.5 * (angle / 100) * py / rho;
            ASSERT_NEAR(r->b.textureVertex(n)[0], u, 1e-5) << text << " vertex " << n;
            ASSERT_NEAR(r->b.textureVertex(n)[1], v, 1e-5) << text << " vertex " << n;
            ++compared;
        }
        EXPECT_GT(compared, kGridVertices / 3);
    }
}

TEST(TwoLensMesh, PitchAndRollMoveKnownPoints) {
    // Points at known angles from the axis, their image positions worked out by hand for
    // g(e) = e / 100 (an image radius of 0.5 e / 100).
    struct Case {
        const char* text;
        int longitude, latitude;
        double u, v;
    } cases[] = {
        // Roll 30: 60 degrees right of the axis turns 30 degrees down, 50 degrees up 30 degrees right.
        {"R30", 240, 90, 0.5 + 0.3 * 0.8660254037844386, 0.5 + 0.3 * 0.5},
        {"R30", 180, 40, 0.5 + 0.25 * 0.5, 0.5 - 0.25 * 0.8660254037844386},
        {"R-90", 240, 90, 0.5, 0.5 - 0.3},
        // Pitch 20: the axis is 20 degrees below the horizon, the horizon 20 degrees above it.
        // (The vertex on the axis itself has a ray radius of exactly 0 here and is left out.)
        {"P20", 180, 90, 0.5, 0.5 - 0.1},
        {"P20", 180, 70, 0.5, 0.5 - 0.2},
        {"P20", 180, 130, 0.5, 0.5 + 0.1},
        {"P20,R30", 180, 90, 0.5 + 0.1 * 0.5, 0.5 - 0.1 * 0.8660254037844386},
        {"P20,R30", 180, 130, 0.5 - 0.1 * 0.5, 0.5 + 0.1 * 0.8660254037844386},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("V200,H99,B100,X100,S100,") + c.text;
        auto r = build(text.c_str(), 0);
        const int n = (c.latitude / 2) * kGridColumns + c.longitude / 2;
        EXPECT_NEAR(r->b.textureVertex(n)[0], c.u, 1e-6)
            << c.text << " at " << c.longitude << ", " << c.latitude;
        EXPECT_NEAR(r->b.textureVertex(n)[1], c.v, 1e-6)
            << c.text << " at " << c.longitude << ", " << c.latitude;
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
