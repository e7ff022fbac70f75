// Widget placement: relative rectangles with pixel offsets, anchors, pads, fitted sizes, the
// pixel-snapped matrix and the common layout keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "ui/UIBase.h"

using Editor::UIBase;
using Editor::UIRect;

namespace {

Editor::LayoutBase& noBinder() {
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::LayoutBase*>(storage);
}

// A root covering a w x h drawable, as the main window sets it up on a size change.
void makeRoot(UIBase& root, float w, float h) {
    // Widget matrices depend on this global projection, so it is set before any rectangle. Zero is
    // the bottom edge and y grows upwards, which is why a top anchor ends at 600 in the placement
    // cases.
    gUIProjection.setOrtho(0, w, 0, h, -100, 100);
    root.setRect(UIRect(0, 0, 0, 0), UIRect(0, w, 0, h));
}

// Maps a point of the unit square through a widget's matrix back to drawable pixels.
void unitToPixels(const Matrix4& m, float u, float v, float w, float h, float* px, float* py) {
    // The matrix is stored by columns, with the translation in elements 12 and 13. The result is
    // in clip space, -1 to 1, and is then stretched to the drawable: 0 on an 800-pixel width
    // becomes 400.
    const float cx = m[0] * u + m[4] * v + m[12];
    const float cy = m[1] * u + m[5] * v + m[13];
    *px = (cx + 1) * 0.5f * w;
    *py = (cy + 1) * 0.5f * h;
}

}  // namespace

class GeometryTest : public ::testing::Test {
protected:
    // UI_SCALE is global and several tests change it, so it goes back to 1 after each one; tests
    // that never set it count on that.
    void TearDown() override { UI_SCALE = 1.0f; }
};

// A relative span of nearly zero acts as an anchor, and a fixed size is then laid out around it.
// At scale 2, width 100 becomes 200 pixels around x = 400, giving 300..500. At an edge the box
// stays inside: anchored at 800 with posX -10, it ends at 780 and starts at 580.
TEST_F(GeometryTest, PlacementRules) {
    struct Case {
        const char* name;
        float scale;
        UIRect rel;
        UIRect absPoints;
        // A size of -1 means none is fixed, so the rectangle keeps the extent given by the
        // relative part and the offsets.
        int width, height, posX, posY;
        float parentPad;  // points on every side of the parent
        UIRect expected;
    } cases[] = {
        {"centre anchor", 2, {0.5, 0.5, 0.5, 0.5}, {}, 100, 40, 0, 0, 0, {300, 500, 260, 340}},
        {"posX moves right", 2, {0.5, 0.5, 0.5, 0.5}, {}, 100, 40, 10, 0, 0, {320, 520, 260, 340}},
        {"right-edge anchor", 2, {1, 1, 0.5, 0.5}, {}, 100, 40, -10, 0, 0, {580, 780, 260, 340}},
        {"bottom-left anchor with posY", 1, {0, 0, 0, 0}, {}, 50, 30, 0, 5, 0, {0, 50, 5, 35}},
        {"top anchor", 1, {0, 1, 1, 1}, {}, -1, 30, 0, 0, 0, {0, 800, 570, 600}},
        {"span 0.00005 anchors", 1, {0.5, 0.50005f, 0, 1}, {}, 100, -1, 0, 0, 0, {350, 450.04f, 0, 600}},
        {"span 0.0002 does not",
         1,
         {0.5, 0.5002f, 0, 1},
         {1, 2, 0, 0},
         100,
         -1,
         0,
         0,
         0,
         {401, 402.16f, 0, 600}},
        {"relative plus offsets", 1.5, {0, 1, 0, 0.5}, {10, -10, 4, -4}, -1, -1, 0, 0, 0, {15, 785, 6, 294}},
        {"parent pads shrink the inner area", 1, {0, 1, 0, 1}, {}, -1, -1, 0, 0, 10, {10, 790, 10, 590}},
        {"zero size without posX keeps the offsets",
         1,
         {0.5, 0.5, 0.5, 0.5},
         {1, 2, 3, 4},
         -1,
         -1,
         0,
         0,
         0,
         {401, 402, 303, 304}},
    };
    for (const Case& c : cases) {
        // The scale must be in place before the widgets are laid out, because setRectScaled turns
        // points into pixels with it: an offset of 10 at scale 1.5 becomes 15.
        UI_SCALE = c.scale;
        UIBase root;
        root.mPad[0] = root.mPad[1] = root.mPad[2] = root.mPad[3] = c.parentPad / c.scale;
        makeRoot(root, 800, 600);
        UIBase w(&root);
        // Size and position are plain fields that the placement reads, so they are filled in
        // before setRectScaled computes mRect.
        w.mWidth = c.width;
        w.mHeight = c.height;
        w.mPosX = c.posX;
        w.mPosY = c.posY;
        w.setRectScaled(c.rel, c.absPoints);
        EXPECT_NEAR(w.mRect.x0, c.expected.x0, 0.05) << c.name;
        EXPECT_NEAR(w.mRect.x1, c.expected.x1, 0.05) << c.name;
        EXPECT_NEAR(w.mRect.y0, c.expected.y0, 0.05) << c.name;
        EXPECT_NEAR(w.mRect.y1, c.expected.y1, 0.05) << c.name;
    }
}

TEST_F(GeometryTest, OwnPadsAffectOnlyChildrenAndSize) {
    UIBase root;
    makeRoot(root, 800, 600);
    UIBase w(&root);
    w.mPad[0] = 5;
    w.mPad[1] = 7;
    w.mWidth = 20;
    // The fixed width grows by the left and right pads: 20 + 5 + 7 = 32.
    EXPECT_EQ(w.getWidth(), 32);
    // The relative span is the full width, not an anchor, so the fixed width of 20 has no say here
    // and the widget starts at 0, unmoved by its own pads.
    w.setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(w.mRect.x0, 0);
    // A new child fills the inner area of its parent at once, from 0 + 5 to 800 - 7 = 793.
    UIBase child(&w);
    EXPECT_FLOAT_EQ(child.mRect.x0, 5);
    EXPECT_FLOAT_EQ(child.mRect.x1, 793);
}

TEST_F(GeometryTest, FitContentCountsVisibleChildrenOnly) {
    UIBase root;
    makeRoot(root, 800, 600);
    UIBase box(&root);
    box.mFitContent = true;
    box.mPad[0] = box.mPad[1] = 2;
    UIBase a(&box), b(&box);
    a.setRect(UIRect(0, 0, 0, 0), UIRect(10, 60, 0, 20));
    b.setRect(UIRect(0, 0, 0, 0), UIRect(500, 700, 0, 90));
    // The width is that of the children's common extent, 700 - 10 = 690, plus 2 + 2 for the pads.
    // No pads are set vertically, so the height is just 90.
    EXPECT_EQ(box.getWidth(), 694);  // 10..700 plus pads
    EXPECT_EQ(box.getHeight(), 90);
    b.mVisible = false;  // a hidden child does not widen the box, however far away it lies
    // Only the flag changed and no layout call was made, so the size has to be worked out anew on
    // each query: 60 - 10 + 4 = 54.
    EXPECT_EQ(box.getWidth(), 54);
    a.mVisible = false;
    // With no visible child left the size is 0, and the pads are not added either.
    EXPECT_EQ(box.getWidth(), 0);
    EXPECT_EQ(box.getHeight(), 0);
}

// Each edge is rounded by itself, with halves going up, rather than rounding the origin and the
// size. For 2.4..7.6 this gives 2..8; rounding the width of 5.2 to 5 would end at 7.
TEST_F(GeometryTest, MatrixCoversWholePixels) {
    struct Case {
        UIRect abs;
        float x0, x1, y0, y1;  // the pixels the unit square lands on
    } cases[] = {
        {{0.5f, 11.0f, 0, 10}, 1, 11, 0, 10},  // 10.5 wide from 0.5 is drawn from 1 to 11
        {{2.4f, 7.6f, 3.5f, 9.5f}, 2, 8, 4, 10},
        {{0, 800, 0, 600}, 0, 800, 0, 600},
    };
    for (const Case& c : cases) {
        UIBase root;
        makeRoot(root, 800, 600);
        UIBase w(&root);
        w.setRect(UIRect(0, 0, 0, 0), c.abs);
        float px, py;
        // Two opposite corners are enough, since an unrotated rectangle is fixed by its lower left
        // and upper right points.
        unitToPixels(w.mMvp, 0, 0, 800, 600, &px, &py);
        EXPECT_NEAR(px, c.x0, 1e-3);
        EXPECT_NEAR(py, c.y0, 1e-3);
        unitToPixels(w.mMvp, 1, 1, 800, 600, &px, &py);
        EXPECT_NEAR(px, c.x1, 1e-3);
        EXPECT_NEAR(py, c.y1, 1e-3);
    }
}

// The setter multiplies by UI_SCALE at once, so 4 points at 1.5 are kept as 6. A single number
// applies to all four corners, while a list scales entry by entry.
TEST_F(GeometryTest, RadiusIsStoredInPixels) {
    UI_SCALE = 1.5f;
    UIBase w;
    w.setRadius(4);
    EXPECT_EQ(w.mRadius, (std::vector<float>{6, 6, 6, 6}));
    w.setRadius(std::vector<float>{0, 2, 4, 8});
    EXPECT_EQ(w.mRadius, (std::vector<float>{0, 3, 6, 12}));
}

TEST_F(GeometryTest, LayoutKeys) {
    UI_SCALE = 2;
    UIBase w;
    // A width set in advance shows that "fill" raises its own flag and leaves the number alone.
    w.mWidth = 33;
    auto node = nlohmann::json::parse(R"({
        "relative": [0.1, 0.9, 0.2, 0.8], "absolute": [1, 2, 3, 4], "width": "fill", "height": 0,
        "posX": 7.9, "posY": -3, "layoutIndex": 4, "drawDebug": -1, "disable": true, "check": true,
        "onClick": 1, "pad": 5, "radiu": [1, 2, 3, 4], "helpTip": "OpenTip", "visable": false,
        "userData": 2.5, "keepAspect": true })");
    // With a scale of 2 the keys show which values are converted: "absolute" and "radiu" are
    // doubled, while "pad", "posX" and "posY" are stored as given. A fractional posX is cut to an
    // integer, 7.9 to 7.
    w.initLayout(noBinder(), node);
    EXPECT_EQ(w.mRelativeRect, UIRect(0.1f, 0.9f, 0.2f, 0.8f));
    EXPECT_EQ(w.mAbsoluteRect, UIRect(2, 4, 6, 8));
    EXPECT_TRUE(w.mFillWidth);
    EXPECT_EQ(w.mWidth, 33);  // "fill" keeps an earlier width
    EXPECT_FALSE(w.mFillHeight);
    EXPECT_EQ(w.mHeight, 0);
    EXPECT_EQ(w.mPosX, 7);
    EXPECT_EQ(w.mPosY, -3);
    EXPECT_EQ(w.mLayoutIndex, 4);
    EXPECT_EQ(w.mDrawDebug, -1);
    EXPECT_TRUE(w.mDisable);
    EXPECT_TRUE(w.mChecked);
    EXPECT_TRUE(w.onClick(1));
    for (float p : w.mPad) EXPECT_EQ(p, 5);  // pads stay in points
    EXPECT_EQ(w.mRadius, (std::vector<float>{2, 4, 6, 8}));
    EXPECT_EQ(w.mHelpTip, "OpenTip");
    EXPECT_FALSE(w.mVisible);
    EXPECT_FLOAT_EQ(w.mUserData, 2.5f);
    EXPECT_TRUE(w.mKeepAspect);

    // A second read resets what the node does not mention; a handler once set stays.
    auto sparse = nlohmann::json::parse(R"({ "absolute": [1, 2, 3], "width": -2 })");
    // The same widget is read again on purpose, so each default below has to replace a value left
    // by the first node. A missing height becomes -1 without the fill flag, unlike the -2 given
    // for the width.
    w.initLayout(noBinder(), sparse);
    EXPECT_EQ(w.mRelativeRect, UIRect(0, 1, 0, 1));
    EXPECT_EQ(w.mAbsoluteRect, UIRect(0, 0, 0, 0));  // three numbers are ignored
    EXPECT_TRUE(w.mFillWidth);
    EXPECT_EQ(w.mWidth, 33);  // -2 is "fill" too
    EXPECT_EQ(w.mHeight, -1);
    EXPECT_FALSE(w.mFillHeight);
    EXPECT_EQ(w.mPosX, 0);
    EXPECT_FALSE(w.mDisable);
    EXPECT_FALSE(w.mChecked);
    EXPECT_TRUE(w.mVisible);
    EXPECT_TRUE(w.onClick(1));
    for (float p : w.mPad) EXPECT_EQ(p, 0);
}

TEST_F(GeometryTest, LayoutKeysOfTheWrongTypeRaise) {
    UIBase w;
    auto wrongType = nlohmann::json::parse(R"({ "visable": "yes" })");
    // A key that is present with the wrong type must raise an error; the default is only for a key
    // that is missing.
    EXPECT_THROW(w.initLayout(noBinder(), wrongType), nlohmann::json::type_error);
    auto notObject = nlohmann::json::parse("[1, 2]");
    // Written as try and catch because the error's id and text are checked too, which EXPECT_THROW
    // does not do. The failure line is reached only when initLayout returns normally.
    try {
        w.initLayout(noBinder(), notObject);
        ADD_FAILURE() << "no error for a node that is not an object";
    } catch (const nlohmann::json::type_error& e) {
        EXPECT_EQ(e.id, 306);
        EXPECT_NE(std::string(e.what()).find("cannot use value() with array"), std::string::npos);
    }
}
