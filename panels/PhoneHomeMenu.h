#pragma once
// The phone forms' bottom bar of three entries (album, camera, me), with the mark of a newer
// version on the "me" entry. The screen that shows it owns it. UI thread only.
#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ImageLabel;

class PhoneHomeMenu : public UIBase {
public:
    // `current`: 0 album, 1 camera, 2 me; any other value checks no entry.
    PhoneHomeMenu(UIBase* parent, int current);
    ~PhoneHomeMenu() override;

    // ON_UPDATE_CHECKED: the mark follows whether a newer version is known.
    void onSDLMessage(const SDL_Event& e) override;

    struct PhoneHomeMenuLayout : LayoutBase {
        explicit PhoneHomeMenuLayout(PhoneHomeMenu* menu);
        UIBase* cameraRoot = nullptr;
        UIBase* galleryRoot = nullptr;
        ImageLabel* meRedPoint = nullptr;
        UIBase* meRoot = nullptr;
    };
    PhoneHomeMenuLayout mLayout;
};

}  // namespace Editor
