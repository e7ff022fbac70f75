/*
 * Collects the facts of one export as named text values and prints them as a JSON object.
 * gatherExportStatistics reads the preferences through a callback in its input, and a null record
 * or an unset callback is replaced by defaults so that the report can still be built.
 * mapToJsonString then writes every value as a JSON string, numbers included.
 */
#include "export/ExportStatistics.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "timeline/KeyFrameType.h"

namespace Editor {

namespace {

// The stored mode numbers index these tables, so their order must not change; the sport names also
// form preference keys such as ski_index.
const char* const kOneCutSports[] = {"ski", "motorcycle", "bicycle", "vlog", "grasski"};
const char* const kHudStyles[] = {"classic", "minimalist", "racing", "dynamic", "utv"};
const char* const kStabModes[] = {"L", "F", "PF", "FPV", "SF", "SPF"};

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool hasType(const KeyFrameSnapshot* keys, int type) {
    if (!keys) return false;
    for (const KeyFrameBase& k : keys->keyFrames) {
        if (k.type == type) return true;
    }
    return false;
}

int64_t trackedDuration(const KeyFrameSnapshot* keys) {
    int64_t sum = 0;
    if (!keys) return sum;
    const KeyFrameBase* editing = keys->editing();
    for (const KeyFrameBase& k : keys->keyFrames) {
        // The key frame being edited is left out, the length counts whichever end is larger, and
        // overlapping ranges are counted twice.
        if (k.type == KEYFRAME_AI_TRACK && &k != editing) sum += std::llabs(k.t1 - k.t0);
    }
    return sum;
}

}  // namespace

float estimatedExportSizeMiB(int32_t bitrate, int64_t outputDurationUs) {
    const float seconds = static_cast<float>(outputDurationUs) / 1000000.0f;
    // The factor 0.125 turns bits into bytes: 8,388,608 bits per second for 10 seconds give 10
    // MiB.
    return static_cast<float>(bitrate) * seconds * 0.125f / 1048576.0f;
}

ExportStatistics gatherExportStatistics(const ExportStatisticsInput& input) {
    // These default records are used when a pointer is null and must live as long as the
    // references bound to them below.
    const StitchVideo::StitchInfo empty;
    const StitchVideo::ExportInfo noExport;
    const StitchVideo::StitchInfo& source = input.source ? *input.source : empty;
    const StitchVideo::ExportInfo& info = input.exportInfo ? *input.exportInfo : noExport;
    auto pref = [&](const char* key, int defaultValue) {
        return input.mediaPrefInt ? input.mediaPrefInt(key, defaultValue) : defaultValue;
    };

    ExportStatistics s;
    s["type"] = source.getFileName();
    s["fileSize"] = source.getFileSizeText();
    s["resolution"] = source.getResolutionText();
    s["fps"] = printed("%.1f", source.fps);
    s["bitrate"] = std::to_string(source.bitrate);
    // Whole seconds, cut off: 1,999,999 microseconds give 1, whereas exportDur keeps the fraction.
    s["dur"] = std::to_string(source.durationUs / 1000000);
    s["exportType"] = info.isPano ? "1" : "0";
    s["exportResolution"] = std::to_string(info.width) + "*" + std::to_string(info.height);
    s["exportFps"] = printed("%.1f", info.fps);
    s["exportBitrate"] = std::to_string(info.bitrate);
    s["exportSize"] = printed("%f", estimatedExportSizeMiB(info.bitrate, input.outputDurationUs));
    s["costTime"] = std::to_string(input.encodeTimeUs / 1000000);
    s["exportDur"] = printed("%f", static_cast<float>(input.outputDurationUs) / 1000000.0f);
    s["aspectRatio"] = std::to_string(input.aspectIndex);
    s["makePoint"] = hasType(input.keyFrames, KEYFRAME_MAKE_POINT) ? "1" : "0";
    s["crop"] = hasType(input.keyFrames, KEYFRAME_CUT_VIDEO) ? "1" : "0";
    s["track"] = hasType(input.keyFrames, KEYFRAME_AI_TRACK) ? "1" : "0";
    s["trackDur"] = std::to_string(trackedDuration(input.keyFrames));
    s["fov"] = printed("%f", input.fov);

    std::string editorMode;
    if (pref("editor_mode", 0) == 1) {
        const int sport = pref("onecut_mode", 0);
        if (sport >= 0 && sport < 5) {
            const std::string name = kOneCutSports[sport];
            // Sport 2 with a bicycle_index of 3 gives bicycle_3. In other cases the text stays
            // empty, but its key is still written.
            editorMode = name + "_" + std::to_string(pref((name + "_index").c_str(), 0));
        }
    }
    s["editorMode"] = editorMode;

    const int hudMode = pref("hud_mode", -1);
    if (hudMode >= 0 && hudMode <= 4) {
        s["hudMode"] = kHudStyles[hudMode];
        const int items = pref("Hud_index", -1);
        // Each hexadecimal digit holds one flag: 0x11 gives Trajectory-Mileage- with the trailing
        // dash. An unset preference reads as -1, which has all bits set and so lists all three.
        if (items & 0x1) s["hudIndex"] += "Trajectory-";
        if (items & 0x10) s["hudIndex"] += "Mileage-";
        if (items & 0x100) s["hudIndex"] += "Speed";
    }
    const int stabMode = pref("stab_mode", -1);
    if (stabMode >= 0 && stabMode <= 5) s["stabMode"] = kStabModes[stabMode];
    if (hasType(input.keyFrames, KEYFRAME_CHANGE_SPEED)) s["changeSpeed"] = "true";
    return s;
}

std::string mapToJsonString(const ExportStatistics& statistics) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : statistics) {
        if (!first) out += ',';
        first = false;
        // The replace handler puts U+FFFD in place of invalid UTF-8, for instance in a file name,
        // where the default handler would throw.
        out += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += ':';
        out += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += '}';
    return out;
}

}  // namespace Editor
