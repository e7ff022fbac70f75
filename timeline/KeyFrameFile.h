#pragma once
// Where the key frames of the open media are kept, and the command-line template form.
#include <string>

// The key-frame file of the open media: the explicit path (option "k") when given; none (empty)
// in the player and gyro-editing modes; otherwise the file of the media's working path in the
// per-user "keyframe" folder. An empty result means nothing is ever saved.
std::string chooseKeyFrameFilePath(const std::string& explicitPath, bool playerMode, bool gyroEditingMode,
                                   const std::string& workDir);

// The command-line template (option "t") is one line in which each "|" stands for a line break.
std::string expandTemplateLineBreaks(const std::string& commandLineTemplate);
