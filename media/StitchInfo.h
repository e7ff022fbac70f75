#pragma once

#include <cstdint>
#include <string>

namespace StitchVideo {

// The record of one opened media source: the source text as the user, the command line or the
// camera gallery gave it, the start-up strings that came with it, and what the media probe fills
// in. Plain data, copied by value. The program-wide instance (gStitchInfo) is reset and filled on
// the UI thread at every open request; decoder, thumbnail and export threads only read it while
// they run (they start after the probe and stop before the next reset).
//
// All texts are UTF-8. The classification and path operations are pure functions of the texts;
// only exists(), hasPreview(), the information texts, getKeyFrameFilePath() and getTempFilePath()
// touch the file system.
struct StitchInfo {
    std::string url;           // the source text (option "i")
    std::string keyFramePath;  // explicit key-frame file (option "k")
    std::string workDir;       // working folder: url, or the option "temp_dir"
    std::string extraInfo;     // "filename=..&filenum=..&filesize=..&cameramode=.." (option "v")
    std::string param;         // stitching parameter text (option "p")
    std::string templateText;  // key-frame template text (option "t")
    bool isPano = true;        // a 360-degree panorama; nothing sets it false
    int32_t width = 0;         // pixels; of one lens file for two-lens media
    int32_t height = 0;        // pixels
    float fps = 0.0f;
    int32_t bitrate = 0;                                       // bits per second of the video stream
    int64_t durationUs = 0;                                    // playable duration in microseconds
    std::string creationTime = "2024-06-20T08:37:05.000000Z";  // ISO 8601 UTC
    std::string codecName;                                     // "h264", "h265" or "NONE"
    int32_t lensProtected = 0;                                 // 0 or 1
    bool hasAudio = true;

    // Key-frame file for the media whose path or working folder is `name`: the last path element of
    // `name` followed by "_key_frames", in the folder "keyframe" under the per-user data folder
    // (created with its parents when missing). Empty when there is no per-user data folder or the
    // "keyframe" folder cannot be created. Safe on any thread.
    static std::string getKeyFrameFilePath(const std::string& name);
};

}  // namespace StitchVideo

// The program-wide record of the media open in the player (UI thread writes, workers read).
extern StitchVideo::StitchInfo gStitchInfo;
