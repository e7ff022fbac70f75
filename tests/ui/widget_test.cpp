// The widget base: tree operations, the task queue, broadcasts, click consumption, class names
// and program events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/DeviceInfo.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

using Editor::UIBase;

namespace {

// drawSelf of these widgets never touches the render context, so any storage stands in for it.
Editor::UIPrograme& noContext() {
    // Only the address is used: the cast forms a reference and nothing is constructed here. A
    // widget whose drawSelf reads the context would need a real one, since these 16 bytes hold no
    // such object.
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::UIPrograme*>(storage);
}

// Records every broadcast and key it is offered, by name, into a shared log.
class Probe : public UIBase {
public:
    // The log is borrowed, not owned, so it must outlive the probe; the tests declare it before
    // their widgets.
    Probe(UIBase* parent, std::string name, std::vector<std::string>* log, bool consumeKeys = false)
        : UIBase(parent), mName(std::move(name)), mLog(log), mConsumeKeys(consumeKeys) {}
    // The type is written in decimal, so an event of type 0x8043 sent to "a" is logged as
    // "a:32835".
    void onSDLMessage(const SDL_Event& e) override { mLog->push_back(mName + ":" + std::to_string(e.type)); }
    // The entry is written before the answer is given, so a probe that refuses the key still shows
    // up in the log.
    bool onKeyDown(SDL_Scancode) override {
        mLog->push_back(mName + ":key");
        return mConsumeKeys;
    }
    // Counts the call, then forwards to the base so that the normal layout still happens.
    void updateLayout() override {
        ++mLayouts;
        UIBase::updateLayout();
    }
    std::string mName;
    std::vector<std::string>* mLog;
    bool mConsumeKeys;
    int mLayouts = 0;
};

// Adds no behaviour; it exists to have a dynamic type of its own that still converts to UIBase.
class Derived : public UIBase {
public:
    using UIBase::UIBase;
};

}  // namespace

namespace Editor {
class ExplorerPanel {
public:
    class FileItem : public UIBase {
    public:
        using UIBase::UIBase;
    };
};
}  // namespace Editor

// Declared outside any namespace, so its class name has no prefix to drop and must come back
// whole.
class GlobalWidget : public UIBase {
public:
    using UIBase::UIBase;
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override { UI_SCALE = 1.0f; }
};

TEST_F(WidgetTest, ClassNameDropsTheFirstNamespaceOnly) {
    UIBase root;
    // Locals are destroyed in reverse order, so the children go before the root they are attached
    // to.
    Editor::ExplorerPanel::FileItem item(&root);
    GlobalWidget global(&root);
    struct Case {
        UIBase* widget;
        const char* expected;
    } cases[] = {{&root, "UIBase"}, {&item, "ExplorerPanel::FileItem"}, {&global, "GlobalWidget"}};
    for (const Case& c : cases) EXPECT_EQ(c.widget->className(), c.expected);
}

TEST_F(WidgetTest, TreeOrderAndOwnership) {
    std::vector<std::string> log;
    UIBase root;
    auto* a = new Probe(&root, "a", &log);
    auto* b = new Probe(&root, "b", &log);
    auto* c = new Probe(&root, "c", &log);
    ASSERT_EQ(root.mChildren.size(), 3u);

    // The end of mChildren is the front: from a, b, c, bringToFront must leave a last and
    // sendToBack must leave it first again.
    a->bringToFront();
    EXPECT_EQ(root.mChildren.back(), a);
    a->sendToBack();
    EXPECT_EQ(root.mChildren.front(), a);

    // The same parent again does not lay the widget out; null detaches it and lays it out.
    const int before = b->mLayouts;
    b->setParent(&root);
    EXPECT_EQ(b->mLayouts, before);
    // A detached widget no longer belongs to root's list, but it stays alive and this test must
    // delete it itself.
    b->setParent(nullptr);
    EXPECT_EQ(b->mLayouts, before + 1);
    EXPECT_EQ(root.mChildren.size(), 2u);
    EXPECT_EQ(b->mParent, nullptr);

    // Deleting a parent leaves its children alive and detached.
    auto* grandchild = new Probe(c, "g", &log);
    delete c;
    EXPECT_EQ(grandchild->mParent, nullptr);
    // Of the three children b was detached and c deleted, and c took itself out of root's list,
    // which leaves a alone.
    EXPECT_EQ(root.mChildren.size(), 1u);
    delete grandchild;
    delete b;
    delete a;
    EXPECT_TRUE(root.mChildren.empty());
}

TEST_F(WidgetTest, FindChildMatchesTheExactType) {
    UIBase root;
    UIBase plain(&root);
    Derived derived(&root);
    EXPECT_EQ(root.findChild<Derived>(), &derived);
    EXPECT_EQ(root.findChild<UIBase>(), &plain);
    // The lookup above would also succeed if subclasses matched, because plain comes first. A
    // parent whose only child is a Derived tells the two rules apart.
    UIBase onlyDerived;
    Derived d2(&onlyDerived);
    EXPECT_EQ(onlyDerived.findChild<UIBase>(), nullptr);
}

namespace {
class FancyLabel : public Editor::TextLabel {
public:
    using TextLabel::TextLabel;
};
}  // namespace

TEST_F(WidgetTest, FindChildTextLabelSkipsSubclassesAndGrandchildren) {
    UIBase root;
    UIBase box(&root);
    Editor::TextLabel nested(&box);  // not a direct child of root
    FancyLabel fancy(&root);         // derives from TextLabel: no match
    EXPECT_EQ(root.findChildTextLabel(), nullptr);
    // The matching labels are added after the null check, so that check sees only the box and the
    // subclass.
    Editor::TextLabel label(&root);
    Editor::TextLabel second(&root);
    EXPECT_EQ(root.findChildTextLabel(), &label);  // the first, front to back
    EXPECT_EQ(box.findChildTextLabel(), &nested);
}

TEST_F(WidgetTest, StateInTree) {
    UIBase root;
    UIBase child(&root);
    UIBase leaf(&child);
    struct Case {
        // Pointers to members let one loop cover all four flags: each row pairs a flag with the
        // query that walks the tree for it.
        bool UIBase::*flag;
        bool (UIBase::*query)() const;
        bool visibleDefault;
    } cases[] = {{&UIBase::mVisible, &UIBase::isVisibleInTree, true},
                 {&UIBase::mChecked, &UIBase::isCheckedInTree, false},
                 {&UIBase::mDisable, &UIBase::isDisabledInTree, false},
                 {&UIBase::mHovered, &UIBase::isHoveredInTree, false}};
    for (const Case& c : cases) {
        EXPECT_EQ((leaf.*c.query)(), c.visibleDefault);
        child.*c.flag = !c.visibleDefault;  // a flag on an ancestor decides for the leaf
        EXPECT_EQ((leaf.*c.query)(), !c.visibleDefault);
        // The flag acts downwards only. With child.mVisible false, leaf reports hidden while root
        // still reports visible.
        EXPECT_EQ((root.*c.query)(), c.visibleDefault);
        // Puts the flag back so that the next row starts from a tree in its default state.
        child.*c.flag = c.visibleDefault;
    }
}

TEST_F(WidgetTest, ClickConsumption) {
    struct Case {
        const char* name;
        bool onClick;
        bool callback;
        bool consumed;
        int callbackRuns;
    } cases[] = {{"neither", false, false, false, 0},
                 {"onClick only", true, false, true, 0},
                 {"callback only", false, true, true, 1},
                 {"both: onClick wins", true, true, true, 0}};
    for (const Case& c : cases) {
        UIBase w;
        int runs = 0;
        UIBase* seen = nullptr;
        // The handler takes nothing and returns nothing, so its mere presence has to make onClick
        // report the click as consumed.
        if (c.onClick) w.mOnClick = [] {};
        if (c.callback)
            w.setClickCallback([&](UIBase* self) {
                ++runs;
                seen = self;
            });
        EXPECT_EQ(w.onClick(2), c.consumed) << c.name;
        EXPECT_EQ(runs, c.callbackRuns) << c.name;
        // The callback must receive the clicked widget itself; when it did not run, seen is still
        // null and there is nothing to compare.
        if (c.callbackRuns) {
            EXPECT_EQ(seen, &w) << c.name;
        }
        EXPECT_FALSE(w.onFling(1, 1));
        // The same widget refuses the press until mOnDown is set, whichever click handlers this
        // row installed.
        EXPECT_EQ(w.onDown(0, 0), false);
        w.mOnDown = [] {};
        EXPECT_TRUE(w.onDown(0, 0));
    }
}

TEST_F(WidgetTest, TaskQueueRunsOnVisibleDrawInOrder) {
    UIBase root;
    UIBase child(&root);
    std::vector<int> ran;
    child.postTask([&] { ran.push_back(1); });
    child.postTask([&] {
        ran.push_back(2);
        // A task may post to its own widget; it runs in the same drain.
        child.postTask([&] { ran.push_back(3); });
    });
    // Queued, it would sit between tasks 2 and 3, because 3 is posted only once 2 runs.
    child.postTask({});  // an empty callable is no task

    struct Step {
        bool rootVisible;
        bool childVisible;
        std::vector<int> expected;
    } steps[] = {
        {false, true, {}},        // a hidden ancestor holds the tasks back
        {true, false, {}},        // so does the widget's own hidden flag
        {true, true, {1, 2, 3}},  // visible again: all of them, in posting order, in one frame
        {true, true, {1, 2, 3}},  // nothing runs twice
    };
    for (const Step& s : steps) {
        root.mVisible = s.rootVisible;
        child.mVisible = s.childVisible;
        // Drawing starts at the root, so the child's tasks run only if the draw gets down to it.
        root.draw(noContext());
        // The list is not cleared between steps, so each expectation is the running total; the
        // last step repeats {1, 2, 3} to show that nothing was added.
        EXPECT_EQ(ran, s.expected);
    }
}

TEST_F(WidgetTest, TaskRunsWithoutTheLockHeld) {
    UIBase w;
    std::atomic<bool> lockFree{false};
    w.postTask([&] {
        // Another thread must be able to take the queue's lock while the task runs.
        std::thread other([&] {
            // A second thread makes the attempt because a thread that already holds a std::mutex
            // may not call try_lock on it. A blocking lock would hang if the drain held the mutex,
            // since the task waits for this thread.
            if (w.mTaskMutex.try_lock()) {
                lockFree = true;
                w.mTaskMutex.unlock();
            }
        });
        other.join();
    });
    w.draw(noContext());
    EXPECT_TRUE(lockFree);
}

TEST_F(WidgetTest, TasksPostedFromWorkersAllRun) {
    UIBase w;
    std::atomic<int> count{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 250; ++i) w.postTask([&] { ++count; });
        });
    }
    // Joining first means that all 4 x 250 posts are queued before the draw, so a single frame
    // must run 1000 tasks.
    for (auto& t : workers) t.join();
    w.draw(noContext());
    EXPECT_EQ(count, 1000);
}

TEST_F(WidgetTest, WorkersPostWhileTheUiThreadDraws) {
    UIBase w;
    int count = 0;  // touched only by tasks, that is on this thread
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) w.postTask([&] { ++count; });
        });
    }
    // The frame limit keeps a lost task from turning into an endless loop: count would then never
    // reach 2 x 500 = 1000.
    for (int frame = 0; frame < 100000 && count < 1000; ++frame) w.draw(noContext());
    for (auto& t : workers) t.join();
    // The loop can reach its limit while workers are still posting. Once they are joined, this
    // draw collects whatever was queued late.
    w.draw(noContext());
    EXPECT_EQ(count, 1000);
}

TEST_F(WidgetTest, DeletedWidgetDropsItsTasks) {
    // The counter outlives the widget, so a destructor that ran the queue instead of dropping it
    // would show up as 1.
    int ran = 0;
    auto* w = new UIBase();
    w->postTask([&] { ++ran; });
    delete w;
    EXPECT_EQ(ran, 0);
}

TEST_F(WidgetTest, BroadcastsReachHiddenWidgetsParentFirst) {
    std::vector<std::string> log;
    Probe root(nullptr, "root", &log);
    Probe a(&root, "a", &log);
    Probe a1(&a, "a1", &log);
    Probe b(&root, "b", &log);
    a.mVisible = false;
    SDL_Event e;
    // Clears the whole event union, so that the type set next is its only nonzero content.
    SDL_zero(e);
    e.type = 0x8043;
    root.dispatchSDLMessage(e);
    // The order is depth first: a1 comes before its uncle b, although its parent a is hidden.
    const std::vector<std::string> expected = {"root:32835", "a:32835", "a1:32835", "b:32835"};
    EXPECT_EQ(log, expected);
}

TEST_F(WidgetTest, KeysGoLastChildFirstToVisibleWidgets) {
    struct Case {
        const char* name;
        bool hideB;
        bool bConsumes;
        std::vector<std::string> expected;
        bool consumed;
    } cases[] = {
        {"nobody consumes", false, false, {"b:key", "a:key", "root:key"}, false},
        {"last child consumes", false, true, {"b:key"}, true},
        {"hidden child is skipped", true, true, {"a:key", "root:key"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Probe root(nullptr, "root", &log);
        Probe a(&root, "a", &log);
        Probe b(&root, "b", &log, c.bConsumes);
        // In the hidden case b would consume the key if it were asked, so the false result also
        // proves that it was passed over.
        b.mVisible = !c.hideB;
        // The parent is asked after its children, and the first consumer ends the walk: when b
        // takes the key, neither a nor root logs one.
        EXPECT_EQ(root.dispatchKeyDown(SDL_SCANCODE_A), c.consumed) << c.name;
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST_F(WidgetTest, PushUserEventCarriesCodeAndData) {
    // The event subsystem must be up before the worker pushes; without it the rest of the test has
    // no queue to read.
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    int payload = 7;
    std::thread worker([&] { UIBase::pushUserEvent(0x8024, 5, &payload); });
    // The join guarantees that the push is finished before polling starts, so an empty queue means
    // the event was lost and not merely late.
    worker.join();
    SDL_Event e;
    bool found = false;
    while (SDL_PollEvent(&e)) {
        // SDL may queue events of its own, so other types are skipped rather than treated as
        // failures.
        if (e.type != 0x8024) continue;
        found = true;
        EXPECT_EQ(e.user.code, 5);
        // The event carries the pointer itself, so the payload has to stay alive until the event
        // has been handled.
        EXPECT_EQ(e.user.data1, &payload);
        EXPECT_EQ(e.user.data2, nullptr);
        EXPECT_EQ(e.user.windowID, 0u);
    }
    // Without this check a queue that never held the event would pass, as the comparisons in the
    // loop would not run.
    EXPECT_TRUE(found);
    SDL_Quit();
}
