/*
 * Keeps each choice in a file's name, not in its content. onSelectWatermark clears a media kind's
 * old files and creates at most one marker; watermarkCheckedIndex later finds the type number in
 * the names and turns it back into a button index. Both use the same folder listing, which treats
 * a folder it can't read as empty instead of throwing.
 */
#include "panels/WatermarkChoice.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "base/UserDataFolder.h"

namespace fs = std::filesystem;

namespace Editor {

const char* const gWatermarkButtonIcons[6] = {"setting_watermark_0", "setting_watermark_4",
                                              "setting_watermark_5", "setting_watermark_1",
                                              "setting_watermark_3", "setting_watermark_2"};

namespace {

// The regular files' names in a folder; none when it cannot be listed.
std::vector<std::string> regularFileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return names;
    // A failure while advancing ends the loop, and the names gathered so far are still returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A separate error code, so an entry whose kind can't be read is skipped without ending
        // the whole listing.
        std::error_code kindError;
        if (it->is_regular_file(kindError)) names.push_back(it->path().filename().string());
    }
    return names;
}

}  // namespace

std::string watermarkChoiceFolder() {
    const std::string data = getUserDataFolder();
    // Plain concatenation, so the data folder must already end with a separator.
    return data.empty() ? std::string() : data + "Watermarks/";
}

void onSelectWatermark(bool isVideo, int index) {
    const std::string folder = watermarkChoiceFolder();
    if (folder.empty()) {
        logError("onSelectWatermark SDL_GetPrefPath is null");
        return;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string kind = isVideo ? "video" : "picture";
    // The names are collected before the first removal, so the folder isn't changed while it is
    // being iterated. Any file with the kind's word in its name goes, not only a marker.
    for (const std::string& name : regularFileNames(folder)) {
        if (name.find(kind) != std::string::npos) fs::remove(folder + name, error);
    }
    // Index 0 has type 0, so it ends here with the old marker removed: the absence of a marker
    // means no place chosen. Index 4 has type 3 and gives "watermark_video_type3.png" for videos.
    if (index < 0 || index >= 6 || gWatermarkIndexToType[index] <= 0) return;
    const std::string marker =
        folder + "watermark_" + kind + "_type" + std::to_string(gWatermarkIndexToType[index]) + ".png";
    std::ofstream(marker, std::ios::binary | std::ios::trunc).close();
}

int watermarkCheckedIndex(const std::string& folder, bool isVideo) {
    const std::vector<std::string> names = regularFileNames(folder);
    int checked = -1;
    for (const std::string& name : names) {
        for (int type = 1; type <= 5; ++type) {
            const std::string key = (isVideo ? "_video_type" : "_picture_type") + std::to_string(type);
            if (name.find(key) == std::string::npos) continue;
            checked = gWatermarkTypeToIndex[type];
            // Ends only the search within this name; a later file that matches still replaces the
            // result. For photos the search goes on, so the highest type in a name wins.
            if (isVideo) break;
        }
    }
    return checked;
}

}  // namespace Editor
