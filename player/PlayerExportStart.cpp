/*
 * Fills in the export parameters step by step and stops at the first step that refuses. The order
 * matters: the path steps read the frame rate and panorama flag settled before them, and the disk
 * check reads the bit rate and the final path. Each path step overwrites the output path of the
 * one before. `info` is changed in place, so after a refusal it keeps whatever was already
 * written.
 */
#include "player/PlayerExportStart.h"

#include <filesystem>
#include <limits>

#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "export/ExportPaths.h"
#include "player/PlayerStart.h"

namespace Editor {

ExportStartResult prepareExportStart(StitchVideo::ExportInfo& info, bool useGivenSettings,
                                     const ExportStartContext& context) {
    const StitchVideo::StitchInfo& media = *context.media;
    const CommandLine& options = *context.options;
    info.hasAudio = context.templateSound || media.hasAudio;
    if (options.has("c")) {
        info.codec = options.getString("c");
        logInfo("set openExportingDialog encorderType:%s", info.codec.c_str());
    }
    // The source's values replace those in `info`, including a codec just taken from the "c"
    // option, so that option only lasts with given settings.
    if (!useGivenSettings) {
        info.isPano = isPanoramicSource(media);
        info.width = media.width;
        info.height = media.height;
        info.fps = media.fps;
        info.bitrate = media.bitrate;
        info.codec = media.codecName;
    }
    const bool desktop = (context.form & FORM_DESKTOP) != 0;
    info.outputPath = exportPathWithExtension(media.getOutputPath(), info.fps, desktop);

    // Either export option skips the dialog and keeps the path derived above.
    if (desktop && !options.has("export_plane") && !options.has("export_pano")) {
        const std::string base = media.isVideo() ? media.url : info.outputPath;
        const int count = info.isPano ? context.exportCountPano : context.exportCountFlat;
        std::string proposal = proposeExportName(base, info.isPano, count);
        if (liesUnderDcimFolder(proposal)) {
            proposal = proposalOutsideCameraCard(proposal, context.desktop);
            if (proposal.empty()) {
                logError(
                    "export: the source is on a camera card and there is no Desktop folder to export to");
                return ExportStartResult::kNoDesktop;
            }
            logInfo("filePath:%s", proposal.c_str());
        }
        const std::string pattern = StitchVideo::endsWithIgnoreCase(proposal, ".jpg") ? "*.jpg" : "*.mp4";
        // Without a dialog callback the result is empty and counts as a cancel.
        const std::optional<std::string> chosen =
            context.saveDialog ? context.saveDialog(context.saveTitle, proposal, pattern) : std::nullopt;
        if (!chosen) {
            logInfo("export: save dialog cancelled");
            return ExportStartResult::kCancelled;
        }
        info.outputPath = *chosen;
    }

    // The app host takes the export from a folder of its own, emptied for each export.
    if ((context.form & FORM_HARMONY) != 0) {
        // The folder is emptied before the space check, so a later kNoSpace still leaves it
        // emptied.
        if (!resetExportFolder(context.appHostFolder)) return ExportStartResult::kNoFolder;
        // Without given settings the exporting panel writes nothing: the source is the result.
        info.outputPath = useGivenSettings
                              ? appHostExportPath(context.appHostFolder, info.outputPath, context.now)
                              : media.url;
    }

    const std::string folder = std::filesystem::path(info.outputPath).parent_path().string();
    // With no query set, the maximum stands for unknown free space.
    const int64_t available =
        context.availableMiB ? context.availableMiB(folder) : std::numeric_limits<int64_t>::max();
    const int64_t duration = context.outputDurationUs;
    const int64_t needed = exportNeededMiB(duration, info.bitrate);
    logInfo(
        "checkSpaceEnough tolalTime[%lld]  cutVideoDuration[%lld] bitrate[%d] disk_dir[%s] "
        "availableSizeMB[%lld MB] "
        "totalSizeMB[%lld MB]",
        static_cast<long long>(duration / 1000000), static_cast<long long>(duration), info.bitrate,
        info.outputPath.c_str(), static_cast<long long>(available), static_cast<long long>(needed));
    if (!exportFitsDisk(available, needed)) return ExportStartResult::kNoSpace;

    // This can only switch the GPU encoder off; a false already in `info` stays.
    if (!context.gpuEncode) info.useGpuEncoder = false;
    return ExportStartResult::kStart;
}

void captureRenderSize(int& width, int& height, int outWidth) {
    // The first test also guards the division. The ratio is truncated, so it must reach 5: 8192
    // for an output of 1638 gives 5 and becomes 4096, while 2048 gives 4 and changes nothing. The
    // size is halved once at most, so 16384 stops at 8192.
    if (outWidth > 0 && width / outWidth > 4 && width > 4096) {
        width /= 2;
        height /= 2;
    }
}

}  // namespace Editor
