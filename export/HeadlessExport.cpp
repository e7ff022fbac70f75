/*
 * Builds the export settings for a run driven by start-up options, and tells whether those options
 * ask for a console export. Size, bit rate and frame rate come from the options, with fallbacks
 * chosen by the media and the output kind.
 */
#include "export/HeadlessExport.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Editor {

StitchVideo::ExportInfo headlessExportInfo(const StitchVideo::StitchInfo& media, const CommandLine& options) {
    StitchVideo::ExportInfo info;
    info.outputPath = media.getOutputPath();
    info.width = options.getInt("w");
    info.height = options.getInt("h");
    // Multiplied in 64 bits because 2048 x 1048576 already exceeds an int32_t. Such values are
    // clamped to 2147483647, negative ones to 0.
    const int64_t bitrate = int64_t(options.getInt("r")) * 1048576;
    info.bitrate = int32_t(std::clamp<int64_t>(bitrate, 0, std::numeric_limits<int32_t>::max()));
    info.codec = media.codecName;
    const float fps = options.getFloat();
    info.fps = fps > 1.1920929e-7f ? fps : media.fps;
    info.hasAudio = media.hasAudio;
    info.isSofterEncoder = false;
    info.useGpuEncoder = true;
    // One missing side discards the other too.
    const bool sizeGiven = info.width > 0 && info.height > 0;
    if (media.isVideo() && media.width != 2 * media.height) {
        // A flat video marked as a panorama would be tagged as 360-degree media by the export job.
        info.isPano = false;
        if (!sizeGiven) {
            info.width = 1080;
            info.height = 1920;
        }
    } else {
        info.isPano = options.has("export_pano");
        if (!sizeGiven) {
            // A source 2880 high gives a 5760 x 2880 panorama.
            info.width = info.isPano ? 2 * media.height : 1080;
            info.height = info.isPano ? media.height : 1920;
        }
    }
    return info;
}

bool consoleExportAsked(const CommandLine& options) {
    return options.has("console") && (options.has("export_plane") || options.has("export_pano"));
}

}  // namespace Editor
