#pragma once
// The base of every on-screen object: the retained widget tree, the geometry of a widget, its
// pointer and keyboard hooks and its task queue.
//
// Threads: everything runs on the UI thread, except `postTask` and `pushUserEvent`, which any
// thread may call. A widget keeps its children in draw order but never deletes them.
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <typeinfo>
#include <vector>

#include "render/Matrix4.h"
#include "ui/UIRect.h"

namespace Editor {

struct UIPrograme;
class LayoutBase;
class EditorStateBase;
class TextLabel;

class UIBase {
public:
    // A widget with a parent is appended on top of the parent's children and laid out at once
    // as the parent's whole inner area.
    explicit UIBase(UIBase* parent);
    UIBase();
    UIBase(const UIBase&) = delete;
    UIBase& operator=(const UIBase&) = delete;

    // The virtual interface, in this order; subclasses add theirs after it.
    virtual void drawSelf(UIPrograme& ctx);
    // Leaves the parent, detaches the remaining children (they stay alive) and drops the tasks
    // that never ran.
    virtual ~UIBase();
    // The dynamic class name without its first namespace: "Editor::Button" gives "Button".
    virtual std::string className();
    // Reads the layout keys every widget understands; absent keys reset to their defaults.
    virtual void initLayout(LayoutBase& binder, nlohmann::json& node);
    // Draws the widget, runs its queued tasks, then draws the children front to back.
    virtual void draw(UIPrograme& ctx);
    // Pointer hooks; true consumes the event. Values are those of the gesture layer.
    virtual bool onDown(float x, float y);
    virtual bool onUp();
    virtual bool onMove(float dx, float dy);
    virtual bool onFling(float vx, float vy);
    virtual bool onClick(float clickCount);
    virtual bool onScale(float scale, float rotation);
    virtual bool onGestureEnd();
    virtual bool onCancel();
    virtual bool onWheel(float delta);
    virtual bool onHover(float x, float y);
    virtual bool onRightClick(float x, float y);
    virtual bool onKeyDown(SDL_Scancode key);
    // Geometry. `absolute` is in pixels; `absolutePoints` is multiplied by UI_SCALE first.
    virtual void setRect(const UIRect& relative, const UIRect& absolute);
    virtual void setRectScaled(const UIRect& relative, const UIRect& absolutePoints);
    // Recomputes this widget's rectangle, then every child's.
    virtual void updateLayout();
    // Size in pixels used by anchored placement and by layouts.
    virtual int getWidth();
    virtual int getHeight();
    virtual void layoutChildren();
    // Corner radii in points, stored in pixels.
    virtual void setRadius(float r);
    virtual void setRadius(const std::vector<float>& radii);
    virtual void onEditorStateChanged(EditorStateBase* state);
    // Program events of types 0x8003..0x8FFF and window events, offered to the whole tree.
    virtual void onSDLMessage(const SDL_Event& e);
    virtual void setVisible(bool visible);
    virtual void setCheck(bool checked, bool notify);

    // Tree.
    void setParent(UIBase* parent);
    void sendToBack();
    void bringToFront();
    // The first direct child, front to back, whose dynamic type is exactly T (not a subclass).
    template <typename T>
    T* findChild() {
        for (UIBase* child : mChildren) {
            if (child && typeid(*child) == typeid(T)) return static_cast<T*>(child);
        }
        return nullptr;
    }
    // The first direct child whose dynamic type is exactly TextLabel (a subclass does not count).
    TextLabel* findChildTextLabel();
    bool isVisibleInTree() const;
    bool isCheckedInTree() const;
    bool isDisabledInTree() const;
    bool isHoveredInTree() const;
    void setClickCallback(std::function<void(UIBase*)> callback);

    // Any thread: queue a callable to run on the UI thread at this widget's next draw.
    void postTask(std::function<void()> task);

    // Tree walks on the UI thread. Editor-state changes and program events reach every widget,
    // visible or not, parent before children; keys go last child first, visible widgets only.
    void dispatchEditorStateChanged(EditorStateBase* state);
    void dispatchSDLMessage(const SDL_Event& e);
    bool dispatchKeyDown(SDL_Scancode key);

    // The debug overlay, right after drawSelf: tints the widget while the debug switch applies to
    // it and replaces the debug label when the pointer is over this widget (see the .cpp).
    void drawDebugOverlay(UIPrograme& ctx);
    // The tint drawDebugOverlay uses (empty: none), with the label side effect; no drawing.
    std::vector<float> debugOverlayColor();
    // className of the root, then of each widget down to this one, joined with "-".
    std::string classPath();

    // Any thread: push a program event (type 0x8001..0x8FFF or 0x9001) with a code and a data
    // pointer that stays owned by the poster.
    static void pushUserEvent(int type, int code, void* data);

    bool mVisible = true;
    bool mPressed = false;
    bool mHovered = false;
    bool mChecked = false;
    bool mDisable = false;
    int32_t mDrawDebug = 0;  // 1 always, -1 never, 0 while the global debug switch is on
    UIBase* mParent = nullptr;
    UIRect mRelativeRect{0, 1, 0, 1};                          // fractions of the parent's inner area
    UIRect mAbsoluteRect{0, 0, 0, 0};                          // pixels added to the relative position
    float mPad[4] = {0, 0, 0, 0};                              // points: left, right, bottom, top
    std::vector<float> mRadius = std::vector<float>(4, 0.0f);  // pixels, four corners
    int32_t mPosX = 0;                                         // anchor offsets, points
    int32_t mPosY = 0;
    int32_t mWidth = -1;  // points; negative = unset
    int32_t mHeight = -1;
    bool mKeepAspect = false;
    bool mFillWidth = false;
    bool mFillHeight = false;
    bool mFitContent = false;
    int32_t mLayoutIndex = 0;
    float mUserData = 0;
    UIRect mRect{0, 0, 0, 0};       // screen rectangle, drawable pixels
    Matrix4 mMvp;                   // unit square onto mRect snapped to whole pixels
    std::deque<UIBase*> mChildren;  // draw order; not owned
    std::function<void()> mOnDown;
    std::function<void()> mOnMove;
    std::function<void()> mOnClick;
    std::function<void(UIBase*)> mClickCallback;
    std::string mHelpTip;
    std::mutex mTaskMutex;  // guards mTasks only; never held while a task runs
    std::deque<std::function<void()>> mTasks;

protected:
    // Places the widget by its relative rectangle, absolute offsets and anchors inside the
    // parent's inner area and rebuilds its matrix. Only updateLayout calls it.
    void computeRect();

private:
    // On the desktop form, while the pointer rests on this widget and it has a help text: asks
    // the window's help tip (made on first use) to show it.
    void requestHelpTip();
};

}  // namespace Editor

// The modifier keys (SDL_Keymod bits) of the key event being dispatched to the tree.
extern Uint16 gKeyEventMod;
// The duration of the last drawn frame in microseconds; at least 6666 once the loop paced.
extern int64_t gFrameTimeUs;
// The interface's orthographic projection: 0..drawable width, 0..drawable height, -100..100.
extern Matrix4 gUIProjection;
