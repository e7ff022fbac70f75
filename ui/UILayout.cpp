/*
 * Builds a container's children from its layout node, then keeps their arrangement current.
 * initLayout reads the spacing and expands the template; each draw compares the children's
 * visibility with the stored record and calls updateLayout on a difference, before the background
 * is drawn. A window resize goes straight to layoutChildren.
 */
#include "ui/UILayout.h"

#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "ui/LayoutBase.h"
#include "ui/LayoutManager.h"

namespace Editor {

UILayout::UILayout() {
    color = {0, 0, 0, 0};
    mFitContent = true;
}

UILayout::~UILayout() = default;

void buildTemplateItems(UIBase* parent, LayoutBase& binder, nlohmann::json& node,
                        const std::function<void(UIBase*)>& sink) {
    auto temp = node.find("temp");
    if (temp == node.end()) return;
    for (auto& [key, value] : node.items()) {
        if (key.size() <= 3 || key.find("item") == std::string::npos || !value.is_object()) continue;
        // A fresh copy for each entry keeps the template untouched; the recursive update lets an
        // entry override one nested key and inherit its siblings.
        nlohmann::json merged = *temp;
        merged.update(value, true);
        UIBase* widget = LayoutManager::createWidget(parent, binder, merged);
        if (!widget) continue;
        if (sink) {
            sink(widget);
        } else {
            binder.mWidgets.push_back(widget);
        }
    }
}

void UILayout::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UIBase::initLayout(binder, node);
    mSpace = node.value("space", 0.0f);
    buildTemplateItems(this, binder, node);
}

void UILayout::drawSelf(UIPrograme& ctx) {
    uint64_t mask = 0;
    std::vector<bool> rest;
    for (size_t i = 0; i < mChildren.size(); ++i) {
        const bool visible = mChildren[i]->mVisible;
        if (i < 64) {
            if (visible) mask |= uint64_t(1) << i;
        } else {
            rest.push_back(visible);
        }
    }
    // With children 0 and 2 of three shown the mask is 5; hiding child 2 makes it 1 and triggers
    // the layout.
    if (mask != mVisibleMask || rest != mVisibleRest) {
        mVisibleMask = mask;
        mVisibleRest = std::move(rest);
        updateLayout();
    }
    const std::vector<float>& c = currentColor();
    if (c.size() < 4 || !(c[3] > 0.00001f)) return;
    drawColorShape(ctx, *this, c, outLine * UI_SCALE);
}

void UILayout::onSDLMessage(const SDL_Event& e) {
    if (e.type == ON_WINDOW_RESIZED) layoutChildren();
}

}  // namespace Editor
