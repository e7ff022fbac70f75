#include "shell/MainWindowServices.h"

#include <EGL/egl.h>

#include "base/HostCode.h"
#include "camera/Favorites.h"
#include "camera/FileItemThumbMaker.h"
#include "media/AudioUtil.h"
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

// The program's sound: the playback thread behind the main window's audio interface.
class ProgramAudio : public MainWindowAudio {
public:
    void setPlaying(bool playing) override { mAudio.mPlaying = playing; }
    void setExporting(bool exporting) override { mAudio.mExporting = exporting; }
    void stop() override { mAudio.mRunning = false; }
    void join() override { mAudio.join(); }

private:
    AudioUtil mAudio;  // constructing it starts the thread "AudioUtil"
};

}  // namespace

MainWindowServices programServices() {
    // The screens are not built yet: the main window opens none (it logs each screen it would
    // have opened). Each entry is filled here when its part lands.
    MainWindowServices services;
    services.startAudio = [] { return std::make_unique<ProgramAudio>(); };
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
