/*
 * Deletes a key frame's label with it, provided a deleter is set.
 */
#include "timeline/KeyFrame.h"

namespace Editor {

void (*gKeyFrameLabelDeleter)(UIBase* label) = nullptr;

KeyFrame::~KeyFrame() {
    if (label && gKeyFrameLabelDeleter) gKeyFrameLabelDeleter(label);
}

}  // namespace Editor
