/*
 * Pages through the files of a connected camera. drawSelf checks each frame whether another page
 * is due and sends the request; the reply is parsed on another thread and handed back as tasks,
 * where appendEntries adds rows and moves mLastFileUrl on for the next request. The three hint
 * widgets double as the paging state, so changing their visibility also starts or stops loading.
 * Deletion runs through the same command client but reports to the gallery panel, because the list
 * may be gone by then.
 */
#include "gallery/MediaListFromCamera.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/Log.h"
#include "camera/JsonText.h"
#include "camera/OscUtil.h"
#include "gallery/GalleryPanel.h"
#include "gallery/GalleryPaths.h"
#include "gallery/MediaListFileItem.h"
#include "gallery/MediaListTabs.h"

namespace Editor {
namespace {

// 5.001 seconds: the pause after a failed listing, without which drawSelf would ask again on the
// next frame.
constexpr int64_t kRetryAfterNs = 5001000000;
// Both the entryCount asked for and the cap on what appendEntries takes from one reply.
constexpr size_t kPageEntries = 20;

// A steady clock keeps the retry pause right when the wall clock is changed.
int64_t listClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void MediaListFromCamera::ListHandle::post(std::function<void()> task) {
    // The lock keeps the destructor from cutting the list between the test and postTask. The mutex
    // is not recursive, so a caller must not hold it when calling post.
    std::lock_guard<std::mutex> guard(mutex);
    if (list) list->postTask(std::move(task));
    requestRedraw();
}

std::string MediaListFromCamera::listFilesParameters(FILTER filter, const std::string& lastFileUrl) {
    // The kind words are bare words, not JSON strings: the camera takes them exactly so.
    const char* kinds = nullptr;
    // The photo and video sets do not overlap and together make up the 4 + 7 = 11 kinds of
    // FILTER_ALL, so a new kind belongs in two of these strings. Other filters get an empty
    // parameter text.
    switch (filter) {
        case FILTER_ALL:
            kinds = "[np,nv,itp,plv,tlv,vlv,smv,lpv,ssv,plp,btp]";
            break;
        case FILTER_PHOTO:
            kinds = "[np,itp,plp,btp]";
            break;
        case FILTER_VIDEO:
            kinds = "[nv,plv,tlv,vlv,smv,lpv,ssv]";
            break;
        default:
            return {};
    }
    const std::string indent = kRequestIndent;
    return "\"entryCount\": " + std::to_string(kPageEntries) + "," + indent + "\"maxThumbSize\": \"20\"," +
           indent + "\"order\": \"desc\"," + indent + "\"lastFileUrl\": " + jsonStringLiteral(lastFileUrl) +
           "," + indent + "\"fileTypes\":" + kinds;
}

std::string MediaListFromCamera::deleteParameters(const std::vector<std::string>& urls) {
    std::string text = "\"fileUrls\":[";
    // The comma goes before every url but the first: a and b give "fileUrls":["a","b"], and no
    // urls give an empty array.
    for (size_t i = 0; i < urls.size(); ++i) text += (i ? "," : "") + jsonStringLiteral(urls[i]);
    return text + "]";
}

MediaListFromCamera::MediaListFromCamera(UIBase* parent, FILTER filter)
    : MediaList(parent, filter),
      mNotConnectedImage(&mScroll.mScrollArea, UIRect(0.5f, 0.5f, 1, 1), 0, 0,
                         galleryImageId("gallerypanel_not_connect"), 0),
      mNotConnectedText(&mNotConnectedImage, UIRect(0.5f, 0.5f, 0, 0), 0, -5, "gallery_internet_disconnect",
                        13, {0.5f, 0.5f, 0.5f, 1}, 10000, 1, 0) {
    // Must come before any request is sent, since replies find the list only through the handle.
    mHandle->list = this;
    // Half the view height in UI units is taken from 100: 1200 pixels at a UI_SCALE of 2 give 100
    // - 300 = -200.
    mNotConnectedImage.mPosY = static_cast<int>(100 - (mScroll.mRect.y1 - mScroll.mRect.y0) / UI_SCALE / 2);
    mNotConnectedImage.updateLayout();
    reset();
    mScroll.mRefreshCallback = [this] { reset(); };
}

MediaListFromCamera::~MediaListFromCamera() {
    // Waits for a reply thread that is inside post or stamping mLastFailTime. The guard is
    // released at the end of this body, while mHandle still keeps the mutex alive.
    std::lock_guard<std::mutex> guard(mHandle->mutex);
    mHandle->list = nullptr;
}

void MediaListFromCamera::reset() {
    clearItems();
    // An empty url makes the next request start at the first page, and hiding the three hints
    // below lets drawSelf send it.
    mLastFileUrl.clear();
    mEmptyImage.setVisible(false);
    mLoadEndHint.setVisible(false);
    mLoadMoreHint.setVisible(false);
    UIRect area = mScroll.mScrollArea.mAbsoluteRect;
    // The top edge y1 stays and the bottom moves up to leave the footer's height: y1 = 0 with a
    // footer of 40 gives y0 = -40.
    area.y0 = area.y1 - (mScroll.mFooter.mAbsoluteRect.y1 - mScroll.mFooter.mAbsoluteRect.y0);
    mScroll.mScrollArea.setRect(mScroll.mScrollArea.mRelativeRect, area);
    mScroll.scrollBy(0);
}

void MediaListFromCamera::drawSelf(UIPrograme& ctx) {
    MediaList::drawSelf(ctx);
    if (OscUtil::sessionId().empty()) {
        mNotConnectedImage.setVisible(true);
        // Resets only when there is something to clear, so a disconnected camera does not cost a
        // reset every frame.
        if (!mItems.empty() || !mLastFileUrl.empty() || mEmptyImage.mVisible || mLoadEndHint.mVisible ||
            mLoadMoreHint.mVisible)
            reset();
        return;
    }
    mNotConnectedImage.setVisible(false);
    // Each hint blocks loading for its own reason: the camera has no files, the last page was
    // read, or a request is still under way.
    if (mEmptyImage.mVisible || mLoadEndHint.mVisible || mLoadMoreHint.mVisible) return;
    // y0 is the content's lower edge. At a UI_SCALE of 3 the limit is -450: at -500 enough rows
    // still lie below, at -400 the next page is asked for.
    if (mScroll.mContent.mRect.y0 <= -150 * UI_SCALE) return;
    if (listClockNs() - mLastFailTime.load() < kRetryAfterNs) return;
    // Set before the request goes out, so the following frames do not send the same one again.
    mLoadMoreHint.setVisible(true);
    addFileItems();
}

void MediaListFromCamera::addFileItems() {
    // The callback holds the shared handle rather than this, as the reply can arrive after the
    // list is destroyed.
    std::shared_ptr<ListHandle> handle = mHandle;
    OscUtil::executeCommand(
        "camera.listFiles", listFilesParameters(mFilter, mLastFileUrl),
        [handle](int status, const std::string& body) { onListFilesReply(handle, status, body); });
}

namespace {

// A command reply's "state" ("done", "error", "inProgress"), empty when it has none.
std::string replyState(const nlohmann::json& reply) {
    // The type is checked first because get<std::string>() throws on any other JSON type.
    return reply.is_object() && reply.contains("state") && reply["state"].is_string()
               ? reply["state"].get<std::string>()
               : "";
}

}  // namespace

// Only a "done" reply with "entries" returns early. Any other outcome, be it a bad status,
// unparsable text or another state, falls through to the retry stamp at the end.
void MediaListFromCamera::onListFilesReply(const std::shared_ptr<ListHandle>& handle, int status,
                                           const std::string& body) {
    if (status == 200) {
        try {
            const nlohmann::json reply = nlohmann::json::parse(body);
            const std::string state = replyState(reply);
            logInfo("camera.listFiles: state[%s]", state.c_str());
            if (state == "done" && reply.contains("results") && reply["results"].is_object()) {
                const nlohmann::json& results = reply["results"];
                const auto total = results.find("totalEntries");
                // A missing or non-numeric total counts as no files, like a total of 0.
                const bool none = total == results.end() || !total->is_number() || total->get<double>() == 0;
                // Posted ahead of the entries because appendEntries looks at mEmptyImage to decide
                // on the end hint.
                handle->post([handle, none] {
                    if (handle->list) handle->list->mEmptyImage.setVisible(none);
                });
                if (results.contains("entries")) {
                    // Copied out of reply, which dies with this call; the shared pointer lets
                    // copies of the task share one JSON tree.
                    auto entries = std::make_shared<nlohmann::json>(results["entries"]);
                    handle->post([handle, entries] {
                        if (handle->list) handle->list->appendEntries(*entries);
                    });
                    return;
                }
            }
        } catch (const std::exception& error) {
            logError("MediaListFromCamera::addFileItems json::parse failed:%s json:%s", error.what(),
                     body.c_str());
        }
    }
    {
        // The time is stamped before the hint is hidden; the other way round, a frame in between
        // could send a request without the pause. The block ends the lock before post takes it
        // again.
        std::lock_guard<std::mutex> guard(handle->mutex);
        if (handle->list) handle->list->mLastFailTime = listClockNs();
    }
    handle->post([handle] {
        if (handle->list) handle->list->mLoadMoreHint.setVisible(false);
    });
}

void MediaListFromCamera::appendEntries(const nlohmann::json& entries) {
    if (entries.is_null() || ((entries.is_array() || entries.is_object()) && entries.empty())) {
        // Either picture stops further loading; the end hint is left out when the list is known to
        // be empty.
        if (!mEmptyImage.mVisible) mLoadEndHint.setVisible(true);
        mLoadMoreHint.setVisible(false);
        return;
    }
    auto add = [this](const nlohmann::json& element) {
        FileItemData record;
        try {
            parseCameraFileEntry(record, element);
        } catch (const std::exception& error) {
            // dump throws on invalid UTF-8 by default, which would escape from this handler;
            // replace substitutes the bad bytes instead.
            logError("MediaListFromCamera::addFileItems json::parse failed:%s json:%s", error.what(),
                     element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
            return;
        }
        // The page goes on after this entry whatever becomes of it here.
        mLastFileUrl = record.fileUrl;
        if (!isSafeEntryName(record.name)) {
            logWarning("MediaListFromCamera skipped an entry whose name is not one path component: %s",
                       record.name.substr(0, 300).c_str());
            return;
        }
        // Rows are told apart by name, also when deleted names are erased from the tabs, so the
        // first entry of a name wins.
        for (FileItem* row : fileItems()) {
            if (row->getName() == record.name) {
                logWarning("MediaListFromCamera skipped a repeated entry %s", record.name.c_str());
                return;
            }
        }
        addFileItem(record);
    };
    if (entries.is_array() || entries.is_object()) {
        // A camera that sends more than the page it was asked for is read a page at a time: the
        // next request starts after the last entry taken.
        size_t taken = 0;
        for (const auto& element : entries) {
            // With 25 entries, 20 are handled and the 21st finds taken at 20 and ends the loop.
            // Skipped entries count as well.
            if (taken++ == kPageEntries) {
                logWarning("MediaListFromCamera a page of %zu entries: %zu taken", entries.size(),
                           kPageEntries);
                break;
            }
            add(element);
        }
    } else {
        add(entries);
    }
    mLoadMoreHint.setVisible(false);
}

void MediaListFromCamera::downloadSelectedFile() {
    for (FileItem* row : selectedFileItems()) row->downloadFile();
}

void MediaListFromCamera::deleteSelectedFile(const FileItem* item) {
    logInfo("MediaListFromCamera deleteSelectedFile fileItem[%p]", static_cast<const void*>(item));
    std::vector<std::string> urls;
    std::vector<std::string> names;
    // One pass fills both vectors: the urls go to the camera, the names wait in the callback for
    // the reply.
    for (FileItem* row : fileItems()) {
        if (!row->isSelected() && row != item) continue;
        urls.push_back(row->getFileUrl());
        names.push_back(row->getName());
    }
    if (gGalleryPanel) {
        gGalleryPanel->mBusyText.setText("gallery_deleting_file");
        gGalleryPanel->mBusyOverlay.setVisible(true);
        gGalleryPanel->mBusyOverlay.bringToFront();
    }
    std::shared_ptr<ListHandle> handle = mHandle;
    OscUtil::executeCommand(
        "camera.delete", deleteParameters(urls),
        [handle, names](int status, const std::string& body) { onDeleteReply(handle, status, body, names); });
}

void MediaListFromCamera::onDeleteReply(const std::shared_ptr<ListHandle>&, int status,
                                        const std::string& body, std::vector<std::string> names) {
    if (status == 200) {
        try {
            const nlohmann::json reply = nlohmann::json::parse(body);
            const std::string state = replyState(reply);
            logInfo("camera.delete: state[%s]", state.c_str());
            if (state == "done") {
                // The page outlives the list; the names leave the tabs the page shows for the camera.
                GalleryPanel::postToGallery([names] {
                    // Index 1 holds the camera's tabs. This runs later on, when the panel or those
                    // tabs may no longer exist, hence the checks.
                    if (!gGalleryPanel || !gGalleryPanel->mLists[1]) return;
                    MediaListTabs& tabs = *gGalleryPanel->mLists[1];
                    for (const std::string& name : names) tabs.mFileNames.erase(name);
                    tabs.refreshLists();
                    if (gGalleryPanel->host().showToast)
                        gGalleryPanel->host().showToast("gallery_delete_success", false);
                });
            }
        } catch (const std::exception& error) {
            logError("MediaListFromCamera::deleteSelectedFile json::parse failed:%s json:%s", error.what(),
                     body.c_str());
        }
    }
    // Posted whatever the result, since deleteSelectedFile raised the overlay and a failed
    // deletion must not leave it up.
    GalleryPanel::postToGallery([] {
        if (gGalleryPanel) gGalleryPanel->mBusyOverlay.setVisible(false);
    });
}

void MediaListFromCamera::onFileDownloaded(const std::filesystem::path&) {
    onLocalFilesDeleted();
}

void MediaListFromCamera::onLocalFilesDeleted() {
    // A download and a local deletion both change which camera files have a local copy, so all
    // rows look again instead of searching for the one concerned.
    for (FileItem* row : fileItems()) {
        row->removeStatusMark();
        row->refreshDownloadState();
    }
}

}  // namespace Editor
