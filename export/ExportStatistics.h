#pragma once
// The description of a finished export that the exporting panel hands to an app host: source and
// output properties, timings and the editing features used, as one flat JSON object of text values
// with its keys in byte order.
//
// Threads: any thread; it reads only what it is given (the key frames as a published snapshot).
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "media/ExportInfo.h"
#include "media/StitchInfo.h"
#include "timeline/KeyFrameSnapshot.h"

namespace Editor {

using ExportStatistics = std::map<std::string, std::string>;

// What the statistics are gathered from.
struct ExportStatisticsInput {
    const StitchVideo::StitchInfo* source = nullptr;
    const StitchVideo::ExportInfo* exportInfo = nullptr;
    const KeyFrameSnapshot* keyFrames = nullptr;
    int64_t encodeTimeUs = 0;      // from the export job's finished callback
    int64_t outputDurationUs = 0;  // outputDurationAfterSpeed of the kept ranges
    int aspectIndex = 0;           // ExportView::aspectIndex
    float fov = 0;                 // field of view of the current pano view's camera
    // A media preference as an integer (getMediaPrefInt).
    std::function<int(const std::string& key, int defaultValue)> mediaPrefInt;
};

ExportStatistics gatherExportStatistics(const ExportStatisticsInput& input);

// One JSON object, keys in map order, every value a JSON string, no blanks; quotation marks,
// backslashes and control characters escaped, bytes that are not UTF-8 replaced.
std::string mapToJsonString(const ExportStatistics& statistics);

// Estimated output size in MiB: bit rate x seconds x 0.125 / 1,048,576 in single precision.
float estimatedExportSizeMiB(int32_t bitrate, int64_t outputDurationUs);

}  // namespace Editor
