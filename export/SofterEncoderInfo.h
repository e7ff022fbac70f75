#pragma once
// The software-encoder decision of the Android phone form: some phones cannot encode large
// panorama videos with their hardware encoder. A built-in table names those models with the
// smallest export that needs the software encoder on them; the option "use_ffmpeg_encoder" adds
// rows for any model, and one model always encodes in software.
//
// Threads: the video export dialog asks on the UI thread; the table is built once, under the
// thread-safe start of a function-local static, and only read afterwards.
#include <map>
#include <string>
#include <vector>

#include "media/ExportInfo.h"

// One row: on this device, an export like this needs the software encoder.
struct SofterEncoderInfo {
    int width = 0;      // smallest output width in pixels that needs the software encoder
    int height = 0;     // output height of the row (kept, never compared)
    std::string codec;  // "h264" or "h265", compared exactly
    int fps = 0;        // smallest frame rate that needs the software encoder
    bool pano = true;   // the row applies to panorama (true) or flat (false) exports
};

// Device model name -> its rows, in order; built on the first call.
const std::map<std::string, std::vector<SofterEncoderInfo>>& gSofterEncoderTable();

// The rows of an option text: the records "codec_kind-width*height_pano_fps" left to right,
// optionally wrapped in one "[" and one "]". Kind 2 takes twice the height as the width. A record
// whose numbers do not fit a 32-bit int is skipped with one log line; text between records is
// ignored.
std::vector<SofterEncoderInfo> parseSofterEncoderRows(const std::string& text);

// Whether the export `info` describes (codec name, width, frame rate, panorama flag) must use
// the software encoder on the device `deviceName`. Reads the option "use_ffmpeg_encoder" and logs;
// changes nothing.
bool IsSofterEncoderType(std::string deviceName, const StitchVideo::ExportInfo& info);
