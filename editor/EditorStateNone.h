#pragma once
// The state of mode 0 and of every mode number that has no state: it shows nothing and takes no
// input. UI thread only.
#include "editor/EditorStateBase.h"

namespace Editor {

class EditorStateNone : public EditorStateBase {
public:
    explicit EditorStateNone(UIBase* parent);
};

}  // namespace Editor
