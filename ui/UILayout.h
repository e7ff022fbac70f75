#pragma once
// The base of the row and column containers: a transparent colour label that fits its visible
// children, builds repeated children from a "temp" template and "item" entries of its layout
// node, and arranges its children again whenever one of them is shown or hidden. UI thread only.
#include <cstdint>
#include <vector>

#include "ui/ColorLabel.h"

namespace Editor {

class UILayout : public ColorLabel {
public:
    UILayout();
    ~UILayout() override;

    // Re-lays out when the set of visible children changed since the last frame, then draws the
    // background in the current colour (nothing when transparent).
    void drawSelf(UIPrograme& ctx) override;
    // Base keys, "space", and the "item" entries merged over "temp" (only when "temp" exists).
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    // ON_WINDOW_RESIZED arranges the children again.
    void onSDLMessage(const SDL_Event& e) override;

    uint64_t mVisibleMask = 0;  // bit i: child i has its own mVisible set (first 64 children)
    float mSpace = 0;           // points between the neighbours of a row

private:
    // Children past the 64th take part in the change detection through this list.
    std::vector<bool> mVisibleRest;
};

// Builds every object member of `node` whose key is longer than three bytes and contains "item",
// in key order, merged over a copy of `node["temp"]`, as a child of `parent`; each built widget
// goes to the binder (or to `sink` when given). Nothing without "temp".
void buildTemplateItems(UIBase* parent, LayoutBase& binder, nlohmann::json& node,
                        const std::function<void(UIBase*)>& sink = {});

}  // namespace Editor
