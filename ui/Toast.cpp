#include "ui/Toast.h"

#include "base/FrameRequest.h"
#include "assets/EmbeddedLayouts.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

Toast::Toast(UIBase* parent, const char* textTag, bool showIcon) : UIBase(parent) {
    mLayout.bind({{"icon", boundMember(mLayout.icon)}, {"text", boundMember(mLayout.text)}});
    LayoutManager::createLayoutCanonical(mLayout, this, embeddedLayoutToast());
    if (mLayout.icon && !showIcon) mLayout.icon->setVisible(false);
    if (mLayout.text) mLayout.text->setText(textTag);
    updateLayout();
}

Toast::~Toast() = default;

void Toast::drawSelf(UIPrograme&) {
    mRemainingUs -= gFrameTimeUs;
    if (mRemainingUs < 0) setVisible(false);
    // Shown for its lifetime however idle the window is; the frame after it hid draws it no more.
    requestRedraw();
}

}  // namespace Editor
