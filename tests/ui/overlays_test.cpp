// Logic of the overlays and layers without drawing: image choice, auto-hide, the layers' pointer
// slots and the pop-up backdrop's close task, the debug overlay's tints and label, and the help
// tip's timing and placement, with injected clocks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "ui/Button.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/HelpTip.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/InputBase.h"
#include "ui/PopMenuBlockEvent.h"
#include "ui/TextLabel.h"
#include "ui/TextureCache.h"
#include "ui/UIDebugLabel.h"
#include "ui/UIRoot.h"

namespace {

using Editor::UIBase;
using Editor::UIRect;

// drawSelf of the widgets drawn here never reaches the render context.
Editor::UIPrograme& noContext() {
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::UIPrograme*>(storage);
}

int64_t gNowNs = 0;
int64_t gNowTicks = 0;
int64_t steadyNow() {
    return gNowNs;
}
int64_t systemNow() {
    return gNowTicks;
}

class OverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gNowNs = 5000000000;
        gNowTicks = 50000000;
        Editor::setClocksForTest(steadyNow, systemNow);
        mRoot.setRect(UIRect(0, 0, 0, 0), UIRect(0, 800, 0, 600));
        gRootWidget = &mRoot;
    }
    void TearDown() override {
        delete gDebugLabel;
        gDebugLabel = nullptr;
        delete gHelpTip;
        gHelpTip = nullptr;
        gLastDebugWidget = nullptr;
        gDebugDrawAll = false;
        gRootWidget = nullptr;
        Editor::setClocksForTest(nullptr, nullptr);
        gDeviceInfo = mSavedDevice;
        gf::gInputBase.mHoverX = -1;
        gf::gInputBase.mHoverY = -1;
        for (UIBase* c : std::vector<UIBase*>(mRoot.mChildren.begin(), mRoot.mChildren.end()))
            c->setParent(nullptr);
    }
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    UIBase mRoot;
};

TEST_F(OverlaysTest, ImageChoiceByState) {
    Editor::ImageBase::TextureInfo normal, checked;
    normal.texture = 1;
    checked.texture = 2;
    const std::vector<float> white{1, 1, 1, 1}, red{1, 0, 0, 1}, grey{0.5f, 0.5f, 0.5f, 1}, blue{0, 0, 1, 1};
    struct Case {
        const char* name;
        bool check, disable, hasCheckImage, parentChecked;
        Editor::ImageBase::TextureInfo* image;
        std::vector<float> tint;
    } cases[] = {
        {"plain", false, false, true, false, &normal, white},
        {"checked: check image, normal colour", true, false, true, false, &checked, white},
        {"parent checked", false, false, true, true, &checked, white},
        {"checked without check image: check colour", true, false, false, false, &normal, red},
        {"disabled and checked: normal image, disable colour", true, true, true, false, &normal, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIBase parent(&mRoot);
        Editor::ImageLabel label(&parent);
        label.texture = &normal;
        label.checkTexture = c.hasCheckImage ? &checked : nullptr;
        label.checkColor = red;
        label.disableColor = grey;
        label.mChecked = c.check;
        label.mDisable = c.disable;
        parent.mChecked = c.parentChecked;
        const std::vector<float>* tint = nullptr;
        EXPECT_EQ(label.chooseImage(&tint), c.image);
        ASSERT_NE(tint, nullptr);
        EXPECT_EQ(*tint, c.tint);
    }
}

TEST_F(OverlaysTest, AutoHideAfterItsLifetime) {
    Editor::ImageLabelAutoHide label(&mRoot);
    EXPECT_EQ(label.shownAt, gNowTicks);
    EXPECT_EQ(label.lifetime, 1000);
    gNowTicks += 999 * 10000 + 9999;
    label.draw(noContext());
    EXPECT_TRUE(label.mVisible);
    gNowTicks += 1;
    label.draw(noContext());
    EXPECT_FALSE(label.mVisible);
    label.setVisible(true);  // shown again without a new shownAt: gone at the next draw
    label.draw(noContext());
    EXPECT_FALSE(label.mVisible);
    label.setParent(nullptr);
}

TEST_F(OverlaysTest, ModalLayersConsumePointerInputButHoverAndKeys) {
    Editor::ColorLabel plain;
    Editor::ColorLabelBlockEvent block;
    Editor::PopMenuBlockEvent pop;
    for (UIBase* w :
         {static_cast<UIBase*>(&plain), static_cast<UIBase*>(&block), static_cast<UIBase*>(&pop)}) {
        const bool modal = w != &plain;
        SCOPED_TRACE(w->className());
        EXPECT_EQ(w->onDown(1, 1), modal);
        EXPECT_EQ(w->onFling(1, 1), modal);
        EXPECT_EQ(w->onClick(1), modal);
        EXPECT_EQ(w->onScale(1, 0), modal);
        EXPECT_EQ(w->onGestureEnd(), modal);
        EXPECT_EQ(w->onCancel(), modal);
        EXPECT_EQ(w->onWheel(1), modal);
        EXPECT_FALSE(w->onHover(1, 1));
        EXPECT_FALSE(w->onRightClick(1, 1));
        EXPECT_FALSE(w->onKeyDown(SDL_SCANCODE_RETURN));
    }
    EXPECT_TRUE(block.onUp());
    EXPECT_TRUE(block.onMove(1, 1));
    int clicks = 0;
    block.setClickCallback([&](UIBase* w) { clicks += w == &block; });
    EXPECT_TRUE(block.onClick(1));
    block.mOnClick = [&] { clicks += 10; };
    EXPECT_TRUE(block.onClick(1));
    EXPECT_EQ(clicks, 11);

    // The pop-up backdrop closes from its task queue, once per release or move.
    EXPECT_EQ(pop.color, (std::vector<float>{0, 0, 0, 0}));
    int closes = 0;
    EXPECT_TRUE(pop.onUp());
    EXPECT_TRUE(pop.onMove(1, 0));
    EXPECT_EQ(closes, 0);  // not during the dispatch
    pop.mCloseCallback = [&] { ++closes; };
    EXPECT_TRUE(pop.onMove(2, 0));
    pop.draw(noContext());
    EXPECT_EQ(closes, 3);
    pop.mCloseCallback = nullptr;
    EXPECT_TRUE(pop.onUp());
    pop.draw(noContext());
    EXPECT_EQ(closes, 3);
}

TEST_F(OverlaysTest, DebugOverlayTintsAndLabel) {
    Editor::HorizontalLayout row;
    row.setParent(&mRoot);
    row.setRect(UIRect(0, 0, 0, 0), UIRect(100, 300, 100, 200));
    Editor::Button button;
    button.setParent(&row);
    button.setRect(UIRect(0, 0, 0, 0), UIRect(10, 50, 10, 50));  // 110..150 x 110..150
    UIBase plain(&mRoot);
    plain.setRect(UIRect(0, 0, 0, 0), UIRect(400, 500, 100, 200));
    const std::vector<float> none, red{1, 0, 0, 0.1f}, yellow{1, 1, 0, 0.2f}, green{0, 1, 0, 0.2f};

    gf::gInputBase.mHoverX = 700;
    gf::gInputBase.mHoverY = 500;
    EXPECT_EQ(row.debugOverlayColor(), none);  // switch off, "drawDebug" 0
    row.mDrawDebug = 1;
    EXPECT_EQ(row.debugOverlayColor(), green);
    gDebugDrawAll = true;
    row.mDrawDebug = 0;
    EXPECT_EQ(row.debugOverlayColor(), red);
    row.mDrawDebug = -1;
    EXPECT_EQ(row.debugOverlayColor(), none);
    row.mDrawDebug = 0;

    // Only the deepest visible widget under the pointer is hovered; it gets a label.
    gf::gInputBase.mHoverX = 120.7f;
    gf::gInputBase.mHoverY = 120;
    EXPECT_EQ(row.debugOverlayColor(), red);
    EXPECT_EQ(gDebugLabel, nullptr);
    EXPECT_EQ(button.debugOverlayColor(), yellow);
    ASSERT_NE(gDebugLabel, nullptr);
    Editor::UIDebugLabel* label = gDebugLabel;
    EXPECT_EQ(label->mParent, &mRoot);
    EXPECT_EQ(mRoot.mChildren.back(), label);
    EXPECT_EQ(label->mDrawDebug, -1);
    EXPECT_EQ(label->mShownAt, gNowNs);
    EXPECT_EQ(label->debugOverlayColor(), none);
    ASSERT_EQ(label->mLayout.mWidgets.size(), 2u);
    auto* text = dynamic_cast<Editor::TextLabel*>(label->mLayout.mWidgets.front());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->mSourceText, "UIBase-HorizontalLayout-Button");
    EXPECT_EQ(text->mSize, 10);
    EXPECT_EQ(text->debugOverlayColor(), none);
    EXPECT_EQ(button.debugOverlayColor(), yellow);
    EXPECT_EQ(gDebugLabel, label);  // the same widget again: no new label
    button.setVisible(false);
    EXPECT_EQ(row.debugOverlayColor(), yellow);  // a hidden child does not hide its parent
    EXPECT_EQ(gLastDebugWidget, &row);
    EXPECT_EQ(dynamic_cast<Editor::TextLabel*>(gDebugLabel->mLayout.mWidgets.front())->mSourceText,
              "UIBase-HorizontalLayout");
    button.setVisible(true);

    // A plain container is tinted but gets no label.
    label = gDebugLabel;
    gf::gInputBase.mHoverX = 450;
    gf::gInputBase.mHoverY = 150;
    EXPECT_EQ(plain.debugOverlayColor(), yellow);
    EXPECT_EQ(gDebugLabel, label);

    // The label hides once more than 3,000 whole milliseconds have passed.
    gNowNs = label->mShownAt + 3000999999LL;
    label->drawSelf(noContext());
    EXPECT_TRUE(label->mVisible);
    gNowNs += 1;
    label->drawSelf(noContext());
    EXPECT_FALSE(label->mVisible);

    // On the camera screen the label's text is 18 points.
    mDevice.form = FORM_CAMERA_SCREEN;
    gLastDebugWidget = nullptr;
    gf::gInputBase.mHoverX = 120;
    gf::gInputBase.mHoverY = 120;
    button.debugOverlayColor();
    auto* cameraText = dynamic_cast<Editor::TextLabel*>(gDebugLabel->mLayout.mWidgets.front());
    ASSERT_NE(cameraText, nullptr);
    EXPECT_EQ(cameraText->mSize, 18);
    button.setParent(nullptr);
}

TEST_F(OverlaysTest, WidgetsWithAHelpTextRequestTheTipOnTheDesktop) {
    UIBase widget(&mRoot);
    widget.setRect(UIRect(0, 0, 0, 0), UIRect(100, 200, 100, 200));
    widget.mHelpTip = "OpenTip";
    UIBase other(&mRoot);  // drawn after the widget: the tip is brought in front of it
    gf::gInputBase.mHoverX = 150.6f;
    gf::gInputBase.mHoverY = 150;
    struct Case {
        int form;
        float hoverX;
        bool requested;
    } cases[] = {{FORM_CAMERA_SCREEN, 150.6f, false},
                 {FORM_DESKTOP, 0.5f, false},
                 {FORM_DESKTOP, 250, false},
                 {FORM_DESKTOP, 150.6f, true}};
    for (const Case& c : cases) {
        mDevice.form = c.form;
        gf::gInputBase.mHoverX = c.hoverX;
        widget.draw(noContext());
        EXPECT_EQ(gHelpTip != nullptr, c.requested) << c.form << " " << c.hoverX;
    }
    ASSERT_NE(gHelpTip, nullptr);
    EXPECT_EQ(gHelpTip->mParent, &mRoot);
    EXPECT_EQ(mRoot.mChildren.back(), gHelpTip);
    EXPECT_EQ(gHelpTip->mCurrentText, "OpenTip");
    EXPECT_EQ(gHelpTip->mRect.x0, 150);  // the hover position in whole pixels
    EXPECT_EQ(gHelpTip->mFramesLeft, 3);
}

class HelpTipTest : public OverlaysTest {
protected:
    // One frame, 16 ms after the last: the request (when a text is given) and the tip's own
    // step, without drawing its children.
    void frame(const char* text, int x = 100, int y = 300) {
        gNowNs += 16000000;
        if (text) mTip.show(text, x, y);
        mTip.drawSelf(noContext());
    }
    bool shown() const { return mTip.mBackground.mVisible; }
    Editor::HelpTip mTip{&mRoot};
};

TEST_F(HelpTipTest, RestWarmStateLingerAndDismissal) {
    // No tip before 1.001 s of rest on the same text.
    mTip.show("OpenTip", 100, 300);
    const int64_t start = gNowNs;
    mTip.drawSelf(noContext());
    while (gNowNs + 16000000 - start < 1001000000) {
        frame("OpenTip");
        ASSERT_FALSE(shown()) << (gNowNs - start);
    }
    gNowNs = start + 1000999999;  // the frame just before 1.001 s
    mTip.show("OpenTip", 100, 300);
    mTip.drawSelf(noContext());
    EXPECT_FALSE(shown());
    gNowNs = start + 1001000000;
    mTip.show("OpenTip", 100, 300);
    mTip.drawSelf(noContext());
    EXPECT_TRUE(shown());

    // Warm: another text right after shows at once.
    frame("SaveTip");
    EXPECT_TRUE(shown());
    EXPECT_EQ(mTip.mCurrentText, "SaveTip");

    // Leaving the widgets: gone within three frames.
    frame(nullptr);
    frame(nullptr);
    EXPECT_TRUE(shown());
    frame(nullptr);
    EXPECT_FALSE(shown());
    EXPECT_EQ(mTip.mCurrentText, "");

    // Cold again: a press dismisses the tip; it stays away while the pointer stays.
    gNowNs += 2000000000;
    mTip.show("OpenTip", 100, 300);
    gNowNs += 1001000000;
    frame("OpenTip");
    EXPECT_TRUE(shown());
    SDL_Event press{};
    press.type = ON_MOUSE_BUTTON;
    mTip.onSDLMessage(press);
    EXPECT_FALSE(shown());
    for (int i = 0; i < 100; ++i) frame("OpenTip");
    EXPECT_FALSE(shown());
}

TEST_F(HelpTipTest, PlacedBelowThePointerAndInsideTheWindow) {
    UI_SCALE = 2;
    mTip.show("OpenTip", 100, 300);
    const float w = mTip.mRect.x1 - mTip.mRect.x0;
    const float h = mTip.mRect.y1 - mTip.mRect.y0;
    EXPECT_EQ(mTip.mRect.x0, 100);
    EXPECT_EQ(mTip.mRect.y1, 280);  // 10 points below the pointer
    EXPECT_EQ(w, mTip.mLabel.getWidth() + 20);
    EXPECT_EQ(h, mTip.mLabel.getHeight() + 10);
    mTip.show("SaveTip", 795, 300);
    EXPECT_LE(mTip.mRect.x1, 800);
    EXPECT_GE(mTip.mRect.x0, 0);
    EXPECT_EQ(mTip.mRect.x1, 795);  // left of the pointer
    UI_SCALE = 1;
}

}  // namespace
