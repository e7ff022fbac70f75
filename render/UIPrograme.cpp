#include "render/UIPrograme.h"

#include "gl/GlCapabilities.h"

namespace Editor {

UIPrograme::UIPrograme() {
    // The formats every pass relies on are checked (and logged) once, with the context now known.
    gf::glCapabilities();
    checkGlError("UIPrograme");
}

}  // namespace Editor
