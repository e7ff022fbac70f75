#pragma once
// What the player does between an export request and the exporting panel: it completes the
// export parameters (sound, codec option, the source's own settings), settles the output path
// and extension, on the desktop proposes a name and asks for the path in a save dialog (a camera
// card's folder replaced by the user's Desktop), and refuses an export the disk cannot hold. The
// dialog, the free-space query and the player's state come in through ExportStartContext, so the
// rules run without a window.
//
// Threads: UI thread (the save dialog blocks it while open).
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "base/CommandLine.h"
#include "media/ExportInfo.h"
#include "media/StitchInfo.h"

namespace Editor {

// A save dialog: its title, the proposed path and one name pattern ("*.mp4"); the chosen path,
// or nothing when cancelled.
using ExportSaveDialog = std::function<std::optional<std::string>(
    const std::string& title, const std::string& proposal, const std::string& pattern)>;

struct ExportStartContext {
    const StitchVideo::StitchInfo* media = nullptr;
    const CommandLine* options = nullptr;
    int form = 0;                  // the device's form bits
    bool templateSound = false;    // a one-cut template supplies the sound track
    int exportCountPano = 0;       // the media's "Export_count_s"
    int exportCountFlat = 0;       // the media's "Export_count"
    int64_t outputDurationUs = 0;  // the kept ranges' output duration after speed changes
    bool gpuEncode = true;         // the application's "gpu_encode"
    std::string desktop;           // the user's Desktop folder; empty when there is none
    std::string saveTitle;         // the save dialog's localised title
    ExportSaveDialog saveDialog;   // asked on the desktop form
    std::function<int64_t(const std::string& folder)> availableMiB;  // free MiB; INT64_MAX unknown
    // The app-host form's export folder ("export" in the per-user data folder; empty when there
    // is none) and the time its output names carry.
    std::string appHostFolder;
    std::time_t now = 0;
};

enum class ExportStartResult {
    kStart,      // `info` is complete: create the exporting panel
    kCancelled,  // the user cancelled the save dialog
    kNoDesktop,  // the source is on a camera card and there is no Desktop folder to export to
    kNoSpace,    // the disk cannot hold the export with 1 GiB to spare
    kNoFolder,   // the app-host form's export folder could not be made empty
};

// Completes `info` for an export; `useGivenSettings` false keeps the source's own parameters
// (panorama flag, size, rate, bit rate, codec). Logs every refusal.
ExportStartResult prepareExportStart(StitchVideo::ExportInfo& info, bool useGivenSettings,
                                     const ExportStartContext& context);

// The size a capture of width x height for an outWidth-wide picture renders at: halved (integer
// division) when the width is more than 4096 and more than four times (integer ratio) the
// output's, so that a small preview of a huge still does not render it whole.
void captureRenderSize(int& width, int& height, int outWidth);

}  // namespace Editor
