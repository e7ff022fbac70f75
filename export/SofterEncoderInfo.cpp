/*
 * Decides whether an export must be encoded in software by testing it against two lists of rows.
 * IsSofterEncoderType turns the option's text into rows with parseSofterEncoderRows and tests
 * those first, whatever the device, then the built-in rows filed under the device's name; the
 * first match ends the search. Both lists go through the same test and differ only in how much
 * width they forgive. Option rows can therefore widen the built-in choice but never cancel it. The
 * option is read and parsed anew on each call.
 */
#include "export/SofterEncoderInfo.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <regex>

#include "base/CommandLine.h"
#include "base/Log.h"

const std::map<std::string, std::vector<SofterEncoderInfo>>& gSofterEncoderTable() {
    static const std::map<std::string, std::vector<SofterEncoderInfo>> table = [] {
        // A row covers one codec, so a model limited for both needs two rows with the same
        // numbers.
        const auto both = [](int w, int h, int fps) {
            return std::vector<SofterEncoderInfo>{{w, h, "h264", fps, true}, {w, h, "h265", fps, true}};
        };
        std::map<std::string, std::vector<SofterEncoderInfo>> t;
        t["Pixel 5"] = both(5760, 2880, 10);
        t["V2364A"] = both(3840, 1920, 60);
        // With only an h264 row, an h265 export on this model finds no match in the table.
        t["PJV110"] = {{5760, 2880, "h264", 10, true}};
        t["PJW110"] = {{5760, 2880, "h264", 10, true}};
        t["M2004J19C"] = both(5760, 2880, 10);
        t["SDY-AN00"] = both(5760, 2880, 10);
        t["V2207A"] = both(5760, 2880, 10);
        t["22041216C"] = both(5760, 2880, 10);
        t["22122RK93C"] = both(5760, 2880, 10);
        t["MAA-AN00"] = both(3840, 1920, 60);
        t["OXF-AN00"] = both(3840, 1920, 10);
        return t;
    }();
    return table;
}

namespace {

// A decimal text of digits only as an int; false when it does not fit.
bool toInt(const std::string& digits, int& out) {
    // strtoll sets errno on overflow but never clears it, so an old error would reject a good
    // number. A value such as 3000000000 passes strtoll and is caught by the INT_MAX test.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno != 0 || end == digits.c_str() || *end != '\0' || v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

std::vector<SofterEncoderInfo> parseSofterEncoderRows(const std::string& text) {
    std::string rows = text;
    if (!rows.empty() && rows.front() == '[') rows.erase(0, 1);
    if (!rows.empty() && rows.back() == ']') rows.pop_back();
    // For example, "h264_2-0*2880_1_10" has kind 2, so its written width 0 is ignored and the row
    // becomes 5760 x 2880, panorama, from 10 fps.
    static const std::regex kRecord(R"(([a-zA-Z0-9]+)_(\d+)-(\d+)\*(\d+)_(\d+)_(\d+))");
    std::vector<SofterEncoderInfo> out;
    for (auto it = std::sregex_iterator(rows.begin(), rows.end(), kRecord); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        int kind = 0, width = 0, height = 0, pano = 0, fps = 0;
        // For kind 2 the height is doubled below, so anything above 1073741823 is refused before
        // it can overflow an int.
        if (!toInt(m[2], kind) || !toInt(m[3], width) || !toInt(m[4], height) || !toInt(m[5], pano) ||
            !toInt(m[6], fps) || (kind == 2 && height > INT_MAX / 2)) {
            logError("SofterEncoderInfo use_ffmpeg_encoder: skipped %s, a number is out of range",
                     m.str(0).c_str());
            continue;
        }
        SofterEncoderInfo row;
        row.codec = m[1];
        row.width = kind == 2 ? 2 * height : width;
        row.height = height;
        row.pano = pano != 0;
        row.fps = fps;
        out.push_back(row);
    }
    return out;
}

bool IsSofterEncoderType(std::string deviceName, const StitchVideo::ExportInfo& info) {
    if (deviceName.empty()) logInfo("IsSofterEncoderType deviceName is empty");
    // Answers before the option or the export's properties are looked at, so even a small flat
    // export gets true here. An empty name does go on, because option rows need no device name.
    if (deviceName == "TFY-AN00") return true;
    logInfo("IsSofterEncoderType devideName:%s resolution:%d*%d encoderType:%s fps:%f", deviceName.c_str(),
            info.width, info.height, info.codec.c_str(), static_cast<double>(info.fps));

    const std::string option = gCommandLine.getString("use_ffmpeg_encoder");
    const std::vector<SofterEncoderInfo> optionRows =
        option.empty() ? std::vector<SofterEncoderInfo>() : parseSofterEncoderRows(option);
    for (const SofterEncoderInfo& row : optionRows) {
        logInfo("SofterEncoderInfo use_ffmpeg_encoder:%d,%d,%s,%d,%d", row.width, row.height,
                row.codec.c_str(), row.pano ? 1 : 0, row.fps);
    }
    // Codec and panorama flag must be equal; frame rate and width are lower limits. A row of 5760
    // accepts a width of 5740 with tolerance 20 but not 5739, and a row of 30 fps does not accept
    // 29.97.
    const auto matches = [&info](const SofterEncoderInfo& row, int tolerance) {
        return row.codec == info.codec && static_cast<float>(row.fps) <= info.fps &&
               row.pano == info.isPano && static_cast<int64_t>(row.width) - tolerance <= info.width;
    };
    // Option rows allow 20 pixels less than their width.
    for (const SofterEncoderInfo& row : optionRows) {
        if (matches(row, 20)) return true;
    }
    const auto& table = gSofterEncoderTable();
    if (auto it = table.find(deviceName); it != table.end()) {
        for (const SofterEncoderInfo& row : it->second) {
            if (matches(row, 0)) return true;
        }
    }
    return false;
}
