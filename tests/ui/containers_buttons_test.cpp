// Rows and columns, buttons and button groups, and the progress bar's texts: placement, fill
// children, selection rules and wrapping, built through the layout loader where the layouts do.
// No drawing: the containers' backgrounds are transparent here.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/DeviceInfo.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"
#include "ui/LayoutManager.h"
#include "ui/ProgressBar.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

namespace {

using Editor::Button;
using Editor::ButtonGroup;
using Editor::LayoutBase;
using Editor::UIBase;
using Editor::UIRect;
namespace LM = Editor::LayoutManager;

// The drawSelf calls here never reach the render context (transparent backgrounds).
Editor::UIPrograme& noContext() {
    // No UIPrograme is constructed in these bytes, so the reference may be passed along but not
    // used. A test that gives a container a visible background needs a real context instead.
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::UIPrograme*>(storage);
}

// Points the global device record at the fixture's own one and restores it afterwards, so a test
// can switch mDevice.form freely. The root is 1000 x 800 pixels with its origin at the bottom
// left.
class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        // UIRect takes x0, x1, y0, y1. The first rect holds fractions of the parent and the second
        // pixel offsets, so zero fractions make the offsets absolute.
        mRoot.setRect(UIRect(0, 0, 0, 0), UIRect(0, 1000, 0, 800));
    }
    void TearDown() override {
        gDeviceInfo = mSavedDevice;
        // Tests change the global scale, and a leftover value would change the pixel sizes
        // expected by the tests that follow.
        UI_SCALE = 1;
    }
    // Builds a canonical layout under the root; the record is the fixture's.
    void build(const std::string& text) { LM::createLayoutCanonical(mLayout, &mRoot, text.c_str()); }
    template <typename T>
    T* first() {
        // Takes the newest child, so a test that builds several layouts under the same root gets
        // the one it has just built. The result is null if that child has another type; the root
        // must have at least one child.
        return dynamic_cast<T*>(mRoot.mChildren.back());
    }
    static float left(const UIBase* w) { return w->mRect.x0; }
    // y grows upwards, so the upper edge is y1.
    static float top(const UIBase* w) { return w->mRect.y1; }

    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    UIBase mRoot;
    LayoutBase mLayout;
};

TEST_F(WidgetsTest, RowsPlaceChildrenByLayoutIndexAndCloseUpOverHiddenOnes) {
    // The order in the text and the layoutIndex order differ on purpose: mChildren keeps a, b, c
    // as written, while the row places them b, c, a.
    build(R"({"ui000":{"type":"HorizontalLayout","relative":"left_top","space":10,
        "ui000":{"type":"UIBase","width":50,"height":20,"layoutIndex":2},
        "ui001":{"type":"UIBase","width":60,"height":20,"layoutIndex":0},
        "ui002":{"type":"UIBase","width":70,"height":20,"layoutIndex":1}}})");
    auto* row = first<Editor::HorizontalLayout>();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->mChildren.size(), 3u);
    UIBase* a = row->mChildren[0];
    UIBase* b = row->mChildren[1];
    UIBase* c = row->mChildren[2];
    const float x = left(row);
    EXPECT_EQ(left(b) - x, 0);
    EXPECT_EQ(left(c) - x, 70);   // 60 + 10
    EXPECT_EQ(left(a) - x, 150);  // 60 + 10 + 70 + 10
    // 60 + 10 + 70 + 10 + 50: the space goes between neighbours and not after the last one.
    EXPECT_EQ(row->getWidth(), 200);
    EXPECT_EQ(row->mChildren[0], a);  // draw order untouched

    // Hiding the middle one (index 1: c) moves a left at the next frame.
    c->setVisible(false);
    // Hiding a child does not move its neighbours by itself; the row lays them out again when it
    // is drawn.
    EXPECT_EQ(left(a) - x, 150);
    row->draw(noContext());
    // The hidden child gives up its width and its space: a starts at 60 + 10 = 70, and the row is
    // 60 + 10 + 50 = 120 wide.
    EXPECT_EQ(left(a) - left(row), 70);
    EXPECT_EQ(row->getWidth(), 120);
}

TEST_F(WidgetsTest, FillChildrenTakeTheRestOfARowOrColumn) {
    // The fill child gets the container's length minus the fixed child: 500 - 100 = 400, also when
    // the space is 30. With keep aspect the other side follows the ratio it had before, so 200 x
    // 100 becomes 400 x 200. A side of zero along the axis gives no ratio, and the other side then
    // stays as it was.
    struct Case {
        const char* name;
        bool column;
        float scale;
        float space;
        int fixedSize;              // points along the axis
        int fillWidth, fillHeight;  // points before the layout; -1 unset
        bool keepAspect;
        int wantWidth, wantHeight;  // pixels of the fill child
    } cases[] = {
        {"row, no space", false, 1, 0, 100, -1, -1, false, 400, 0},
        {"row, space is not subtracted", false, 1, 30, 100, -1, -1, false, 400, 0},
        {"row, keep aspect from 200 x 100", false, 1, 0, 100, 200, 100, true, 400, 200},
        {"row at scale 2", false, 2, 0, 50, -1, -1, false, 900, 0},
        {"row, zero-width keep aspect child keeps its height", false, 1, 0, 100, 0, 30, true, 400, 30},
        {"column, keep aspect from 100 x 200", true, 1, 0, 100, 100, 200, true, 200, 400},
        {"column, zero-height keep aspect child keeps its width", true, 1, 0, 100, 30, 0, true, 30, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Widget sizes are in points and the expected ones in pixels, so the scale has to be in
        // force before the layout is sized. At scale 2 the row is 1000 pixels and the fixed child
        // 100, which leaves 900.
        UI_SCALE = c.scale;
        std::unique_ptr<Editor::UILayout> layout;
        if (c.column) {
            layout = std::make_unique<Editor::VerticalLayout>();
        } else {
            layout = std::make_unique<Editor::HorizontalLayout>();
        }
        layout->mSpace = c.space;
        layout->mWidth = 500;
        layout->mHeight = 500;
        layout->setParent(&mRoot);
        layout->setRect(UIRect(0, 0, 1, 1), UIRect());
        // One set of cases serves both directions: the fixed size and the fill flag go on the
        // height for a column and on the width for a row.
        UIBase fixed, fill;
        (c.column ? fixed.mHeight : fixed.mWidth) = c.fixedSize;
        fill.mWidth = c.fillWidth;
        fill.mHeight = c.fillHeight;
        (c.column ? fill.mFillHeight : fill.mFillWidth) = true;
        fill.mKeepAspect = c.keepAspect;
        fixed.setParent(layout.get());
        fill.setParent(layout.get());
        layout->updateLayout();
        // Guards against a fill child being scaled again from its already filled size, or the rest
        // being worked out from a changed length.
        layout->updateLayout();  // a second pass changes nothing
        EXPECT_EQ(fill.getWidth(), c.wantWidth);
        EXPECT_EQ(fill.getHeight(), c.wantHeight);
        // Both children are stack objects, so they are taken out of the layout before their scope
        // ends.
        fixed.setParent(nullptr);
        fill.setParent(nullptr);
    }
}

TEST_F(WidgetsTest, ColumnsStackFromTheTopWithoutGaps) {
    build(R"({"ui000":{"type":"VerticalLayout","relative":"left_top","space":25,
        "ui000":{"type":"UIBase","width":50,"height":30,"relative":"left_top"},
        "ui001":{"type":"UIBase","width":60,"height":40,"relative":"left_top"},
        "ui002":{"type":"UIBase","width":60,"height":5,"relative":"left_top"}}})");
    auto* column = first<Editor::VerticalLayout>();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(top(column), 800);
    EXPECT_EQ(top(column->mChildren[0]), 800);
    // The tops step down by the heights above them: 800 - 30 = 770, then 770 - 40 = 730.
    EXPECT_EQ(top(column->mChildren[1]), 770);
    EXPECT_EQ(top(column->mChildren[2]), 730);
    // 30 + 40 + 5 = 75, so the "space" of 25 adds nothing in a column. The width is that of the
    // widest child.
    EXPECT_EQ(column->getHeight(), 75);
    EXPECT_EQ(column->getWidth(), 60);
}

TEST_F(WidgetsTest, ChildrenPastTheSixtyFourthStillCloseUp) {
    Editor::HorizontalLayout row;
    row.setParent(&mRoot);
    std::vector<std::unique_ptr<UIBase>> children;
    // Seventy children of 10 pixels without space put child i at 10 * i, so the last one starts at
    // 690.
    for (int i = 0; i < 70; ++i) {
        children.push_back(std::make_unique<UIBase>());
        children.back()->mWidth = 10;
        children.back()->setParent(&row);
    }
    row.draw(noContext());
    EXPECT_EQ(left(children[69].get()) - left(&row), 690);
    // The hidden child itself lies past the sixty-fourth, so its visibility must be noticed at
    // that index too: the last child moves from 690 to 680.
    children[66]->setVisible(false);
    row.draw(noContext());
    EXPECT_EQ(left(children[69].get()) - left(&row), 680);
    // The vector is destroyed before the row because it is declared later, so the children leave
    // the row first.
    for (auto& c : children) c->setParent(nullptr);
}

// Five items 40 x 20 points, "columnCount" and the rest as given.
class GroupTest : public WidgetsTest {
protected:
    // The keys are spliced in directly before "temp", so they must be empty or end with a comma.
    // The items are empty objects and take their type and size from "temp". Their names keep three
    // digits for up to ten items.
    ButtonGroup* makeGroup(const std::string& keys, int items = 5, int width = 40) {
        std::string text = R"({"ui000":{"type":"ButtonGroup","relative":"left_top",)" + keys +
                           R"("temp":{"type":"Button","width":)" + std::to_string(width) + R"(,"height":20})";
        for (int i = 0; i < items; ++i) text += ",\"item00" + std::to_string(i) + "\":{}";
        text += "}}";
        build(text);
        auto* group = first<ButtonGroup>();
        // Both callbacks write to one log, so a test can check the order of the calls as well as
        // their number.
        group->onItemChecked = [this](const UIBase* item, int index) { mLog.push_back({item, index, true}); };
        group->onItemUnchecked = [this](const UIBase* item, int index) {
            mLog.push_back({item, index, false});
        };
        return group;
    }
    // Item positions in points from the group's top left, y growing downwards.
    static std::pair<int, int> at(ButtonGroup* g, int i) {
        // Rects have y growing upwards, so the item's top is subtracted from the group's top to
        // get a distance downwards.
        const UIBase* item = g->mItems[i];
        return {int(item->mRect.x0 - g->mRect.x0), int(g->mRect.y1 - item->mRect.y1)};
    }
    static std::vector<bool> checks(ButtonGroup* g) {
        std::vector<bool> out;
        for (Button* b : g->mItems) out.push_back(b->mChecked);
        return out;
    }
    // Items compare by address, so a log entry matches only the very widget it names.
    struct Call {
        const UIBase* item;
        int index;
        bool checked;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> mLog;
};

TEST_F(GroupTest, SingleSelection) {
    ButtonGroup* g = makeGroup("", 3);
    ASSERT_EQ(g->mItems.size(), 3u);
    // Clicking item 2 after item 0 moves the check, and the log below shows that item 0 losing it
    // is not reported.
    g->mItems[0]->onClick(1);
    g->mItems[2]->onClick(1);
    EXPECT_EQ(checks(g), (std::vector<bool>{false, false, true}));
    g->mItems[2]->onClick(1);  // clicking the checked item again keeps it checked
    EXPECT_EQ(checks(g), (std::vector<bool>{false, false, true}));
    // The last entry comes from the repeated click: it is reported as an uncheck although the item
    // stays checked. Code that listens to onItemUnchecked in single selection must expect this.
    EXPECT_EQ(mLog, (std::vector<Call>{
                        {g->mItems[0], 0, true}, {g->mItems[2], 2, true}, {g->mItems[2], 2, false}}));

    mLog.clear();
    // The second argument decides whether the callback runs; with false the check moves silently.
    g->setCheckIndex(1, false);
    EXPECT_EQ(checks(g), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(mLog.empty());
    g->setCheckIndex(0, true);
    EXPECT_EQ(mLog, (std::vector<Call>{{g->mItems[0], 0, true}}));
    g->setCheckIndex(0, true);  // already current: nothing
    EXPECT_EQ(mLog.size(), 1u);
    EXPECT_EQ(g->getCheckIndex(), 0);
    // Index 7 is past the three items. Even with the callback asked for, the log stays at one
    // entry, and the current index becomes -1.
    g->setCheckIndex(7, true);  // outside: everything unchecked, silently
    EXPECT_EQ(checks(g), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(g->getCheckIndex(), -1);
    EXPECT_EQ(mLog.size(), 1u);

    // uncheckAll re-checks the item it is called for in single selection.
    g->setCheckIndex(1, false);
    mLog.clear();
    g->uncheckAll();
    EXPECT_EQ(checks(g), (std::vector<bool>{false, true, false}));
    // The uncheck is reported but the check that is put back is not, so the log alone would
    // suggest that nothing is selected.
    EXPECT_EQ(mLog, (std::vector<Call>{{g->mItems[1], 1, false}}));
}

TEST_F(GroupTest, MultipleSelection) {
    ButtonGroup* g = makeGroup(R"("allowSelectMulti":true,)", 3);
    g->mItems[0]->onClick(1);
    g->mItems[1]->onClick(1);
    // Here a second click really clears the item and reports it, unlike in single selection.
    g->mItems[0]->onClick(1);
    EXPECT_EQ(checks(g), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(mLog.back(), (Call{g->mItems[0], 0, false}));
    g->mItems[2]->onClick(1);
    mLog.clear();
    g->uncheckAll();
    EXPECT_EQ(checks(g), (std::vector<bool>{false, false, false}));
    // Item 0 is already unchecked and gets no call; the two checked ones are reported in index
    // order.
    EXPECT_EQ(mLog, (std::vector<Call>{{g->mItems[1], 1, false}, {g->mItems[2], 2, false}}));
}

TEST_F(GroupTest, GridsAndWrappingRows) {
    // Columns are counted by item index: with item 1 hidden the first row still holds items 0 to
    // 2, and item 2 closes up to 40 + 5 = 45. The next row starts at 20 + 4 = 24. When wrapping,
    // three items of 90 need 290 with their spaces and fit in 300, while three of 100 need 320 and
    // do not. An item of 350 never fits, so even the first one wraps and leaves the row at 0
    // empty.
    struct Case {
        const char* name;
        std::string keys;
        int width;
        int maxRowWidth;
        int hidden;
        std::vector<std::pair<int, int>> positions;  // of the visible items
    } cases[] = {
        {"three columns, second item hidden",
         R"("columnCount":3,"space":5,"rowSpace":4,)",
         40,
         INT_MAX,
         1,
         {{0, 0}, {45, 0}, {0, 24}, {45, 24}}},
        {"one column",
         R"("columnCount":1,"rowSpace":2,)",
         40,
         INT_MAX,
         -1,
         {{0, 0}, {0, 22}, {0, 44}, {0, 66}, {0, 88}}},
        {"90 wide wrap three a row",
         R"("space":10,)",
         90,
         300,
         -1,
         {{0, 0}, {100, 0}, {200, 0}, {0, 20}, {100, 20}}},
        {"100 wide wrap two a row",
         R"("space":10,)",
         100,
         300,
         -1,
         {{0, 0}, {110, 0}, {0, 20}, {110, 20}, {0, 40}}},
        {"no limit: one row",
         R"("space":10,)",
         100,
         INT_MAX,
         -1,
         {{0, 0}, {110, 0}, {220, 0}, {330, 0}, {440, 0}}},
        {"wider than the limit: an empty row first",
         R"("space":10,)",
         350,
         300,
         -1,
         {{0, 20}, {0, 40}, {0, 60}, {0, 80}, {0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case adds another group under the same root, and makeGroup returns the newest.
        ButtonGroup* g = makeGroup(c.keys, 5, c.width);
        // The row limit and the hidden item are set after the group was built, so the positions
        // are worked out again by hand before they are read.
        g->mMaxRowWidth = c.maxRowWidth;
        if (c.hidden >= 0) g->mItems[c.hidden]->setVisible(false);
        g->updateLayout();
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < 5; ++i) {
            // Indices stay those of the full list, and the hidden item is left out of the result
            // as it is of the expected positions.
            if (i != c.hidden) got.push_back(at(g, i));
        }
        EXPECT_EQ(got, c.positions);
    }
}

TEST_F(GroupTest, ItemsFromSnippetsAndRefusedItems) {
    build(R"({"ui000":{"type":"ButtonGroup","item000":{"type":"Button"}}})");
    ButtonGroup* g = first<ButtonGroup>();
    EXPECT_TRUE(g->mItems.empty());  // no "temp": no item from the node

    ::testing::internal::CaptureStdout();
    // Of the five snippets the second is cut off JSON, the third is not a button and the fourth
    // has a string for "onlyEditor". These three are dropped with one log line apiece, and the
    // valid ones around them are still added.
    g->setItems({R"({"type":"Button","width":30})", R"({"type":"Button",)", R"({"type":"UIBase"})",
                 R"({"type":"Button","onlyEditor":"no"})", R"({"type":"Button","width":40})"});
    // The capture ends before the first check, so a failing one can print the log.
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(g->mItems.size(), 2u);
    EXPECT_EQ(g->mItems[0]->mWidth, 30);
    EXPECT_EQ(g->mItems[1]->mWidth, 40);
    EXPECT_EQ(g->mChildren.size(), 2u);  // the refused plain widget is gone
    EXPECT_NE(log.find("ButtonGroup::addItem dynamic_cast Button failed"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;

    // Snippets merge over the template key by key; the item layout owns the items' children.
    g->mItemTemplate = nlohmann::json::parse(R"({"type":"Button","ui001":{"type":"TextLabel","size":19}})");
    // This call replaces the two earlier items instead of adding to them. The caption's size comes
    // from the template and its text from the snippet, so the merge reaches into "ui001" and does
    // not swap the whole object.
    g->setItems({R"({"ui001":{"text":"4K"}})"});
    ASSERT_EQ(g->mItems.size(), 1u);
    auto* caption = g->mItems[0]->findChildTextLabel();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->mSize, 19);
    EXPECT_EQ(caption->mSourceText, "4K");
    EXPECT_EQ(g->mItemLayout->mWidgets.size(), 1u);

    // The image is added to the item layout's widget list by hand, as if the layout had built it,
    // so the search by texture can lead from the image back to its item.
    auto* icon = new Editor::ImageLabel(g->mItems[0]);
    icon->textureId = 77;
    g->mItemLayout->mWidgets.push_back(icon);
    EXPECT_EQ(g->findItemByTexture(77), g->mItems[0]);
    EXPECT_EQ(g->findItemByTexture(78), nullptr);
}

TEST_F(WidgetsTest, ButtonClicksChecksAndHover) {
    Button b;
    b.setParent(&mRoot);
    b.setRect(UIRect(0, 0, 0, 0), UIRect(10, 20, 10, 20));
    // Without an mOnClick handler a click toggles the check and returns false, so the caller may
    // go on offering it.
    EXPECT_FALSE(b.onClick(1));  // flips, not consumed
    EXPECT_TRUE(b.mChecked);
    int callbacks = 0, clicks = 0;
    b.setClickCallback([&](UIBase*) { ++callbacks; });
    // setCheck runs the callback only when the state changes: true on a checked button does
    // nothing, and the following false counts once.
    b.setCheck(true, true);  // already checked: nothing
    EXPECT_EQ(callbacks, 0);
    b.setCheck(false, true);
    EXPECT_EQ(callbacks, 1);
    b.mOnClick = [&] { ++clicks; };
    // With mOnClick set the click is consumed and the click callback is left out, so its count
    // stays at 1.
    EXPECT_TRUE(b.onClick(1));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(callbacks, 1);  // mOnClick wins

    for (int form : {FORM_DESKTOP, FORM_CAMERA_SCREEN, FORM_ANDROID}) {
        mDevice.form = form;
        // Cleared for each form, so a hover from the desktop round cannot pass for one on a touch
        // form.
        b.mHovered = false;
        // The point lies inside the 10 to 20 square, yet the event is not consumed; only the
        // desktop form records the hover.
        EXPECT_FALSE(b.onHover(15, 15));
        EXPECT_EQ(b.mHovered, form == FORM_DESKTOP);
    }
    mDevice.form = FORM_DESKTOP;
    // x = 25 is right of the button's edge at 20.
    b.onHover(25, 15);
    EXPECT_FALSE(b.mHovered);
    b.setParent(nullptr);
}

TEST_F(WidgetsTest, ProgressTextsPerForm) {
    // Phone forms show two decimals, desktop and camera screen one. Progress above 1 is not
    // clamped: 1.5 reads "150.0%" and the fill is 300 pixels long on a track of 200.
    struct Case {
        int form;
        float progress;
        const char* text;
        float fillRight;  // fraction of the track
    } cases[] = {
        {FORM_DESKTOP, 0.5f, "50.0%", 0.5f},       {FORM_ANDROID, 0.5f, "50.00%", 0.5f},
        {FORM_CAMERA_SCREEN, 0.5f, "50.0%", 0.5f}, {FORM_DESKTOP, 1.5f, "150.0%", 1.5f},
        {FORM_HARMONY, 0.256f, "25.60%", 0.256f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mDevice.form = c.form;
        LayoutBase layout;
        UIBase parent(&mRoot);
        // The form is set before the bar is built, because the bar already formats its first text
        // while it loads "progress":0.1.
        LM::createLayoutCanonical(
            layout, &parent,
            R"({"ui000":{"type":"ProgressBar","width":200,"height":10,"relative":"left_top",
                                      "progressText":{"type":"TextLabel"},"progress":0.1}})");
        auto* bar = dynamic_cast<Editor::ProgressBar*>(parent.mChildren.at(0));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->mProgressText, nullptr);
        // Forms that have a bit of 0xE set use two decimals.
        EXPECT_EQ(bar->mProgressText->mSourceText, c.form & 0xE ? "10.00%" : "10.0%");
        bar->setProgress(c.progress);
        EXPECT_EQ(bar->mProgressText->mSourceText, c.text);
        EXPECT_FLOAT_EQ(bar->mFill.mRect.x1 - bar->mFill.mRect.x0, 200 * c.fillRight);
    }
    // A "progressText" that is not a text label is not used (and not kept).
    LayoutBase layout;
    UIBase parent(&mRoot);
    LM::createLayoutCanonical(layout, &parent,
                              R"({"ui000":{"type":"ProgressBar","progressText":{"type":"Button"}}})");
    // A wrong text type does not stop the bar itself from being built.
    auto* bar = dynamic_cast<Editor::ProgressBar*>(parent.mChildren.at(0));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->mProgressText, nullptr);
    EXPECT_EQ(bar->mChildren.size(), 1u);  // the frame layer only
}

}  // namespace
