#pragma once
// The debug overlay's label: a white box at the bottom left of the window showing the class path
// of the widget last hovered, built from its own layout text; it hides itself after three
// seconds and is replaced when another widget is hovered. UI thread only.
#include <cstdint>
#include <vector>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class UIDebugLabel : public UIBase {
public:
    explicit UIDebugLabel(UIBase* parent);
    ~UIDebugLabel() override;

    // Hides the label once more than mLifetimeMs whole milliseconds have passed since mShownAt.
    void drawSelf(UIPrograme& ctx) override;
    // Builds the label's content with `text` as its line into `layout`.
    void setText(LayoutBase& layout, const char* text);

    LayoutBase mLayout;
    int64_t mShownAt = 0;  // steady clock, ns
    int32_t mLifetimeMs = 3000;

private:
    std::vector<char> mBuffer = std::vector<char>(1024);
};

}  // namespace Editor

// The global debug switch (Alt+Shift+D): every widget not opted out with "drawDebug" -1 is tinted.
extern bool gDebugDrawAll;
// The widget whose class path was last put into a debug label; only compared.
extern const Editor::UIBase* gLastDebugWidget;
