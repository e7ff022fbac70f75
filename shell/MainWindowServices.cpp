#include "shell/MainWindowServices.h"

namespace Editor {

MainWindowServices programServices() {
    // Every entry is empty: the audio playback object, the favourites, the list-thumbnail worker
    // and the screens are not built yet. The main window then runs without sound, reads no
    // favourites, starts no thumbnail worker and opens no screen (it logs each screen it would
    // have opened). Each entry is filled here when its part lands.
    return MainWindowServices();
}

}  // namespace Editor
