#pragma once
// One embedded interface image in the widget rectangle: a second image while checked, tinted by
// the state colour, with rounded corners, as a nine-patch, or spinning at a constant speed. The
// texture records belong to the texture cache. UI thread only (GL context current).
#include <cstdint>

#include "render/Matrix4.h"
#include "ui/ColorBase.h"
#include "ui/ImageBase.h"
#include "ui/UIBase.h"
#include "ui/UIRoot.h"

namespace Editor {

class ImageLabel : public UIBase, public ImageBase, public ColorBase {
public:
    explicit ImageLabel(UIBase* parent);
    // Placed at `relative` with anchor offsets in points; textureId 0 shows nothing.
    ImageLabel(UIBase* parent, const UIRect& relative, int posX, int posY, unsigned textureId,
               int textureWidth);
    ~ImageLabel() override;

    void drawSelf(UIPrograme& ctx) override;
    // "ImageLabel[<textureId>]".
    std::string className() override;
    // Base keys, then "textureId", "textureWidth", "checkTextureId" and "rotateSpeed".
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    // A set size (points times UI_SCALE, no pads), else the image's display size, else 0.
    int getWidth() override;
    int getHeight() override;

    // The image drawn now and its tint: the check image in the normal colour while checked (not
    // when disabled), else the image in the state colour. Null when there is nothing to draw.
    TextureInfo* chooseImage(const std::vector<float>** tint);

    // Switches the image (0 keeps the current one) and fetches it again at textureWidth.
    void setTexture(unsigned id);
    void setCheckTexture(unsigned id);

    // A sprite sheet (a record with a frame size) shows one frame at a time, advanced by the
    // frame's duration: the texture matrix selects it.
    void showSpriteFrame(TextureInfo& sheet);

    Matrix4 mTextureMatrix;  // passed to every draw
    float rotateSpeed = 0;   // degrees per second; positive turns clockwise on screen
};

// Hides itself once `lifetime` milliseconds have passed since `shownAt` (checked while drawn).
class ImageLabelAutoHide : public ImageLabel {
public:
    using ImageLabel::ImageLabel;
    ~ImageLabelAutoHide() override;
    void drawSelf(UIPrograme& ctx) override;

    int64_t shownAt = systemNowTicks();  // system clock, 100-ns ticks; the construction time
    int64_t lifetime = 1000;             // milliseconds

protected:
    void markShown();
};

// The player's centred play/pause flash: on every play-state change it shows the matching icon
// for 400 ms (for good in the player mode). Without a player it shows "menu_play_button".
class ImageLabelPlayPause : public ImageLabelAutoHide {
public:
    explicit ImageLabelPlayPause(UIBase* parent);
    void drawSelf(UIPrograme& ctx) override;
    void onSDLMessage(const SDL_Event& e) override;

    // Set by the player panel while it exists: whether it is playing.
    static bool (*sPlayingQuery)();
};

}  // namespace Editor
