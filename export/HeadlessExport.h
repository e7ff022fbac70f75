#pragma once
// The export parameters of the window-less export that the options "export_plane" and
// "export_pano" ask for at start: output path, size ("w", "h"), bit rate ("r", MiB per second),
// frame rate ("x") and the panorama flag. Pure function of the media record and the options.
// Any thread.
#include "base/CommandLine.h"
#include "media/ExportInfo.h"
#include "media/StitchInfo.h"

namespace Editor {

// A single video file whose width is not twice its height is a flat video: it is exported flat
// (no 360-degree metadata), 1080 x 1920 unless both "w" and "h" are given. Any other media is a
// panorama export exactly when "export_pano" is given, sized 2h x h of the media (panorama) or
// 1080 x 1920 (flat) unless both "w" and "h" are given. The GPU encoder is allowed, the software
// flag clear.
StitchVideo::ExportInfo headlessExportInfo(const StitchVideo::StitchInfo& media, const CommandLine& options);

// Whether the options ask for a window-less export that ends the program: "console" together
// with "export_plane" or "export_pano". The program's exit code then tells whether the export
// produced a complete file.
bool consoleExportAsked(const CommandLine& options);

}  // namespace Editor
