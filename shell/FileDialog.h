#pragma once
// The desktop's open and save dialogs for one file, shown by a dialog program of the desktop: zenity, or
// kdialog when zenity is not installed. The program is started from an argument vector found on
// PATH, never through a shell, so no title or pattern is ever read as a command.
//
// Threads: blocks the calling thread until the dialog closes (the UI thread: nothing is drawn
// meanwhile, as with any native modal dialog).
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Asks for one file: the dialog's title and its name patterns ("*.mp4"). The chosen path
// (UTF-8), or nothing when the user cancelled. Tests hand the main window one of their own.
using FileChooser = std::function<std::optional<std::string>(const std::string& title,
                                                             const std::vector<std::string>& patterns)>;

// The desktop's dialog: zenity, else kdialog. Neither installed, a dialog that could not start or
// one that exits with a status other than 0 counts as cancelled (one log line). When neither
// program can be started at all, the notice below tells the user as well.
std::optional<std::string> chooseFileWithDesktopDialog(const std::string& title,
                                                       const std::vector<std::string>& patterns);

// What runs (on the dialog's thread) when no dialog program could be started: the main window
// shows a toast. Empty: only the log line.
void setNoDialogProgramNotice(std::function<void()> notice);

// Asks where to save: the dialog's title, the proposed path (folder and name) and the name
// patterns. The chosen path, or nothing when cancelled; as chooseFileWithDesktopDialog otherwise.
std::optional<std::string> saveFileWithDesktopDialog(const std::string& title, const std::string& proposal,
                                                     const std::vector<std::string>& patterns);
