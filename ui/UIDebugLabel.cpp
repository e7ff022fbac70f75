/*
 * Shows a layout for a limited time: setText formats the text into the embedded layout string and
 * has the layout built under this label, while drawSelf measures the age since construction and
 * hides it.
 */
#include "ui/UIDebugLabel.h"

#include <cstdio>

#include "base/FrameRequest.h"
#include "assets/EmbeddedLayouts.h"
#include "ui/LayoutManager.h"
#include "ui/UIRoot.h"

bool gDebugDrawAll = false;
const Editor::UIBase* gLastDebugWidget = nullptr;

namespace Editor {

UIDebugLabel::UIDebugLabel(UIBase* parent) : UIBase(parent), mShownAt(steadyNowNs()) {}

UIDebugLabel::~UIDebugLabel() = default;

void UIDebugLabel::drawSelf(UIPrograme&) {
    const int64_t elapsedMs = (steadyNowNs() - mShownAt) / 1000000;
    if (elapsedMs > mLifetimeMs) setVisible(false);
    requestRedraw();  // until the frame after it hid
}

void UIDebugLabel::setText(LayoutBase& layout, const char* text) {
    const char* format = embeddedLayoutDebugLabel();
    int n = std::snprintf(mBuffer.data(), mBuffer.size(), format, text ? text : "");
    if (n < 0) return;
    // snprintf returns the length without the terminator, so 1024 characters already do not fit
    // the 1024-byte buffer; it grows to 1025 and formats again.
    if (static_cast<size_t>(n) >= mBuffer.size()) {
        mBuffer.resize(static_cast<size_t>(n) + 1);
        std::snprintf(mBuffer.data(), mBuffer.size(), format, text ? text : "");
    }
    LayoutManager::createLayout(this, layout, mBuffer.data());
}

}  // namespace Editor
