/*
 * Chooses where key frames are saved and turns a one-line template into multi-line text.
 */
#include "timeline/KeyFrameFile.h"

#include <algorithm>

#include "media/StitchInfo.h"

std::string chooseKeyFrameFilePath(const std::string& explicitPath, bool playerMode, bool gyroEditingMode,
                                   const std::string& workDir) {
    // Tested first, so an explicit path applies even in the player and gyro-editing modes.
    if (!explicitPath.empty()) return explicitPath;
    if (playerMode || gyroEditingMode) return {};
    return StitchVideo::StitchInfo::getKeyFrameFilePath(workDir);
}

std::string expandTemplateLineBreaks(const std::string& commandLineTemplate) {
    std::string text = commandLineTemplate;
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}
