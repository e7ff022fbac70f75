#include "ui/UIBase.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "gl/ProgramBase.h"
#include "render/UIPrograme.h"
#include "base/FrameRequest.h"
#include "ui/HelpTip.h"
#include "ui/InputBase.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"
#include "ui/UIDebugLabel.h"
#include "ui/UIRoot.h"

int64_t gFrameTimeUs = 0;
Uint16 gKeyEventMod = 0;
Matrix4 gUIProjection;

namespace Editor {

namespace {

// Nearest integer, halves away from zero.
float roundAway(float v) {
    return std::round(v);
}

// "Four numbers": one JSON number for all four, or an array of exactly four numbers. Anything
// else leaves `out` as it is.
void readFour(const nlohmann::json& node, const char* key, float out[4]) {
    auto it = node.find(key);
    if (it == node.end()) return;
    if (it->is_number()) {
        const float v = it->get<float>();
        for (int i = 0; i < 4; ++i) out[i] = v;
        return;
    }
    if (!it->is_array() || it->size() != 4) return;
    for (const auto& e : *it) {
        if (!e.is_number()) return;
    }
    for (int i = 0; i < 4; ++i) out[i] = (*it)[i].get<float>();
}

}  // namespace

UIBase::UIBase(UIBase* parent) : mParent(parent) {
    if (parent) parent->mChildren.push_back(this);
    const UIRect absolute(mAbsoluteRect.x0 * UI_SCALE, mAbsoluteRect.x1 * UI_SCALE,
                          mAbsoluteRect.y0 * UI_SCALE, mAbsoluteRect.y1 * UI_SCALE);
    // Virtual calls from a constructor run this class's versions: the widget fills the parent.
    setRect(mRelativeRect, absolute);
}

UIBase::UIBase() = default;

UIBase::~UIBase() {
    setParent(nullptr);
    for (UIBase* child : mChildren) {
        if (child) child->mParent = nullptr;
    }
}

void UIBase::drawSelf(UIPrograme&) {}

std::string UIBase::className() {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    if (name.size() >= 2) {
        const size_t pos = name.find("::");
        if (pos != std::string::npos) name = name.substr(pos + 2);
    }
    return name;
}

void UIBase::initLayout(LayoutBase&, nlohmann::json& node) {
    const nlohmann::json& n = node;
    // Every read goes through value(), which raises the JSON library's type error 306 for a node
    // that is not an object; the layout loader reports it.
    if (!n.is_object()) (void)n.value("relative", 0);

    const std::vector<float> rel = LayoutManager::readRelative(n);
    mRelativeRect = UIRect(rel[0], rel[1], rel[2], rel[3]);

    float abs[4] = {0, 0, 0, 0};
    readFour(n, "absolute", abs);
    mAbsoluteRect = UIRect(abs[0] * UI_SCALE, abs[1] * UI_SCALE, abs[2] * UI_SCALE, abs[3] * UI_SCALE);

    mKeepAspect = n.value("keepAspect", false);

    // Sizes are numbers, "fill" or size expressions ("seek_bar_height+25"). "fill" (or -2) marks the widget
    // as taking the rest of a row or column and keeps the size it had; any other value, the default -1
    // included, is the size.
    const int width = LayoutManager::readSize(n, "width", -1);
    if (width == -2) {
        mFillWidth = true;
    } else {
        mWidth = width;
    }
    const int height = LayoutManager::readSize(n, "height", -1);
    if (height == -2) {
        mFillHeight = true;
    } else {
        mHeight = height;
    }

    mPosX = LayoutManager::readSize(n, "posX", 0);
    mPosY = LayoutManager::readSize(n, "posY", 0);
    mLayoutIndex = n.value("layoutIndex", 0);
    mDrawDebug = n.value("drawDebug", 0);
    mDisable = n.value("disable", false);
    setCheck(n.value("check", false), false);

    // Presence alone makes the widget consume that input.
    if (n.contains("onClick")) mOnClick = [] {};
    if (n.contains("onDown")) mOnDown = [] {};
    if (n.contains("onMove")) mOnMove = [] {};

    float pad[4] = {0, 0, 0, 0};
    readFour(n, "pad", pad);
    std::copy(pad, pad + 4, mPad);

    float radius[4] = {0, 0, 0, 0};
    readFour(n, "radiu", radius);
    setRadius(std::vector<float>(radius, radius + 4));

    mHelpTip = n.value("helpTip", std::string());
    mVisible = n.value("visable", true);
    mUserData = n.value("userData", 0.0f);
}

void UIBase::draw(UIPrograme& ctx) {
    if (!mVisible) return;  // the subtree is not drawn and its tasks wait
    drawSelf(ctx);
    drawDebugOverlay(ctx);
    requestHelpTip();
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(mTaskMutex);
            if (mTasks.empty()) break;
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        // Run outside the lock: the task may post further tasks, which run in this drain.
        task();
    }
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->draw(ctx);
}

bool UIBase::onDown(float, float) {
    if (!mOnDown) return false;
    mOnDown();
    return true;
}

bool UIBase::onUp() {
    return false;
}

bool UIBase::onMove(float, float) {
    if (!mOnMove) return false;
    mOnMove();
    return true;
}

bool UIBase::onFling(float, float) {
    return false;
}

bool UIBase::onClick(float) {
    if (mOnClick) {
        mOnClick();
        return true;
    }
    if (mClickCallback) {
        mClickCallback(this);
        return true;
    }
    return false;
}

bool UIBase::onScale(float, float) {
    return false;
}
bool UIBase::onGestureEnd() {
    return false;
}
bool UIBase::onCancel() {
    return false;
}
bool UIBase::onWheel(float) {
    return false;
}
bool UIBase::onHover(float, float) {
    return false;
}
bool UIBase::onRightClick(float, float) {
    return false;
}
bool UIBase::onKeyDown(SDL_Scancode) {
    return false;
}

void UIBase::setRect(const UIRect& relative, const UIRect& absolute) {
    mRelativeRect = relative;
    mAbsoluteRect = absolute;
    updateLayout();
}

void UIBase::setRectScaled(const UIRect& relative, const UIRect& absolutePoints) {
    setRect(relative, UIRect(absolutePoints.x0 * UI_SCALE, absolutePoints.x1 * UI_SCALE,
                             absolutePoints.y0 * UI_SCALE, absolutePoints.y1 * UI_SCALE));
}

void UIBase::updateLayout() {
    computeRect();
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->updateLayout();
}

namespace {

// The size of one axis in pixels: a set size (points) with the two pads, else, when the widget
// fits its content, the span of its visible children's rectangles plus the pads, else 0.
int axisSize(int32_t size, float padA, float padB, bool fitContent, const std::deque<UIBase*>& children,
             float UIRect::*low, float UIRect::*high) {
    if (size >= 0) return static_cast<int>(roundAway((size + padA + padB) * UI_SCALE));
    if (!fitContent) return 0;
    float lo = 10000000.0f, hi = -10000000.0f;
    bool any = false;
    for (const UIBase* child : children) {
        if (!child->mVisible) continue;
        lo = std::min(lo, child->mRect.*low);
        hi = std::max(hi, child->mRect.*high);
        any = true;
    }
    if (!any) return 0;
    return static_cast<int>((hi - lo) + (padA + padB) * UI_SCALE);
}

}  // namespace

int UIBase::getWidth() {
    return axisSize(mWidth, mPad[0], mPad[1], mFitContent, mChildren, &UIRect::x0, &UIRect::x1);
}

int UIBase::getHeight() {
    return axisSize(mHeight, mPad[2], mPad[3], mFitContent, mChildren, &UIRect::y0, &UIRect::y1);
}

void UIBase::layoutChildren() {}

void UIBase::setRadius(float r) {
    setRadius(std::vector<float>{r, r, r, r});
}

void UIBase::setRadius(const std::vector<float>& radii) {
    mRadius = radii;
    for (float& r : mRadius) r *= UI_SCALE;
}

void UIBase::onEditorStateChanged(EditorStateBase*) {}
void UIBase::onSDLMessage(const SDL_Event&) {}
void UIBase::setVisible(bool visible) {
    mVisible = visible;
}
void UIBase::setCheck(bool checked, bool) {
    mChecked = checked;
}

void UIBase::computeRect() {
    const float s = UI_SCALE;
    layoutChildren();  // a row or column arranges its children before its own size is measured
    const int w = getWidth();
    const int h = getHeight();

    UIRect a = mAbsoluteRect;
    const UIRect& rel = mRelativeRect;
    // A relative span that is (nearly) empty anchors the widget at that fraction of the parent:
    // the widget's own point at the same fraction lands there, shifted by mPosX / mPosY points.
    if ((w > 0 || mPosX != 0) && std::fabs(rel.x1 - rel.x0) < 0.0001f) {
        a.x0 = mPosX * s - w * rel.x0;
        a.x1 = a.x0 + w;
    }
    if ((h > 0 || mPosY != 0) && std::fabs(rel.y1 - rel.y0) < 0.0001f) {
        a.y0 = mPosY * s - h * rel.y0;
        a.y1 = a.y0 + h;
    }
    mAbsoluteRect = a;

    UIRect p;
    float pl = 0, pr = 0, pb = 0, pt = 0;
    if (mParent) {
        p = mParent->mRect;
        pl = mParent->mPad[0] * s;
        pr = mParent->mPad[1] * s;
        pb = mParent->mPad[2] * s;
        pt = mParent->mPad[3] * s;
    }
    const float innerW = (p.x1 - p.x0) - pl - pr;
    const float innerH = (p.y1 - p.y0) - pb - pt;
    mRect.x0 = innerW * rel.x0 + p.x0 + pl + a.x0;
    mRect.x1 = innerW * rel.x1 + p.x0 + pl + a.x1;
    mRect.y0 = innerH * rel.y0 + p.y0 + pb + a.y0;
    mRect.y1 = innerH * rel.y1 + p.y0 + pb + a.y1;

    // Unit square onto the rectangle snapped to whole pixels: projection x translate x scale.
    const float x0 = roundAway(mRect.x0);
    const float y0 = roundAway(mRect.y0);
    const float sx = roundAway(mRect.x1 - x0);
    const float sy = roundAway(mRect.y1 - y0);
    mMvp = gUIProjection;
    mMvp.translate(x0, y0, 0.0f);
    for (int i = 0; i < 4; ++i) {
        mMvp[i] *= sx;
        mMvp[4 + i] *= sy;
    }
}

void UIBase::setParent(UIBase* parent) {
    if (parent == mParent) return;
    if (mParent) {
        auto& siblings = mParent->mChildren;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end()) siblings.erase(it);
    }
    mParent = parent;
    if (parent) parent->mChildren.push_back(this);
    updateLayout();
}

void UIBase::sendToBack() {
    if (!mParent) return;
    auto& siblings = mParent->mChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end()) return;
    siblings.erase(it);
    siblings.push_front(this);
}

void UIBase::bringToFront() {
    if (!mParent) return;
    auto& siblings = mParent->mChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end()) return;
    siblings.erase(it);
    siblings.push_back(this);
}

TextLabel* UIBase::findChildTextLabel() {
    return findChild<TextLabel>();
}

bool UIBase::isVisibleInTree() const {
    for (const UIBase* w = this; w; w = w->mParent) {
        if (!w->mVisible) return false;
    }
    return true;
}

bool UIBase::isCheckedInTree() const {
    for (const UIBase* w = this; w; w = w->mParent) {
        if (w->mChecked) return true;
    }
    return false;
}

bool UIBase::isDisabledInTree() const {
    for (const UIBase* w = this; w; w = w->mParent) {
        if (w->mDisable) return true;
    }
    return false;
}

bool UIBase::isHoveredInTree() const {
    for (const UIBase* w = this; w; w = w->mParent) {
        if (w->mHovered) return true;
    }
    return false;
}

void UIBase::setClickCallback(std::function<void(UIBase*)> callback) {
    mClickCallback = std::move(callback);
}

void UIBase::postTask(std::function<void()> task) {
    // An empty callable is no task; dropping it keeps the drain from throwing on the UI thread.
    if (!task) return;
    {
        std::lock_guard<std::mutex> lock(mTaskMutex);
        mTasks.push_back(std::move(task));
    }
    // Tasks run in a draw, so a queued one asks for a frame.
    requestRedraw();
}

void UIBase::dispatchEditorStateChanged(EditorStateBase* state) {
    onEditorStateChanged(state);
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->dispatchEditorStateChanged(state);
}

void UIBase::dispatchSDLMessage(const SDL_Event& e) {
    onSDLMessage(e);
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->dispatchSDLMessage(e);
}

bool UIBase::dispatchKeyDown(SDL_Scancode key) {
    for (size_t i = mChildren.size(); i-- > 0;) {
        if (mChildren[i]->dispatchKeyDown(key)) return true;
    }
    if (isVisibleInTree()) return onKeyDown(key);
    return false;
}

void UIBase::pushUserEvent(int type, int code, void* data) {
    SDL_Event e;
    SDL_zero(e);
    e.type = static_cast<Uint32>(type);
    e.user.code = code;
    e.user.data1 = data;
    e.user.data2 = nullptr;
    SDL_PushEvent(&e);
}

namespace {

// The size of the current GL window's drawable; without a window (off-screen drawing), the
// root widget's size.
void drawableSize(UIBase* any, int* w, int* h) {
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
        SDL_GL_GetDrawableSize(window, w, h);
        if (*w > 0 && *h > 0) return;
    }
    UIBase* root = rootWidgetOf(any);
    *w = static_cast<int>(root->mRect.x1 - root->mRect.x0);
    *h = static_cast<int>(root->mRect.y1 - root->mRect.y0);
}

bool containsPoint(const UIRect& r, float x, float y) {
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

}  // namespace

void UIBase::requestHelpTip() {
    if (mHelpTip.empty() || !gDeviceInfo || !gDeviceInfo->hasForm(FORM_DESKTOP)) return;
    const int hx = static_cast<int>(gf::gInputBase.mHoverX);
    const int hy = static_cast<int>(gf::gInputBase.mHoverY);
    if (hx == 0 || !isVisibleInTree() || !containsPoint(mRect, hx, hy)) return;
    UIBase* root = rootWidgetOf(this);
    if (!gHelpTip) gHelpTip = new HelpTip(root);
    gHelpTip->bringToFront();
    gHelpTip->show(mHelpTip, hx, hy);
}

std::string UIBase::classPath() {
    std::string path = className();
    for (UIBase* w = mParent; w; w = w->mParent) path = w->className() + "-" + path;
    return path;
}

std::vector<float> UIBase::debugOverlayColor() {
    const bool applies = (gDebugDrawAll && mDrawDebug != -1) || (!gDebugDrawAll && mDrawDebug == 1);
    if (!applies) return {};
    const int hx = static_cast<int>(gf::gInputBase.mHoverX);
    const int hy = static_cast<int>(gf::gInputBase.mHoverY);
    bool hovered = hx != 0 && isVisibleInTree() && containsPoint(mRect, hx, hy);
    for (size_t i = 0; hovered && i < mChildren.size(); ++i) {
        const UIBase* child = mChildren[i];
        if (child->mVisible && child->isVisibleInTree() && containsPoint(child->mRect, hx, hy))
            hovered = false;
    }
    if (hovered) {
        if (this != gLastDebugWidget && typeid(*this) != typeid(UIBase)) {
            gLastDebugWidget = this;
            delete gDebugLabel;
            gDebugLabel = nullptr;
            auto* label = new UIDebugLabel(rootWidgetOf(this));
            label->mShownAt = steadyNowNs();
            label->mLifetimeMs = 3000;
            label->mDrawDebug = -1;
            label->setText(label->mLayout, classPath().c_str());
            gDebugLabel = label;
        }
        return {1, 1, 0, 0.2f};
    }
    if (mDrawDebug == 1) return {0, 1, 0, 0.2f};
    return {1, 0, 0, 0.1f};
}

void UIBase::drawDebugOverlay(UIPrograme& ctx) {
    const std::vector<float> tint = debugOverlayColor();
    if (tint.empty()) return;
    int w = 0, h = 0;
    drawableSize(this, &w, &h);
    // Widgets covering the whole drawable get no tint.
    if (!(w > mRect.x1 - mRect.x0 || h > mRect.y1 - mRect.y0)) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ctx.mShapeProgram.draw(mMvp.data(), tint, {mRect.x1 - mRect.x0, mRect.y1 - mRect.y0, 0, 0}, {0, 0, 0, 0},
                           ctx.mPlane);
}

}  // namespace Editor
