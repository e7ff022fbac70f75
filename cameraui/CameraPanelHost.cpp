/*
 * Keeps one shared host record: setCameraPanelHost replaces it whole, and cameraPanelHost returns
 * a reference to that same record.
 */
#include "cameraui/CameraPanelHost.h"

namespace Editor {
namespace {
CameraPanelHost& hostRecord() {
    static CameraPanelHost host;
    return host;
}
}  // namespace

void setCameraPanelHost(CameraPanelHost host) {
    hostRecord() = std::move(host);
}

const CameraPanelHost& cameraPanelHost() {
    return hostRecord();
}

}  // namespace Editor
