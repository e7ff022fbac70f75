#include "shell/MainWindowServices.h"

#include <EGL/egl.h>

#include "base/HostCode.h"
#include "camera/Favorites.h"
#include "camera/FileItemThumbMaker.h"
#include "shell/MainWindow.h"

namespace Editor {
namespace {

// The list-thumbnail worker as the main window holds it: stopped, then joined and freed, both
// before the UI context goes.
class ThumbnailWorker : public MainWindowWorker {
public:
    ~ThumbnailWorker() override { join(); }
    void stop() override {
        if (gFileItemThumbMaker) gFileItemThumbMaker->stop();
    }
    void join() override { FileItemThumbMaker::destroy(); }
};

}  // namespace

MainWindowServices programServices() {
    // The audio playback object and the screens are not built yet: the main window then runs
    // without sound and opens no screen (it logs each screen it would have opened). Each entry
    // is filled here when its part lands.
    MainWindowServices services;
    services.loadFavorites = [] {
        setFavoritesHooks(&MainWindow::showToast, &hostCallback);
        ::loadFavorites();
    };
    services.startThumbnailWorker = [](SDL_GLContext uiContext) -> std::unique_ptr<MainWindowWorker> {
        if (!FileItemThumbMaker::create(eglGetCurrentDisplay(), static_cast<EGLContext>(uiContext)))
            return nullptr;
        return std::make_unique<ThumbnailWorker>();
    };
    return services;
}

}  // namespace Editor
