#pragma once
// The modal layer under dialogs: on its first draw it captures the whole window behind it (the
// widget tree drawn once more with the layer hidden), blurs the capture once and from then on
// shows that frozen, blurred picture over the whole window while consuming pointer input. A new
// capture happens only when the window's pixel size changes or an owner sets mNeedsRefresh.
//
// Threads: UI thread with the GL context current; the constructor makes GL objects.
#include "gl/FboBuffer.h"
#include "ui/UIBase.h"

namespace Editor {

class BlurLabelBlockEvent : public UIBase {
public:
    explicit BlurLabelBlockEvent(UIBase* parent);
    ~BlurLabelBlockEvent() override;

    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;
    bool onScale(float scale, float rotation) override;
    bool onGestureEnd() override;
    bool onCancel() override;
    bool onWheel(float delta) override;
    bool onHover(float x, float y) override;
    bool onRightClick(float x, float y) override;
    bool onKeyDown(SDL_Scancode key) override;

    FboBuffer mCaptureBuffer{GL_RGB};  // the window as drawn behind the layer
    FboBuffer mBlurBuffer{GL_RGB};     // the blurred capture, drawn every frame
    bool mNeedsRefresh = false;        // set by owners: capture again at the next draw
};

}  // namespace Editor
