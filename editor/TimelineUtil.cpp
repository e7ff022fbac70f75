/*
 * Looks up image ids with find, which adds no entry for an unknown name, and tests the device
 * form.
 */
#include "editor/TimelineUtil.h"

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"

namespace Editor {

unsigned timelineImage(const char* name) {
    auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : static_cast<unsigned>(it->second);
}

bool onCameraScreen() {
    return gDeviceInfo && gDeviceInfo->hasForm(FORM_CAMERA_SCREEN);
}

}  // namespace Editor
