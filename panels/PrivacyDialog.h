#pragma once
// The privacy-policy reader of the phone forms: a white full-screen page with a title bar and a
// scrolled column holding the policy's four parts in the interface language (Chinese or English,
// chosen when the dialog is built). The parts are plain text shown as written; one part is
// rendered per frame, so the long texts do not hold up a single frame. Its opener (the welcome
// page or the about dialog) owns it. UI thread only.
#include <SDL.h>

#include <array>
#include <memory>

#include "ui/UIBase.h"

namespace Editor {

class ColorLabel;
class ColorLabelBlockEvent;
class ImageLabel;
class ScrollBarVertical;
class TextLabel;

// The four parts of the policy: Chinese when `chinese`, else English. Embedded, UTF-8.
std::array<const char*, 4> privacyPolicyParts(bool chinese);

class PrivacyDialog : public UIBase {
public:
    explicit PrivacyDialog(UIBase* parent);
    ~PrivacyDialog() override;

    // Until the four parts exist: makes the first missing one and updates the scrolled extent.
    void drawSelf(UIPrograme& ctx) override;
    // The back key hides the dialog (taken); other keys are declined.
    bool onKeyDown(SDL_Scancode key) override;
    // The mouse's back button hides the dialog while it shows.
    void onSDLMessage(const SDL_Event& e) override;

    std::unique_ptr<ColorLabelBlockEvent> mBackground;
    std::unique_ptr<ScrollBarVertical> mScrollBar;
    std::unique_ptr<ColorLabel> mTopBar;
    std::unique_ptr<UIBase> mTitleArea;
    std::unique_ptr<TextLabel> mTitle;
    std::unique_ptr<ImageLabel> mBackImage;
    std::array<std::unique_ptr<TextLabel>, 4> mParts;
    std::array<const char*, 4> mTexts{};
    int mWrapWidth = 0;  // points

private:
    // The dialog's width in points less the two margins.
    int wrapWidth() const;
};

}  // namespace Editor
