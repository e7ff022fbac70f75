// Routing of gesture events into the widget tree: back-to-front hit testing, the operation each
// of the twelve event types reaches, and what hidden widgets and rectangle edges do.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/DeviceInfo.h"
#include "ui/InputBase.h"
#include "ui/InputDispatch.h"
#include "ui/UIBase.h"

using Editor::UIBase;
using Editor::UIRect;

namespace {

// Logs "<name>.<operation>(v1,v2)" for every operation offered; consumes when told to.
class Target : public UIBase {
public:
    // The log belongs to the test and is shared by its targets, so it must outlive them. Since
    // they append to one vector, the order of its entries is the order in which the widgets were
    // offered the event.
    Target(UIBase* parent, std::string name, std::vector<std::string>* log, bool consume)
        : UIBase(parent), mName(std::move(name)), mLog(log), mConsume(consume) {}
    // Logs before answering, so an operation the widget declines still leaves an entry. That is
    // how the tests see an event travel past a widget that returned false.
    bool note(const std::string& op) {
        mLog->push_back(mName + "." + op);
        return mConsume;
    }
    // The cast drops the fraction, which keeps the expected strings short; the tests pass whole
    // numbers such as 7 and 8, so nothing is lost.
    static std::string two(float a, float b) {
        return "(" + std::to_string(static_cast<int>(a)) + "," + std::to_string(static_cast<int>(b)) + ")";
    }
    bool onDown(float x, float y) override { return note("down" + two(x, y)); }
    bool onUp() override { return note("up"); }
    bool onMove(float dx, float dy) override { return note("move" + two(dx, dy)); }
    bool onCancel() override { return note("cancel"); }
    // Operations with a single argument print 0 in the second place, hence "click(7,0)" below.
    bool onClick(float n) override { return note("click" + two(n, 0)); }
    bool onFling(float vx, float vy) override { return note("fling" + two(vx, vy)); }
    bool onScale(float s, float r) override { return note("scale" + two(s, r)); }
    bool onGestureEnd() override { return note("end"); }
    bool onHover(float x, float y) override { return note("hover" + two(x, y)); }
    bool onWheel(float d) override { return note("wheel" + two(d, 0)); }
    bool onRightClick(float x, float y) override { return note("right" + two(x, y)); }
    std::string mName;
    std::vector<std::string>* mLog;
    bool mConsume;
};

void makeRoot(UIBase& root) {
    // The projection is a global shared with the other tests, so it is set again for each new
    // root. The root then gets 400 x 300 pixels purely from absolute offsets, as its relative part
    // is zero.
    gUIProjection.setOrtho(0, 400, 0, 300, -100, 100);
    root.setRect(UIRect(0, 0, 0, 0), UIRect(0, 400, 0, 300));
}

}  // namespace

// The payload values 7 and 8 differ so that the log shows which of them an operation receives:
// click takes the first, wheel the second, type 6 passes a scale of 7 with 0, and type 10 passes
// both.
TEST(Dispatch, EveryTypeReachesItsOperation) {
    UI_SCALE = 1.0f;
    struct Case {
        int type;
        std::string expected;  // empty: nothing is offered
        int pressed;           // mPressed afterwards: 1 set, 0 clear, -1 unchanged
    } cases[] = {
        {0, "w.down(7,8)", 1},
        {1, "w.up", 0},
        {2, "w.move(7,8)", 1},
        {3, "w.cancel", -1},
        {4, "w.click(7,0)", -1},
        {5, "w.fling(7,8)", -1},
        {6, "w.scale(7,0)", -1},
        {7, "w.end", -1},
        {8, "w.hover(7,8)", -1},
        {9, "w.wheel(8,0)", -1},
        {10, "w.scale(7,8)", -1},
        {11, "w.right(7,8)", -1},
        {12, "", -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        UIBase root;
        makeRoot(root);
        // Without a setRect call the widget fills its parent, so the point (50, 50) hits it. It
        // has to be created after makeRoot has sized the root.
        Target w(&root, "w", &log, true);
        w.mPressed = false;
        // The flag starts clear so that down and move can be seen to set it; for up it starts set,
        // or the clearing would go unnoticed.
        if (c.type == 1) w.mPressed = true;
        const bool consumed = dispatchInput(&root, c.type, 50, 50, 7, 8);
        // The target consumes whatever it is offered, so a false result can only mean that no
        // operation was called, as for type 12.
        EXPECT_EQ(consumed, !c.expected.empty()) << c.type;
        if (c.expected.empty()) {
            EXPECT_TRUE(log.empty()) << c.type;
        } else {
            // The assertion ends the test here when the log is empty, before log[0] would read
            // past its end.
            ASSERT_EQ(log.size(), 1u) << c.type;
            EXPECT_EQ(log[0], c.expected) << c.type;
        }
        if (c.pressed >= 0) {
            EXPECT_EQ(w.mPressed, c.pressed == 1) << c.type;
        }
    }
}

// The panel spans 0..300 by 0..200, back 0..200 on both axes and front 50..100 on both. Thus (60,
// 60) lies in all three, (150, 60) misses only front, and (399, 299) is inside the root but
// outside the panel.
TEST(Dispatch, HitTestingBackToFront) {
    UI_SCALE = 1.0f;
    struct Case {
        const char* name;
        float x, y;
        bool frontConsumes, backConsumes, parentConsumes;
        bool hideFront;
        std::vector<std::string> expected;
        bool consumed;
    } cases[] = {
        {"front child first", 60, 60, true, true, true, false, {"front.down(0,0)"}, true},
        {"declined goes to the one underneath",
         60,
         60,
         false,
         true,
         true,
         false,
         {"front.down(0,0)", "back.down(0,0)"},
         true},
        {"parent after all children",
         60,
         60,
         false,
         false,
         true,
         false,
         {"front.down(0,0)", "back.down(0,0)", "panel.down(0,0)"},
         true},
        {"outside the front child", 150, 60, true, true, true, false, {"back.down(0,0)"}, true},
        {"hidden child is skipped", 60, 60, true, true, true, true, {"back.down(0,0)"}, true},
        {"edges are inside", 100, 100, true, true, true, false, {"front.down(0,0)"}, true},
        {"outside every widget", 399, 299, true, true, true, false, {}, false},
        {"NaN misses", std::numeric_limits<float>::quiet_NaN(), 60, true, true, true, false, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        UIBase root;
        makeRoot(root);
        Target panel(&root, "panel", &log, c.parentConsumes);
        panel.setRect(UIRect(0, 0, 0, 0), UIRect(0, 300, 0, 200));
        Target back(&panel, "back", &log, c.backConsumes);
        back.setRect(UIRect(0, 0, 0, 0), UIRect(0, 200, 0, 200));
        // Front is created after back and so lies above it: the later sibling is asked first.
        Target front(&panel, "front", &log, c.frontConsumes);
        front.setRect(UIRect(0, 0, 0, 0), UIRect(50, 100, 50, 100));
        front.mVisible = !c.hideFront;
        // The logged numbers come from the last two arguments, not from the position, so each
        // entry reads "down(0,0)" wherever the point is.
        EXPECT_EQ(dispatchInput(&root, INPUT_DOWN, c.x, c.y, 0, 0), c.consumed) << c.name;
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST(Dispatch, HoverSkipsTheRectangleTestButNotHiddenWidgets) {
    UI_SCALE = 1.0f;
    std::vector<std::string> log;
    UIBase root;
    makeRoot(root);
    Target a(&root, "a", &log, false);
    a.setRect(UIRect(0, 0, 0, 0), UIRect(0, 10, 0, 10));
    Target b(&root, "b", &log, false);
    b.setRect(UIRect(0, 0, 0, 0), UIRect(0, 10, 0, 10));
    // This child would consume the hover if it were offered. Its own visible flag stays set, so
    // its absence from the log shows that hiding b cuts off the whole subtree.
    Target hidden(&b, "hidden", &log, true);
    b.mVisible = false;
    // x, y far away from both: hover is offered to every visible widget anyway.
    EXPECT_FALSE(dispatchInput(&root, INPUT_HOVER, 300, 250, 1, 2));
    const std::vector<std::string> expected = {"a.hover(1,2)"};
    EXPECT_EQ(log, expected);
    // The child fills b, so (5, 5) is inside it and it would consume the event; only the hidden
    // parent makes the result false. The log was compared before this call and is not read again.
    EXPECT_FALSE(dispatchInput(&hidden, INPUT_DOWN, 5, 5, 0, 0));  // an ancestor is hidden
    EXPECT_FALSE(dispatchInput(nullptr, INPUT_DOWN, 5, 5, 0, 0));
}
