#pragma once
// One cell of a media list: the thumbnail of a photo, video, multi-file recording or photo group
// with badges for its kind, its duration, a 12K mark, a favourite mark and its download state. In
// the camera list it downloads the file, recording or group into "medias" through the download
// worker (each file as "<name>_temp", renamed when complete); in the downloaded list it opens and
// deletes the local copy. A click opens the media, or toggles the check mark in selection mode.
//
// Threads: the UI thread builds, draws and clicks the row. Download callbacks run on the download
// worker's thread and the group listing's reply on the camera client's thread; they reach the row
// only through its RowHandle (counters in atomics, widget work as posted tasks), which the
// destructor cuts, so a callback that arrives after the row is gone does nothing.
#include <GLES3/gl3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gallery/MediaList.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"
#include "ui/TextureCache.h"

namespace Editor {

// The progress bar across the middle of a cell: a white strip with the filled part in blue.
class MediaList::FileItemDownloadProgress : public UIBase {
public:
    explicit FileItemDownloadProgress(FileItem* row);
    ~FileItemDownloadProgress() override;
    void setFraction(float fraction);

    ColorLabel back;
    UIBase inner;
    ColorLabel bar;
    float fraction = 0;
};

class MediaList::FileItem : public MediaList::ItemBase {
public:
    // What the worker threads may reach of a row: its download counters, and the row itself while
    // it lives (row is null after the destructor; read it under the lock).
    struct RowHandle {
        std::atomic<int32_t> pendingCount{0};
        std::atomic<int64_t> currentBytes{0};
        std::atomic<int64_t> doneBytes{0};
        std::mutex mutex;
        FileItem* row = nullptr;
        // Any thread: queues the task on the row when it still exists.
        void post(std::function<void()> task);
    };

    FileItem(UIBase* parent, const FileItemData& data);
    ~FileItem() override;

    void drawSelf(UIPrograme& ctx) override;
    bool onClick(float clickCount) override;
    std::string getName() override;
    std::string getFileUrl() override;
    // "medias" joined with the name; empty without the folder or for a name that is not one safe
    // path component.
    std::filesystem::path getLocalPath() override;
    void downloadFile() override;
    bool deleteLocalFile() override;
    void setCollected(bool on) override;
    bool isCollected() override;

    void openFile();
    // When the local copy is complete, a task sets the downloaded mark.
    void refreshDownloadState();
    bool isDownloaded();
    void removeStatusMark();

    FileItemData data;
    std::vector<FileItemData> childDatas;  // a group's members; one empty record while listing
    std::shared_ptr<RowHandle> handle = std::make_shared<RowHandle>();
    ImageBase::TextureInfo thumbTexture;  // owned texture of the thumbnail; 0 while none
    ImageLabel picture;
    TextLabel durationLabel;
    ImageLabel typeBadge;
    std::unique_ptr<ImageLabel> badge12k;
    std::unique_ptr<ImageLabel> statusMark;
    std::unique_ptr<ImageLabel> collectMark;
    std::unique_ptr<FileItemDownloadProgress> progress;
    bool statusQueued = false;  // statusMark is the queued mark (else the downloaded one)

    // The kind badge's image name for a file path.
    static const char* kindBadge(const std::string& filePath);
    // "mm:ss" of a duration in milliseconds (hours are not shown).
    static std::string durationText(int32_t milliseconds);

private:
    void setThumbnail(const std::string& utf8Path);
    void loadChildDatas(std::function<void()> done);
    // Queues one file into finalPath (written as "<finalPath>_temp" until complete).
    void downloadOneFile(const std::string& url, const std::filesystem::path& finalPath);
    void planGroupDownload(const std::filesystem::path& localFolder);
    void setStatusMark(bool queued);
};

}  // namespace Editor
