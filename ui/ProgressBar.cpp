/*
 * Shows a fraction as the width of a fill layer and, if the layout supplies a text label, as a
 * percentage.
 */
#include "ui/ProgressBar.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

ProgressBar::ProgressBar() = default;

ProgressBar::~ProgressBar() {
    delete mProgressText;
}

void ProgressBar::initLayout(LayoutBase& layout, nlohmann::json& node) {
    UIBase::initLayout(layout, node);
    for (auto& [key, value] : node.items()) {
        if (key.find("progressText") == std::string::npos || !value.is_object()) continue;
        UIBase* built = LayoutManager::createWidget(this, layout, value);
        if (!built) continue;
        if (auto* text = dynamic_cast<TextLabel*>(built)) {
            // With several matching members the last text label wins and the earlier one is freed.
            delete mProgressText;
            mProgressText = text;
        } else {
            delete built;
        }
    }
    // Runs after the loop so that a label built there receives the starting percentage.
    setProgress(node.value("progress", 0.0f));
}

void ProgressBar::setRadius(const std::vector<float>& radii) {
    mFrame.setRadius(radii);
    mTrack.setRadius(radii);
    mFill.setRadius(radii);
}

void ProgressBar::setProgress(float p) {
    // For p = 0.25 the fill spans x 0 to 0.25 and the text reads "25.0%", or "25.00%" on a phone.
    mFill.setRect(UIRect(0, p, 0, 1), mFill.mAbsoluteRect);
    if (!mProgressText) return;
    char text[64];
    const bool phone = gDeviceInfo && gDeviceInfo->hasForm(0xE);
    std::snprintf(text, sizeof text, phone ? "%.2f%%" : "%.1f%%", p * 100.0f);
    mProgressText->setText(text);
}

}  // namespace Editor
