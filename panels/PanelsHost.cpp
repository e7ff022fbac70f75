/*
 * Holds the single host, made empty on first use.
 */
#include "panels/PanelsHost.h"

namespace Editor {

PanelsHost& panelsHost() {
    static PanelsHost host;
    return host;
}

}  // namespace Editor
