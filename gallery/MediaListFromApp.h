#pragma once
// The gallery's list of what the camera downloads put into "medias": the folder's top level read
// once (photo groups, two-lens recordings, ".mp4" and ".jpg" files, by the list's filter), dated
// by EXIF for photos and by the container's creation time for videos, queued newest first and
// shown one row per frame. The favourites tab lists the favourites that lie in "medias".
// UI thread only: the scan and the probing run on it when the list is built, refreshed or told
// of a download.
#include <deque>
#include <filesystem>
#include <string>

#include "gallery/MediaList.h"

namespace Editor {

class MediaListFromApp : public MediaList {
public:
    MediaListFromApp(UIBase* parent, FILTER filter);
    ~MediaListFromApp() override;

    void drawSelf(UIPrograme& ctx) override;
    // ON_LOCAL_FILES_CHANGED: the favourites changed.
    void onSDLMessage(const SDL_Event& event) override;
    void collectSelectedFile() override;
    void deleteSelectedFile(const FileItem* item) override;
    void onFileDownloaded(const std::filesystem::path& localPath) override;

    // Rebuilds from the folder.
    void refresh();
    // Classifies one path and queues its record when the filter takes it.
    void addMedia(const std::filesystem::path& path);
    // Queues the record of a video named after shownPath, probing the file at probePath.
    void addVideo(const std::filesystem::path& shownPath, const std::string& probePath);
    void onFavoritesChanged();

    std::deque<FileItemData> mPending;
};

// The EXIF capture time (DateTimeDigitized) of a JPEG as local calendar time; all zero when the
// file has none or is no JPEG.
std::tm photoCaptureTime(const std::string& path);
// The records' order of the list: newest first by mktime, those without a time last.
void sortNewestFirst(std::deque<MediaList::FileItemData>& records);

}  // namespace Editor
