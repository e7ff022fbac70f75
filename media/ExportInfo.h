#pragma once
// The parameters of one video export, filled by the export dialogs and copied by the export job.
// Plain data.
#include <cstdint>
#include <string>

namespace StitchVideo {

struct ExportInfo {
    std::string outputPath;  // UTF-8
    bool isPano = true;      // equirectangular 360-degree output; false: flat
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitrate = 0;  // bits per second; 0 lets the recorder derive one
    std::string codec;    // "h265", anything else means H.264
    float fps = 0;
    bool hasAudio = true;
    bool isSofterEncoder = false;  // set by the dialogs for models that need software encoding
    bool useGpuEncoder = true;
};

}  // namespace StitchVideo
