#pragma once
// What the local explorer lists, without any widget: the media kinds, the camera-card and
// favourites paths, the capture-date texts, the two sort orders and the listing of one folder.
//
// Threads: any thread; the functions read the file system (and media headers for dates) and
// keep no state.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Editor {

// The kind number of a tile; the media-type filter shows the tiles of one kind (0 shows all).
enum ExplorerItemKind { Other = 0, PanoVideo = 1, FlatVideo = 2, Photo = 3 };
// The view buttons: a plain folder, the camera card, the favourites.
enum ExplorerView { Local = 0, CameraCard = 1, Favorites = 2 };

struct ExplorerEntry {
    std::filesystem::path path;
    bool isDir = false;    // shown as a folder (a recording folder is not)
    std::string dateText;  // "%Y-%m-%d %H:%M:%S", or empty
};

// 1 for a video extension (".mp4", ".mov", ".avi", ".wmv", ".mkv", ".mpg"), 2 for ".jpg", else 0;
// the last component's extension lower-cased byte by byte.
int classifyMediaExtension(const std::filesystem::path& path);
// A "DCIM" folder whose parent holds ".panoramic_files_and_keep_me.txt".
bool isCameraStorageFolder(const std::filesystem::path& path);
// The last component is exactly "collect.txt".
bool isFavoritesPath(const std::filesystem::path& path);
// The folder's "0.mp4" exists: a recording folder.
bool hasFirstLensFile(const std::filesystem::path& folder);
// A text beginning with two backslashes (at least 3 bytes) or holding "smb://".
bool isNetworkPath(const std::string& folder);
// The date of a camera name ("YYMMDD_HHMMSS...": bytes 6 and 16 are "_"), else the media's
// capture time (getMediaDateTime, "1901-01-01 00:00:00" when it has none).
std::string makeDateText(const std::string& name, const std::string& mediaPath);

// Folders first, each group ascending by last component (case-sensitive).
bool compareEntriesByName(const ExplorerEntry& a, const ExplorerEntry& b);
// Folders first ascending by last component; then the rest newest date text first.
bool compareEntriesByDate(const ExplorerEntry& a, const ExplorerEntry& b);

// The entries of `folder` that become tiles, in tile order: a camera folder's "video", "photo"
// and "stitch" together; a plain folder's folders and media files dated and sorted by date; a
// network folder's every entry sorted by name; for the favourites file the favourites that
// still exist. `dateOf` makes the date texts (makeDateText unless a test hands in its own).
// An unreadable folder or entry gives a shorter list.
using ExplorerDateReader = std::function<std::string(const std::string& name, const std::string& mediaPath)>;
std::vector<ExplorerEntry> listExplorerEntries(const std::string& folder,
                                               const std::vector<std::string>& favorites,
                                               const ExplorerDateReader& dateOf = makeDateText);

// The kind of a tile for `path`, or -1 when the entry gets no tile (a name beginning with ".",
// or one of at least 12 bytes holding "_preview.mp4").
int explorerItemKind(const std::filesystem::path& path);

}  // namespace Editor
