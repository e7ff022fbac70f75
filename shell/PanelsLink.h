#pragma once
// Fills the editor panels' host (panels/PanelsHost.h) with the program's own: the main window's
// toast, dialog, back request and update result, and the open player's export view. UI thread.
#include <functional>

namespace Editor {

class ExportView;
class PlayerPanel;

// The main window's entries (toast, message dialog, back, offered build).
void linkPanelsToMainWindow();
// The view entries over the export view `views` answers (null while there is none): the current
// window's camera and id, GPS, mirror, distortion correction, lens guards. `redecode` has the
// player draw the current frame again; `stateType` answers the current editor state's mode.
void linkPanelsToViews(std::function<ExportView*()> views, std::function<void()> redecode,
                       std::function<int()> stateType);
// The entries of the open player `panel`; null clears every view entry.
void linkPanelsToPlayer(PlayerPanel* panel);

}  // namespace Editor
