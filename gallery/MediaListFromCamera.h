#pragma once
// The gallery's list of the files on the connected camera: pages of 20 entries asked with
// "camera.listFiles" whenever the user scrolls near the end, deletion with "camera.delete", and
// per-row downloads. Without a camera session it shows the not-connected picture and stays empty.
//
// Threads: the UI thread builds, draws and changes the list. The two reply callables run on the
// camera client's thread; they only parse, log, write mLastFailTime and post tasks, reaching the
// list through a handle its destructor cuts, so a late reply does nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "gallery/MediaList.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"

namespace Editor {

class MediaListFromCamera : public MediaList {
public:
    MediaListFromCamera(UIBase* parent, FILTER filter);
    ~MediaListFromCamera() override;

    void drawSelf(UIPrograme& ctx) override;
    void downloadSelectedFile() override;
    void deleteSelectedFile(const FileItem* item) override;
    void onFileDownloaded(const std::filesystem::path& localPath) override;
    void onLocalFilesDeleted() override;

    // Forgets the listing: no rows, no hints, the scroll area cut back to the footer.
    void reset();
    // Asks for the next page.
    void addFileItems();
    // Adds one page (UI thread).
    void appendEntries(const nlohmann::json& entries);

    // The parameter text of a listing request after `lastFileUrl` (written as a JSON string).
    static std::string listFilesParameters(FILTER filter, const std::string& lastFileUrl);
    // The parameter text of a delete request for the urls (each written as a JSON string).
    static std::string deleteParameters(const std::vector<std::string>& urls);

    std::string mLastFileUrl;
    std::atomic<int64_t> mLastFailTime{0};  // steady clock, ns
    ImageLabel mNotConnectedImage;
    TextLabel mNotConnectedText;

    // What a reply may reach: the list while it lives (read under the lock).
    struct ListHandle {
        std::mutex mutex;
        MediaListFromCamera* list = nullptr;
        void post(std::function<void()> task);
    };
    std::shared_ptr<ListHandle> mHandle = std::make_shared<ListHandle>();

private:
    static void onListFilesReply(const std::shared_ptr<ListHandle>& handle, int status,
                                 const std::string& body);
    static void onDeleteReply(const std::shared_ptr<ListHandle>& handle, int status, const std::string& body,
                              std::vector<std::string> names);
};

}  // namespace Editor
