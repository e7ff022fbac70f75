#pragma once
// The transient one-line notice at the top of the window: an optional icon and a text, shown for
// three seconds of drawn frames, then hidden (no fade). One at a time: the main window deletes
// the previous toast when it makes the next. UI thread only (GL context current).
#include <cstdint>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ImageLabel;
class TextLabel;

class Toast : public UIBase {
public:
    // Built under `parent` (the main window) with its layout; the icon is hidden unless showIcon.
    Toast(UIBase* parent, const char* textTag, bool showIcon);
    ~Toast() override;

    // Counts gFrameTimeUs down from the lifetime and hides the toast once it is below 0.
    void drawSelf(UIPrograme& ctx) override;

    struct ToastLayout : LayoutBase {
        ImageLabel* icon = nullptr;
        TextLabel* text = nullptr;
    } mLayout;
    int64_t mRemainingUs = 3000000;
};

}  // namespace Editor
