#pragma once

#include <cstdint>
#include <string>

class CommandLine;

namespace StitchVideo {

// The record of one opened media source: the source text as the user, the command line or the
// camera gallery gave it, the start-up strings that came with it, and what the media probe fills
// in. Plain data, copied by value. The program-wide instance (gStitchInfo) is reset and filled on
// the UI thread at every open request; decoder, thumbnail and export threads only read it while
// they run (they start after the probe and stop before the next reset).
//
// All texts are UTF-8. The classification and path operations are pure functions of the texts;
// only exists(), hasPreview(), the information texts, getKeyFrameFilePath() and getTempFilePath()
// touch the file system. Where a name is taken from a path's last element, separators the path
// ends in do not count: a recording folder "/m/VID_1/" is named "VID_1".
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

    // Source kinds (pure functions of `url`).
    bool isTcpUrl() const;       // "tcp://..."
    bool isRemoteVideo() const;  // "http(s)://..." without ".jpg"
    bool isRemoteJpg() const;    // "http(s)://..." with ".jpg"
    bool isFdVideo() const;      // "fd://...": descriptors "file0", "file1", "preview"
    // For a descriptor set: the decimal number after the first "=" that follows `name`; -1 when
    // this is no descriptor set, `name` or the "=" is missing, or no number in range follows.
    int32_t getUrlParamInt(const std::string& name) const;
    bool isJpg() const;  // ends with ".jpg", any case
    bool isVideo() const;
    bool isUnstitched() const;  // "_u.jpg", or neither photo nor video (lens folder, list, ...)
    bool isIntervalOrBurstPhoto() const;
    bool isGroupPlaceholder() const;  // exactly "image_itp.jpg" or "image_btp.jpg"
    bool isJson() const;              // a layout file
    // Whether the source can be opened (touches the file system).
    bool exists() const;
    bool hasPreview() const;

    // Derived paths (texts only; the files need not exist).
    std::string getFileName() const;
    std::string getPreviewPath() const;
    std::string getThumbnailSourcePath() const;
    std::string getFirstLensPath() const;
    // The default export path: the option "o" when given, else "<folder>/<name>_out.jpg|.mp4".
    std::string getOutputPath() const;

    // Information texts of the file-information panel (read files; UI thread).
    std::string getDateTimeText() const;
    std::string getFileNumText(const std::string& folder) const;
    float getFileSizeMB() const;  // "filesize" of extraInfo in MiB; 0 when absent
    std::string getFileSizeText() const;
    std::string getCameraModeText() const;
    std::string getResolutionText() const;

    // The media probe (MediaProbe.cpp): fills width, height, fps, bitrate, durationUs, codecName,
    // creationTime, lensProtected and clears hasAudio from the source before anything is decoded;
    // opens and closes what it reads. 0 done (also when there was nothing to probe), 1 the
    // source cannot be opened or has no video stream, 2 no decoder for the video stream. Fields
    // written before a failure stay. Any thread, on a record no other thread writes.
    int getMp4Info();

    // Key-frame file for the media whose path or working folder is `name`: the last path element of
    // `name` followed by "_key_frames", in the folder "keyframe" under the per-user data folder
    // (created with its parents when missing). Empty when there is no per-user data folder or the
    // "keyframe" folder cannot be created. Safe on any thread.
    static std::string getKeyFrameFilePath(const std::string& name);
};

// Whether `text` ends with `suffix`, ASCII letters compared without case.
bool endsWithIgnoreCase(const std::string& text, const std::string& suffix);
// An ISO 8601 UTC time text ("2024-06-20T08:37:05...") as local "YYYY-MM-DD HH:MM:SS"; empty on
// failure.
std::string utcToLocalText(const std::string& text);
// Lens file `index` of a source: element `index` of a "|" list (empty past its end), else
// "<source>/<index>.mp4".
std::string getLensFilePath(const std::string& source, int index);
// The per-media temporary folder: "temp" under the per-user data folder (created when missing),
// plus the source's last path element. Empty without a per-user data folder. Any thread.
std::string getTempFilePath(const std::string& source);
// The nearest folder at or above `path` whose last element is exactly "DCIM".
bool findDcimAncestor(const std::string& path, std::string& out);
// The sizes of the regular files directly in `folder`, in MiB.
float getFolderSizeMB(const std::string& folder);

// The media record an option store describes: the source is option "i", else a single bare
// argument naming something that exists; "k", "p", "t" and "v" fill their fields, and the working
// folder is "temp_dir", else the source.
StitchInfo stitchInfoFromCommandLine(const CommandLine& options);
// Makes `parsed` (a prepared store) the program's: gCommandLine takes its options, gStitchInfo
// becomes its media record, and the current folder changes to the media's folder, so relative
// names in the media's own files resolve beside it. `parsed` is left empty. UI thread, while no
// thread reads gStitchInfo.
void commitCommandLine(CommandLine& parsed);
// Parses main's argument list and commits it (start-up). UI thread.
void parseCommandLine(int argc, char** argv);

}  // namespace StitchVideo

// The program-wide record of the media open in the player (UI thread writes, workers read).
extern StitchVideo::StitchInfo gStitchInfo;
