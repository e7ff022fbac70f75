/*
 * Keeps the one installed host and answers from it whether a newer version is known.
 */
#include "panels/PanelHost.h"

namespace Editor {

namespace {
PanelHost& installedHost() {
    static PanelHost host;
    return host;
}
}  // namespace

void setPanelHost(PanelHost host) {
    installedHost() = std::move(host);
}

const PanelHost& panelHost() {
    return installedHost();
}

// No updateInfo entry, no finished record and an empty version all give null, so callers need a
// single test.
std::shared_ptr<const UpdateInfo> knownNewerVersion() {
    const PanelHost& host = panelHost();
    std::shared_ptr<const UpdateInfo> info = host.updateInfo ? host.updateInfo() : nullptr;
    if (!info || info->version.empty()) return nullptr;
    return info;
}

}  // namespace Editor
