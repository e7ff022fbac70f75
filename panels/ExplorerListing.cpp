/*
 * Turns a folder path into the ordered entries behind the grid and tells what kind of tile a path
 * makes. listExplorerEntries picks the source (camera folder, plain folder or favourites), marks
 * folders, reads date texts for media and recording folders, sorts, and drops what is neither
 * folder nor media. A network folder skips the dates and that last step. explorerItemKind is
 * separate and is asked for one path at a time. Questions to the file system use std::error_code,
 * so a failure reads as "no" instead of throwing.
 */
#include "panels/ExplorerListing.h"

#include <algorithm>
#include <system_error>

#include "media/MediaProbe.h"
#include "media/StitchInfo.h"

namespace fs = std::filesystem;

namespace Editor {

namespace {

// Changes A to Z alone, whatever the locale; the bytes of non-ASCII UTF-8 characters stay as they
// are.
std::string lowerBytes(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool existsAsAnything(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Appends every entry of `folder` in directory order; an unreadable folder or a failing step
// ends that folder's part of the list.
void appendEntries(const fs::path& folder, std::vector<ExplorerEntry>& out) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        ExplorerEntry entry;
        entry.path = it->path();
        out.push_back(std::move(entry));
    }
}

}  // namespace

int classifyMediaExtension(const fs::path& path) {
    const std::string ext = lowerBytes(path.filename().extension().string());
    for (const char* video : {".mp4", ".mov", ".avi", ".wmv", ".mkv", ".mpg"}) {
        if (ext == video) return 1;
    }
    return ext == ".jpg" ? 2 : 0;
}

bool isCameraStorageFolder(const fs::path& path) {
    // Case matters, and a trailing slash makes filename() empty: "/card/DCIM" can match,
    // "/card/DCIM/" cannot.
    if (path.filename() != "DCIM") return false;
    std::error_code error;
    return fs::exists(path.parent_path() / ".panoramic_files_and_keep_me.txt", error);
}

bool isFavoritesPath(const fs::path& path) {
    return path.filename() == "collect.txt";
}

bool hasFirstLensFile(const fs::path& folder) {
    return existsAsAnything(folder / "0.mp4");
}

bool isNetworkPath(const std::string& folder) {
    return (folder.size() >= 3 && folder.compare(0, 2, "\\\\") == 0) ||
           folder.find("smb://") != std::string::npos;
}

std::string makeDateText(const std::string& name, const std::string& mediaPath) {
    // "240131_142530123_a.mp4" has underscores at 6 and 16 and gives "2024-01-31 14:25:30"; bytes
    // 13 to 15 are ignored. Nothing checks that the other bytes are digits.
    if (name.size() > 16 && name[6] == '_' && name[16] == '_') {
        return "20" + name.substr(0, 2) + "-" + name.substr(2, 2) + "-" + name.substr(4, 2) + " " +
               name.substr(7, 2) + ":" + name.substr(9, 2) + ":" + name.substr(11, 2);
    }
    return StitchVideo::getMediaDateTime(mediaPath);
}

bool compareEntriesByName(const ExplorerEntry& a, const ExplorerEntry& b) {
    if (a.isDir != b.isDir) return a.isDir;
    return a.path.filename().native() < b.path.filename().native();
}

bool compareEntriesByDate(const ExplorerEntry& a, const ExplorerEntry& b) {
    if (a.isDir != b.isDir) return a.isDir;
    if (a.isDir) return a.path.filename().native() < b.path.filename().native();
    // Byte order, descending: of two texts where one begins the other, the longer comes first.
    return a.dateText > b.dateText;
}

std::vector<ExplorerEntry> listExplorerEntries(const std::string& folder,
                                               const std::vector<std::string>& favorites,
                                               const ExplorerDateReader& dateOf) {
    std::vector<ExplorerEntry> entries;
    const fs::path root(folder);
    if (!folder.empty() && isDirectory(root) && isCameraStorageFolder(root)) {
        for (const char* sub : {"video", "photo", "stitch"}) {
            if (isDirectory(root / sub)) appendEntries(root / sub, entries);
        }
    } else if (!folder.empty() && isDirectory(root)) {
        appendEntries(root, entries);
    } else if (!folder.empty() && isFavoritesPath(root)) {
        for (const std::string& favorite : favorites) {
            if (!existsAsAnything(favorite)) continue;
            ExplorerEntry entry;
            entry.path = favorite;
            entries.push_back(std::move(entry));
        }
    }

    // Dates could mean reading media headers over the network, so these entries are sorted by name
    // alone, and files of other types stay in the list.
    if (isNetworkPath(folder)) {
        for (ExplorerEntry& entry : entries) entry.isDir = isDirectory(entry.path);
        std::stable_sort(entries.begin(), entries.end(), compareEntriesByName);
        return entries;
    }
    for (ExplorerEntry& entry : entries) {
        entry.isDir = isDirectory(entry.path);
        const std::string name = entry.path.filename().string();
        // A recording folder counts as media: isDir goes false so that it sorts by date among the
        // files, and its 0.mp4 supplies the capture time when the name holds none.
        if (entry.isDir && hasFirstLensFile(entry.path)) {
            entry.isDir = false;
            entry.dateText = dateOf(name, (entry.path / "0.mp4").string());
        } else if (!entry.isDir && classifyMediaExtension(entry.path) != 0) {
            entry.dateText = dateOf(name, entry.path.string());
        }
    }
    // Stable, so entries with equal date texts keep the order in which they were gathered.
    std::stable_sort(entries.begin(), entries.end(), compareEntriesByDate);
    std::vector<ExplorerEntry> kept;
    for (ExplorerEntry& entry : entries) {
        // Asks the disk again because isDir is false for a recording folder by now; testing isDir
        // here would drop it.
        if (isDirectory(entry.path) || classifyMediaExtension(entry.path) != 0)
            kept.push_back(std::move(entry));
    }
    return kept;
}

int explorerItemKind(const fs::path& path) {
    const std::string name = path.filename().string();
    if (!name.empty() && name[0] == '.') return -1;
    if (name.size() >= 12 && name.find("_preview.mp4") != std::string::npos) return -1;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // If status failed, neither type matches and the entry becomes Other.
    if (fs::is_regular_file(status)) {
        switch (classifyMediaExtension(path)) {
            case 1:
                // The "_s" ending counts for .mp4 alone: "a_s.mp4" is PanoVideo, "a_s.mov" is
                // FlatVideo.
                return StitchVideo::endsWithIgnoreCase(path.string(), "_s.mp4") ? PanoVideo : FlatVideo;
            case 2:
                return Photo;
            default:
                return Other;
        }
    }
    if (fs::is_directory(status)) return hasFirstLensFile(path) ? PanoVideo : Other;
    return Other;
}

}  // namespace Editor
