#pragma once
// The editor's layout class, passed to every editing state and kept per media in the preference
// "editor_mode".
#include <cstdint>

namespace Editor {

enum EditorMode : int32_t {
    EDITOR_MODE_NORMAL = 0,
    EDITOR_MODE_ONE_CUT = 1,
    EDITOR_MODE_2 = 2,  // no state uses it; a stored 2 only matters when an editing state is left
    EDITOR_MODE_PHOTO = 3,
};

}  // namespace Editor
