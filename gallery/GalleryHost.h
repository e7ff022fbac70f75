#pragma once
// What the gallery asks of the program around it: the main window's open request, its waiting
// dialog, toasts and message dialog, and a queue that runs work on the UI thread whatever page is
// shown. The shell fills it with the main window's own; a test hands in its own. An empty entry
// does nothing.
//
// Threads: `postToMainWindow` may be called from any thread; every other entry is called on the
// UI thread only (the gallery's worker threads reach them through posted tasks).
#include <functional>
#include <memory>
#include <string>

namespace Editor {

class UIBase;

struct GalleryHost {
    // Hands an argument text of the command-line form to the main window, which opens it on its
    // next loop turn (it drops a text equal to the media open now).
    std::function<void(const std::string& args)> openFile;
    // Any thread: runs the task on the UI thread on a later turn of the main loop.
    std::function<void(std::function<void()> task)> postToMainWindow;
    // Shows a new waiting dialog (true) or removes it (false).
    std::function<void(bool show)> showWaittingDialog;
    // The current waiting dialog's progress, 0 to 1; nothing without a dialog.
    std::function<void(float progress)> setWaittingProgress;
    // A toast: a localisation tag, with or without the success icon.
    std::function<void(const char* textTag, bool showIcon)> showToast;
    // The message dialog (localisation tags or literal text; confirm true, cancel false).
    std::function<void(const char* title, const char* text, const char* confirm, const char* cancel,
                       std::function<void(bool confirmed)> result)>
        showMessageDialog;
    // The phone home menu along the bottom of a source's tabs, with the album entry current.
    std::function<std::unique_ptr<UIBase>(UIBase* parent)> makeHomeMenu;
};

}  // namespace Editor
