#include "timeline/KeyFrame.h"

#include "ui/UIBase.h"

namespace Editor {

KeyFrame::~KeyFrame() {
    // The label is a widget of the timeline; its virtual destructor detaches it from its parent.
    delete label;
}

}  // namespace Editor
