/*
 * Looks an image id up by name without adding unknown names to the table.
 */
#include "editor/TimelineImages.h"

#include "assets/ResourceRegistry.h"

namespace Editor {

unsigned timelineImage(const char* name) {
    auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : static_cast<unsigned>(it->second);
}

}  // namespace Editor
