#pragma once
// What the camera pages ask of the program around them: the main window's toast, message
// dialog, open request and gallery, the gallery's camera list, and the phone forms' bottom bar.
// The shell fills it at start (installCameraPanelHost); an empty entry does nothing. UI thread,
// except openFile, which any thread may call.
#include <functional>
#include <memory>
#include <string>

namespace Editor {

class UIBase;

struct CameraPanelHost {
    // The toast with a localisation tag (MainWindow::showToast).
    std::function<void(const char* textTag, bool showIcon)> showToast;
    // The message dialog (MainWindow::showMessageDialog); null texts are absent.
    std::function<void(const char* title, const char* text, std::function<void(bool)> result,
                       const char* confirm, const char* cancel, const char* optionKey)>
        showMessageDialog;
    // An open request of the command-line form (MainWindow::openFile).
    std::function<void(const std::string& request)> openFile;
    // The gallery with its list: 0 downloaded media, 1 the camera's media.
    std::function<void(int list)> showGalleryPanel;
    // The gallery forgets the camera's file list (a new empty camera list in its place, on
    // screen when the old one was). Nothing while there is no gallery.
    std::function<void()> resetGalleryCameraList;
    // The phone forms' bottom bar with the camera entry current, made under `parent`.
    std::function<std::unique_ptr<UIBase>(UIBase* parent)> makeBottomMenu;
};

void setCameraPanelHost(CameraPanelHost host);
const CameraPanelHost& cameraPanelHost();

}  // namespace Editor
