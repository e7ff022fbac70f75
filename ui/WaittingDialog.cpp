/*
 * Rounds the corners of the box, the track and the fill, and shows progress by moving the fill's
 * right edge.
 */
#include "ui/WaittingDialog.h"

namespace Editor {

WaittingDialog::WaittingDialog(UIBase* parent) : UIBase(parent) {
    mBox.setRadius(6);
    mTrack.setRadius(3);
    mFill.setRadius(3);
}

WaittingDialog::~WaittingDialog() = default;

void WaittingDialog::setProgress(float p) {
    postTask([this, p] { mFill.setRect(UIRect(0, p, 0, 1), mFill.mAbsoluteRect); });
}

}  // namespace Editor
