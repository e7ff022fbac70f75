// Where the AI-tracking marks land: on the flat panorama straight from u and v, on the sphere
// through a camera looking straight ahead at u 0 (a plain 60-degree perspective), hidden when a
// corner lies behind the camera or the centre leaves the view; across the seam; mirrored.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "views/DetectionBox.h"

using Editor::placeDetectionBox;
using Editor::UIRect;
using gf::Detection::ObjectInfo;

namespace {

// Column-major GL perspective, eye at the centre looking down -z (where u 0, v 0.5 lies).
Matrix4 perspective(float fovDegrees) {
    const float f = 1.0f / std::tan(fovDegrees * 0.5f * kDegreesToRadians);
    const float n = 1, far = 1000;
    Matrix4 m;
    for (float& v : m.m) v = 0;
    m[0] = f;
    m[5] = f;
    m[10] = (far + n) / (n - far);
    m[11] = -1;
    m[14] = 2 * far * n / (n - far);
    return m;
}

struct Case {
    const char* name;
    ObjectInfo box;
    bool flat, mirrored;
    std::optional<UIRect> expected;  // none: hidden
};

TEST(DetectionBoxPlacement, Table) {
    const Matrix4 mvp = perspective(60);
    // On the sphere a box 0.1 wide (36 degrees) centred ahead spans tan(18)/tan(30) either side.
    const float half = std::tan(18 * kDegreesToRadians) / std::tan(30 * kDegreesToRadians) / 2;
    const Case cases[] = {
        {"flat", {0.2f, 0.3f, 0.1f, 0.2f, 1}, true, false, UIRect(0.2f, 0.3f, 0.5f, 0.7f)},
        {"flat across the seam", {-0.05f, 0.3f, 0.1f, 0.2f, 1}, true, false, UIRect(0.95f, 1.05f, 0.5f, 0.7f)},
        {"sphere ahead across the seam", {-0.05f, 0.45f, 0.1f, 0.1f, 1}, false, false, UIRect(0.5f - half, 0.5f + half, 0, 0)},
        {"sphere behind", {0.45f, 0.45f, 0.1f, 0.1f, 1}, false, false, std::nullopt},
        {"sphere corners behind", {0.2f, 0.45f, 0.1f, 0.1f, 1}, false, false, std::nullopt},
        {"sphere centre outside the view", {0.12f, 0.45f, 0.06f, 0.1f, 1}, false, false, std::nullopt},
        {"sphere right of centre", {0.01f, 0.45f, 0.04f, 0.1f, 1}, false, false, UIRect(0.5f, 1, 0, 0)},
        {"sphere right of centre, mirrored", {0.01f, 0.45f, 0.04f, 0.1f, 1}, false, true, UIRect(0, 0.5f, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UIRect> got = placeDetectionBox(c.box, c.flat, mvp, c.mirrored);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        const UIRect& r = *got;
        const UIRect& e = *c.expected;
        if (c.flat || std::string(c.name).find("seam") != std::string::npos) {
            EXPECT_NEAR(r.x0, e.x0, 1e-4);
            EXPECT_NEAR(r.x1, e.x1, 1e-4);
        } else {
            // Only the side of the centre the box falls on is checked.
            EXPECT_GE(r.x0, e.x0);
            EXPECT_LE(r.x1, e.x1);
        }
        if (c.flat) {
            EXPECT_NEAR(r.y0, e.y0, 1e-4);
            EXPECT_NEAR(r.y1, e.y1, 1e-4);
        } else {
            // v 0.45..0.55 straddles the horizon; ahead it is centred on it.
            EXPECT_LT(r.y0, 0.5f);
            EXPECT_GT(r.y1, 0.5f);
            if (std::string(c.name).find("ahead") != std::string::npos) EXPECT_NEAR((r.y0 + r.y1) / 2, 0.5f, 1e-3);
        }
    }
}

TEST(DetectionBoxPlacement, TheTopOfTheBoxIsUpOnTheSphere) {
    // A box above the horizon (y from the top small) lands in the view's upper half.
    const std::optional<UIRect> r = placeDetectionBox({-0.02f, 0.35f, 0.04f, 0.1f, 1}, false, perspective(60), false);
    ASSERT_TRUE(r);
    EXPECT_GT(r->y0, 0.5f);
}

}  // namespace
