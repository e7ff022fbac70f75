/*
 * Builds one gallery cell and runs its thumbnail, its downloads, its opening and its deletion. A
 * download starts in downloadFile, which sets the row's counters and queues jobs through
 * downloadOneFile, for a photo group by way of loadChildDatas and planGroupDownload. The worker's
 * callbacks change only the shared RowHandle counters and ask for a redraw; drawSelf then turns
 * the counters into a bar and, once nothing is pending, takes it down and has the downloaded mark
 * checked again. pendingCount therefore has to hold the whole number of jobs before the first one
 * is queued. Whether a copy is complete is never stored: isDownloaded works it out from the files
 * on disk.
 */
#include "gallery/MediaListFileItem.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <system_error>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/Log.h"
#include "base/OpenRequest.h"
#include "base/PlatformUtils.h"
#include "camera/DownloadUtil.h"
#include "camera/JsonText.h"
#include "camera/OscUtil.h"
#include "gallery/GalleryPanel.h"
#include "gallery/GalleryPaths.h"
#include "gallery/MediaListTabs.h"
#include "gl/ProgramBase.h"
#include "media/ImageFile.h"

namespace fs = std::filesystem;

namespace Editor {
namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool isGroupType(const std::string& type) {
    return type == "itp" || type == "btp";
}

// A failure counts as 0 bytes. With an error code file_size returns the largest unsigned value,
// which would turn into -1 in the sum of finished bytes if the error were not checked.
int64_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

// Regular files directly in the folder, in directory order (none when it is missing).
std::vector<fs::path> regularFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error-code forms of the constructor and of increment keep a folder that vanishes or
    // can't be read from throwing; the walk just ends with the files gathered so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        // Each entry has its own error code, so one unreadable entry is skipped without ending the
        // loop, which watches the other code.
        if (it->is_regular_file(statusError)) files.push_back(it->path());
    }
    return files;
}

std::unique_ptr<ImageLabel> makeMark(UIBase* row, const UIRect& corner, int posX, int posY,
                                     const char* name) {
    return std::make_unique<ImageLabel>(row, corner, posX, posY, galleryImageId(name), 0);
}

// Photo groups being downloaded whose member listing has not come back yet: their files are not
// in the download queue, so an empty queue does not mean that the downloads asked for are over.
std::atomic<int> gGroupListingsAwaited{0};

// Counts one such listing from its ask until its files are queued (release) or the listing's
// continuation is dropped unrun.
class AwaitedListing {
public:
    AwaitedListing() { ++gGroupListingsAwaited; }
    ~AwaitedListing() { release(); }
    // A copy would subtract from the counter a second time for a single addition, so the object is
    // shared through a shared_ptr instead.
    AwaitedListing(const AwaitedListing&) = delete;
    AwaitedListing& operator=(const AwaitedListing&) = delete;
    void release() {
        // The exchange lets only the first call subtract. A listing released by hand and then
        // destroyed still lowers the counter once.
        if (!mReleased.exchange(true)) --gGroupListingsAwaited;
    }

private:
    std::atomic<bool> mReleased{false};
};

}  // namespace

// The lock is held across postTask, so the destructor, which clears row under the same lock, can't
// run through between the test and the call. The mutex is not recursive: code that already holds
// it must not call post.
void MediaList::FileItem::RowHandle::post(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(mutex);
    if (row) row->postTask(std::move(task));
}

// The bar is a child of inner, so inner has to be declared, and thus built, before it. Inner lies
// one unit inside the strip on each side, which leaves a white rim around the blue part even when
// it is full.
MediaList::FileItemDownloadProgress::FileItemDownloadProgress(FileItem* row)
    : UIBase(row),
      back(this, UIRect(0, 1, 0, 1), UIRect(), {1, 1, 1, 1}),
      inner(this),
      bar(&inner, UIRect(0, 0, 0, 1), UIRect(), {0.1f, 0.7f, 1.0f, 1.0f}) {
    setRectScaled(UIRect(0.16f, 0.84f, 0.5f, 0.5f), UIRect(0, 0, -2, 2));
    back.setRadius(2);
    inner.setRect(UIRect(0, 1, 0, 1), UIRect(1, -1, 1, -1));
    bar.setRadius(1);
}

MediaList::FileItemDownloadProgress::~FileItemDownloadProgress() = default;

void MediaList::FileItemDownloadProgress::setFraction(float f) {
    // A lying or missing size gives no finite fraction; the bar stays within the strip.
    fraction = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    // The right edge is anchored at the fraction of inner's width: 0.25 fills the left quarter, 0
    // leaves nothing to see.
    bar.setRect(UIRect(0, fraction, 0, 1), UIRect());
}

const char* MediaList::FileItem::kindBadge(const std::string& path) {
    static const std::pair<const char*, const char*> kTable[] = {
        {"nv_s", "gallerypanel_fileitem_panovideo"},
        {"_itp", "gallerypanel_fileitem_intervalphoto"},
        {"_btp", "gallerypanel_fileitem_lianpai"},
        {"_plv_", "gallerypanel_fileitem_planevideo"},
        {"_tlv_", "gallerypanel_fileitem_timelapsevideo"},
        {"_smv_", "gallerypanel_fileitem_slowmotionvideo"},
        {"_vlv_", "gallerypanel_fileitem_vlogvideo"},
        {"_lpv_", "gallerypanel_fileitem_looprecordingvideo"},
        {"_ssv_", "gallerypanel_fileitem_splitscreenvideo"},
        {".mp4", "gallerypanel_fileitem_planevideo"},
        {".jpg", "gallerypanel_fileitem_panophoto"},
    };
    // The first match wins, so the order of the table matters: the name marks stand before the
    // plain extensions. A path with "_tlv_" that ends in ".mp4" gets the time-lapse badge; with
    // ".mp4" higher up it would get the plane video one. The search covers the whole path, folder
    // names included.
    for (const auto& [part, image] : kTable) {
        if (contains(path, part)) return image;
    }
    return "gallerypanel_fileitem_panovideo";
}

std::string MediaList::FileItem::durationText(int32_t milliseconds) {
    char text[16];
    // Both parts are cut to whole units and wrap at 60: 125000 ms gives "02:05", and so does
    // 3725000 ms, which is 62 minutes and 5 seconds. Each part has at most two digits and a sign,
    // so 16 bytes are enough.
    std::snprintf(text, sizeof text, "%02d:%02d", (milliseconds / 60000) % 60, (milliseconds / 1000) % 60);
    return text;
}

MediaList::FileItem::FileItem(UIBase* parent, const FileItemData& itemData)
    : ItemBase(parent, UIRect(0, 0, 1, 1), itemData.dateTime),
      data(itemData),
      picture(this, UIRect(0, 1, 0, 1), 0, 0, galleryImageId("gallerypanel_fileitem_back"), 0),
      durationLabel(this, UIRect(1, 1, 0, 0), -7, 7, nullptr, 11, {1, 1, 1, 1}, 10000, 1, 0),
      typeBadge(this, UIRect(0, 0, 1, 1), 6, -6, galleryImageId(kindBadge(itemData.filePath)), 0) {
    // This comes before anything that may post, since RowHandle::post drops a task while row is
    // null; the downloaded mark and the thumbnail set up below would be lost.
    handle->row = this;
    picture.setRectScaled(UIRect(0, 1, 0, 1), UIRect(1, -1, 1, -1));
    selectBox.bringToFront();
    durationLabel.setVisible(false);
    // A duration of 0 means there is none to show, as for a photo, and the label stays hidden.
    if (data.duration != 0) {
        durationLabel.setLiteralText(durationText(data.duration).c_str());
        durationLabel.setVisible(true);
    }
    if (contains(data.filePath, ".jpg") || contains(data.filePath, "_btp") ||
        contains(data.filePath, "_itp")) {
        // The listed width decides when it is large enough: 10001 gives the badge, 10000 does not.
        // Otherwise the size is read from the JPEG itself, if the path exists on this computer.
        bool wide = data.width >= 10001;
        if (!wide && pathExists(data.filePath)) {
            std::error_code error;
            std::string jpeg = data.filePath;
            if (fs::is_directory(data.filePath, error)) {
                // For a group folder the first file in directory order stands for all its members;
                // an empty folder leaves the path empty and the row without a badge.
                const auto files = regularFiles(data.filePath);
                jpeg = files.empty() ? std::string() : files.front().string();
            }
            int width = 0, height = 0;
            wide = !jpeg.empty() && readJpegSize(jpeg, &width, &height) && width > 10000;
        }
        if (wide) badge12k = makeMark(this, UIRect(0, 0, 1, 1), 30, -6, "gallerypanel_fileitem_12k");
    }
    // Only rows with a URL carry a download state. Entries that exist only on this computer have
    // an empty one and never get the downloaded mark here.
    if (!data.fileUrl.empty()) {
        removeStatusMark();
        refreshDownloadState();
    }
    const fs::path thumbs = getGalleryThumbDir();
    // The name becomes part of a path, so it must be a single safe component; any other name
    // leaves the row with its placeholder picture. The cached file is the full name plus ".jpg",
    // so "a.mp4" is kept as "a.mp4.jpg".
    if (!thumbs.empty() && isSafeEntryName(data.name)) {
        const fs::path cached = thumbs / (data.name + ".jpg");
        if (pathExists(cached)) {
            setThumbnail(cached.string());
        } else if (!data.thumbnailUrl.empty()) {
            // A weak reference keeps a waiting thumbnail download from holding the handle of a
            // deleted row. It is locked again inside the task, because the row can go between the
            // posting and the run.
            std::weak_ptr<RowHandle> weak = handle;
            DownloadUtil::download(data.thumbnailUrl, cached.string(),
                                   [weak, cached](int32_t state, int64_t, int64_t) {
                                       if (state != 2) return;
                                       if (auto alive = weak.lock()) {
                                           alive->post([weak, cached] {
                                               if (auto again = weak.lock(); again && again->row)
                                                   again->row->setThumbnail(cached.string());
                                           });
                                       }
                                   });
        }
    }
}

// The handle is cut first, so that worker threads can no longer post to a row that is being taken
// apart. The panel's current item is cleared next, else it would point to freed memory. The
// texture is owned by the row and needs the GL context, so rows must be deleted on the UI thread.
MediaList::FileItem::~FileItem() {
    {
        std::lock_guard<std::mutex> guard(handle->mutex);
        handle->row = nullptr;
    }
    if (gGalleryPanel && gGalleryPanel->mCurrentItem == this) gGalleryPanel->mCurrentItem = nullptr;
    if (thumbTexture.texture != 0) glDeleteTextures(1, &thumbTexture.texture);
}

std::string MediaList::FileItem::getName() {
    return data.name;
}

std::string MediaList::FileItem::getFileUrl() {
    return data.fileUrl;
}

fs::path MediaList::FileItem::getLocalPath() {
    if (!isSafeEntryName(data.name)) return {};
    const fs::path folder = getGalleryMediaDir();
    return folder.empty() ? fs::path() : folder / data.name;
}

void MediaList::FileItem::setThumbnail(const std::string& path) {
    if (!pathExists(path)) return;
    // Reading and uploading happen on the UI thread, where the GL context is current.
    handle->post([this, path] {
        cv::Mat image = imreadUtf8(path, cv::IMREAD_COLOR);
        if (image.empty()) {
            // A damaged cache entry: dropped, so that the next build of the row fetches it again.
            std::error_code error;
            fs::remove(path, error);
            return;
        }
        // The largest centred square is cut out: for 640 x 480 the side is 480 and the cut starts
        // at x 80, y 0.
        const int side = std::min(image.cols, image.rows);
        cv::Mat square = image(cv::Rect((image.cols - side) / 2, (image.rows - side) / 2, side, side));
        cv::Mat rgb;
        // Besides swapping the channel order, this copies the cut into a matrix of its own. The
        // square still has the row stride of the full image, while the upload below expects rows
        // packed one after the other.
        cv::cvtColor(square, rgb, cv::COLOR_BGR2RGB);
        if (thumbTexture.texture != 0) glDeleteTextures(1, &thumbTexture.texture);
        thumbTexture.texture = createTextureObject(GL_LINEAR);
        // Rows of three-byte pixels need not be a multiple of 4 long: a side of 481 gives 1443
        // bytes. With the default alignment of 4, GL would step 1444 bytes per row and slant the
        // picture. The default is put back after the upload for other users of the context.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        thumbTexture.width = static_cast<uint32_t>(side);
        thumbTexture.height = static_cast<uint32_t>(side);
        picture.textureId = 0;
        // The label keeps a pointer to thumbTexture, so that member must stay where it is for as
        // long as the label lives; it is declared before picture and therefore destroyed after it.
        picture.texture = &thumbTexture;
        picture.updateLayout();
        requestRedraw();
    });
}

bool MediaList::FileItem::onClick(float) {
    // A select box that can be seen is the sign of selection mode. The check mark itself is the
    // stored selection, so it is toggled before the day header and the count are brought up to
    // date from it.
    if (selectBox.mVisible && selectBox.mParent && selectBox.mParent->isVisibleInTree()) {
        checkMark.setVisible(!checkMark.mVisible);
        if (gGalleryPanel && gGalleryPanel->mCurrentList) {
            if (MediaList* list = gGalleryPanel->mCurrentList->currentList()) {
                list->updateDateCheck(data.dateTime);
                gGalleryPanel->mCurrentList->updateSelectionCount();
            }
        }
        return true;
    }
    openFile();
    return true;
}

// A group is told by its local path and needs a list of member names, each followed by "|", as in
// "a.jpg|b.jpg|". A complete copy, or a row without a URL, is listed from disk; otherwise the
// names come from the camera's listing. Other media go through with empty arguments, and a name
// that gives no local path opens nothing.
void MediaList::FileItem::openFile() {
    const std::string local = getLocalPath().string();
    const std::string& url = data.fileUrl;
    std::string args;
    if (contains(local, "_itp") || contains(local, "_btp")) {
        std::string names;
        if (isDownloaded() || url.empty()) {
            for (const fs::path& file : regularFiles(local)) names += file.filename().string() + "|";
            args = " --group_path " + quoteOpenRequestValue(local) + " --group_names " +
                   quoteOpenRequestValue(names);
        } else if (childDatas.empty()) {
            // The open is tried again once the listing is back, but only if it brought members.
            // Without that test a failed listing would be asked for again and again.
            loadChildDatas([this] {
                if (!childDatas.empty()) openFile();
            });
            return;
        } else {
            for (const FileItemData& member : childDatas) names += member.name + "|";
            args = " --group_path " + quoteOpenRequestValue(url) + " --group_thumb_path " +
                   quoteOpenRequestValue(data.thumbnailUrl) + " --group_names " +
                   quoteOpenRequestValue(names);
        }
    }
    logInfo("openFile: %s filePath: %s", url.c_str(), local.c_str());
    if (!local.empty() && gGalleryPanel) gGalleryPanel->openMediaItem(url, local, data, args, this);
}

void MediaList::FileItem::setStatusMark(bool queued) {
    statusMark = makeMark(this, UIRect(0, 0, 0, 0), 6, 6,
                          queued ? "gallerypanel_filereadytodown" : "gallerypanel_filehasdown");
    statusQueued = queued;
    requestRedraw();
}

void MediaList::FileItem::removeStatusMark() {
    statusMark.reset();
    statusQueued = false;
}

void MediaList::FileItem::refreshDownloadState() {
    if (!isDownloaded()) return;
    // The mark is made in a posted task instead of at once, so callers must not expect statusMark
    // to be set when this returns.
    handle->post([this] { setStatusMark(false); });
}

// The kind decides the test. A single file only has to exist, since it gets its final name when
// complete. A group needs at least groupCount files in its folder: with a count of 9, 8 files are
// not enough. A recording needs each listed member, and a member name that is not safe makes it
// incomplete, because downloadFile skips such names.
bool MediaList::FileItem::isDownloaded() {
    const fs::path local = getLocalPath();
    if (local.empty()) return false;
    if (contains(data.fileUrl, ".mp4") || contains(data.fileUrl, ".jpg")) return pathExists(local);
    if (isGroupType(data.fileType))
        return static_cast<int64_t>(regularFiles(local).size()) >= data.groupCount;
    return std::all_of(
        data.childFilesNames.begin(), data.childFilesNames.end(),
        [&](const std::string& name) { return isSafeEntryName(name) && pathExists(local / name); });
}

void MediaList::FileItem::downloadFile() {
    const fs::path local = getLocalPath();
    if (local.empty()) {
        logWarning("GalleryPanel::FileItem::downloadFile refused name %s", data.name.c_str());
        return;
    }
    handle->currentBytes = 0;
    handle->doneBytes = 0;
    if (progress) {
        logInfo("GalleryPanel::FileItem::downloadFile file is downloading %s", data.fileUrl.c_str());
        return;
    }
    std::error_code error;
    if (contains(data.fileUrl, ".mp4") || contains(data.fileUrl, ".jpg")) {
        if (pathExists(local)) {
            logInfo("GalleryPanel::FileItem::downloadFile file has download %s", data.fileUrl.c_str());
            return;
        }
        // The bar also serves as the flag of a running download, so it is made before the job is
        // queued. It stays hidden until drawSelf sees the first bytes.
        progress = std::make_unique<FileItemDownloadProgress>(this);
        progress->setVisible(false);
        handle->pendingCount = 1;
        downloadOneFile(data.fileUrl, local);
    } else if (isGroupType(data.fileType)) {
        fs::create_directories(local, error);
        if (!progress) {
            progress = std::make_unique<FileItemDownloadProgress>(this);
            progress->setVisible(false);
        }
        // The 1 stands for the listing itself. It keeps the row queued until planGroupDownload
        // replaces it with the real number of jobs.
        handle->pendingCount = 1;
        if (!childDatas.empty())
            planGroupDownload(local);
        else {
            // The continuation owns the count, so it is also given back when the row dies and the
            // continuation is dropped without running. Listings asked for by openFile queue no
            // files and are not counted.
            auto awaited = std::make_shared<AwaitedListing>();
            loadChildDatas([this, local, awaited] {
                planGroupDownload(local);
                awaited->release();
            });
        }
    } else if (!data.childFilesNames.empty()) {
        if (!pathExists(local)) fs::create_directories(local, error);
        // The full number is set first and lowered for each file that needs no job. Counting up
        // while queueing could let a fast callback reach 0 before the loop ends, and the download
        // would pass for finished. With three members, one of them present with 500 bytes, 2 jobs
        // stay pending and the bar starts from 500 bytes.
        handle->pendingCount = static_cast<int32_t>(data.childFilesNames.size());
        for (const std::string& name : data.childFilesNames) {
            const fs::path path = local / name;
            if (!isSafeEntryName(name)) {
                logWarning("GalleryPanel::FileItem::downloadFile skipped member name %s", name.c_str());
                --handle->pendingCount;
            } else if (pathExists(path)) {
                --handle->pendingCount;
                handle->doneBytes += sizeOf(path);
            } else {
                if (!progress) {
                    progress = std::make_unique<FileItemDownloadProgress>(this);
                    progress->setVisible(false);
                }
                downloadOneFile(data.fileUrl + "/" + name, path);
            }
        }
    } else {
        return;
    }
    // When each file was already there or skipped, nothing is pending and no queued mark appears.
    if (handle->pendingCount > 0) setStatusMark(true);
}

void MediaList::FileItem::planGroupDownload(const fs::path& local) {
    // Each member stands for two jobs, its photo and its thumbnail. For 3 members that is 6; with
    // one photo already present and no thumbnail folder, 1 and 3 are taken off and 2 downloads
    // remain.
    handle->pendingCount = static_cast<int32_t>(2 * childDatas.size());
    if (handle->pendingCount == 0) {
        // No members means a failed or empty listing. The bar and the queued mark go, which lets a
        // later downloadFile start afresh.
        handle->post([this] {
            removeStatusMark();
            progress.reset();
        });
        return;
    }
    const fs::path thumbs = getGalleryThumbDir();
    std::error_code error;
    // Member thumbnails get a folder named after the group, next to the group's own cached
    // picture, which has ".jpg" added to the same name.
    const fs::path thumbFolder = thumbs.empty() ? fs::path() : thumbs / data.name;
    if (!thumbFolder.empty() && !pathExists(thumbFolder)) fs::create_directories(thumbFolder, error);
    for (const FileItemData& member : childDatas) {
        const bool safe = isSafeEntryName(member.name);
        if (!safe)
            logWarning("GalleryPanel::FileItem::downloadFile skipped member name %s", member.name.c_str());
        const fs::path photo = local / member.name;
        // A member with an unsafe name loses both its jobs, here and in the thumbnail branch
        // below, so that the count can still reach 0.
        if (!safe) {
            --handle->pendingCount;
        } else if (pathExists(photo)) {
            --handle->pendingCount;
            handle->doneBytes += sizeOf(photo);
        } else {
            downloadOneFile(member.fileUrl, photo);
        }
        const fs::path thumb = thumbFolder / member.name;
        if (!safe || thumbFolder.empty()) {
            --handle->pendingCount;
        } else if (pathExists(thumb)) {
            --handle->pendingCount;
            handle->doneBytes += sizeOf(thumb);
        } else {
            downloadOneFile(member.thumbnailUrl, thumb);
        }
    }
    // If no job was queued, no callback will come to end the download, so it is ended here. The
    // last step sets the downloaded mark if the copy is complete.
    if (handle->pendingCount <= 0) {
        handle->post([this] {
            removeStatusMark();
            progress.reset();
            refreshDownloadState();
        });
    }
}

void MediaList::FileItem::downloadOneFile(const std::string& url, const fs::path& finalPath) {
    // The worker writes "<final>_temp" itself and gives it the final name only when every byte
    // arrived; a failed or cancelled job leaves neither.
    std::shared_ptr<RowHandle> shared = handle;
    // Worked out now and captured by value, because the callback runs on the worker's thread and
    // may come after the row is gone. The shared handle keeps the counters alive for the same
    // reason.
    const fs::path localPath = getLocalPath();
    DownloadUtil::download(url, finalPath.string(),
                           [shared, localPath](int32_t state, int64_t received, int64_t) {
                               // currentBytes holds the file in transfer and doneBytes the
                               // finished ones; drawSelf shows their sum. On success the exchange
                               // moves the bytes from one to the other so that they don't count
                               // twice, and on failure they are dropped.
                               shared->currentBytes = received;
                               if (state == 2) {
                                   --shared->pendingCount;
                                   shared->doneBytes += shared->currentBytes.exchange(0);
                               } else if (state == -1) {
                                   --shared->pendingCount;
                                   shared->currentBytes = 0;
                               } else {
                                   return;
                               }
                               requestRedraw();
                               // Only the job that brings the count to 0 goes on to the closing
                               // steps; the earlier ones just refresh the bar.
                               if (shared->pendingCount > 0) return;
                               if (state != 2) {
                                   // The last file failed: the row ends its download (without the downloaded
                                   // mark when the copy is incomplete), so that a later download can fetch
                                   // what is missing.
                                   shared->post([shared] {
                                       std::lock_guard<std::mutex> guard(shared->mutex);
                                       if (!shared->row) return;
                                       shared->row->progress.reset();
                                       shared->row->removeStatusMark();
                                       shared->row->refreshDownloadState();
                                   });
                                   return;
                               }
                               GalleryPanel::postToGallery([localPath] {
                                   if (!gGalleryPanel) return;
                                   // The lists of each tab are told, not just the one that started
                                   // the download, since another list may show the local copies.
                                   // Lists with no use for the news inherit the empty base method.
                                   for (auto& tabs : gGalleryPanel->mLists) {
                                       if (!tabs) continue;
                                       for (auto& list : tabs->mLists) list->onFileDownloaded(localPath);
                                   }
                               });
                               // The listings first: a group's files are queued before its listing
                               // is released, so an empty queue read after no listing awaited
                               // holds them too.
                               if (gGroupListingsAwaited == 0 && DownloadUtil::pendingCount() == 0) {
                                   GalleryPanel::postToGallery([] {
                                       if (gGalleryPanel && gGalleryPanel->host().showToast)
                                           gGalleryPanel->host().showToast("gallery_downlod_success", true);
                                   });
                               }
                           });
}

void MediaList::FileItem::loadChildDatas(std::function<void()> done) {
    // Members already present, or a listing under way, end the call without running done. Callers
    // therefore test childDatas first and call this only when it is empty.
    if (!childDatas.empty()) return;
    childDatas.emplace_back();
    const std::string indent = kRequestIndent;
    // The text holds the members of a JSON object without its braces. The type and the group id
    // pass through jsonStringLiteral, so that quotes in them can't break the request.
    const std::string parameters = "\"entryCount\": 10000," + indent +
                                   "\"mediaType\": " + jsonStringLiteral(data.fileType) + "," + indent +
                                   "\"groupId\": " + jsonStringLiteral(data.groupId);
    std::weak_ptr<RowHandle> weak = handle;
    OscUtil::executeCommand(
        "_camera.listFilesInGroup", parameters, [weak, done](int status, const std::string& body) {
            // Runs on the camera client's thread: parse here, hand the records over in one task.
            auto finish = [weak](std::function<void(FileItem&)> work) {
                GalleryPanel::postToGallery([weak, work] {
                    auto alive = weak.lock();
                    if (!alive) return;
                    FileItem* row = nullptr;
                    {
                        // The lock covers only the reading of the pointer and is released before
                        // the work runs: the work may call RowHandle::post, which takes the same
                        // mutex and would block for good.
                        std::lock_guard<std::mutex> guard(alive->mutex);
                        row = alive->row;
                    }
                    if (row) work(*row);
                });
            };
            if (status != 200) {
                // The continuation still runs, on no members: a download then ends the row's
                // progress instead of leaving it waiting for good, and can be asked again.
                finish([done](FileItem& row) {
                    row.childDatas.clear();
                    if (done) done();
                });
                return;
            }
            std::vector<FileItemData> members;
            try {
                const nlohmann::json reply = nlohmann::json::parse(body);
                // value throws on anything but an object, so another kind of reply gets an empty
                // state and yields no members. The contains tests below are needed as well,
                // because reply is const and its operator[] must not be used with a missing key.
                const std::string state =
                    reply.is_object() ? reply.value("state", std::string()) : std::string();
                logInfo("camera.listFiles: state[%s]", state.c_str());
                if (state == "done" && reply.contains("results") && reply["results"].is_object() &&
                    reply["results"].contains("entries")) {
                    for (const auto& entry : reply["results"]["entries"]) {
                        FileItemData member;
                        parseCameraFileEntry(member, entry);
                        members.push_back(std::move(member));
                    }
                }
            } catch (const std::exception& error) {
                // Records read before the error are kept and handed over: if the third of five
                // entries throws, two members remain. With none, childDatas becomes empty again,
                // which takes away the placeholder and allows a new listing.
                logError(
                    "MediaList::FileItem::downloadFile _camera.listFilesInGroup json::parse failed:%s "
                    "json:%s",
                    error.what(), body.c_str());
            }
            finish([members, done](FileItem& row) {
                row.childDatas = members;
                if (done) done();
            });
        });
}

// Works on filePath, the entry's own path, and not on getLocalPath. remove_all takes a single file
// as well as a folder, and a path that is already gone is no error, so deleting twice still
// returns true.
bool MediaList::FileItem::deleteLocalFile() {
    std::error_code error;
    fs::remove_all(data.filePath, error);
    if (error) logError("deleteLocalFile %s failed: %s", data.filePath.c_str(), error.message().c_str());
    return !error && !pathExists(data.filePath);
}

// The mark is the only record of the favourite state in the row: isCollected reads it back, so
// removing or hiding it also changes the answer.
void MediaList::FileItem::setCollected(bool on) {
    if (on)
        collectMark = makeMark(this, UIRect(0, 0, 0, 0), 6, 6, "gallerypanel_filehascollect");
    else
        collectMark.reset();
}

bool MediaList::FileItem::isCollected() {
    return collectMark && collectMark->mVisible;
}

void MediaList::FileItem::drawSelf(UIPrograme&) {
    const int64_t bytes = handle->doneBytes + handle->currentBytes;
    // Nothing is shown or ended before the first byte counts, so a queued row keeps just its mark.
    if (!progress || bytes <= 0) return;
    progress->setVisible(true);
    // With a size of 4000000, 1000000 bytes done and 2000000 in transfer, the fraction is 0.75. A
    // group's thumbnails add to the bytes too, so the ratio can pass 1; setFraction holds it
    // there.
    progress->setFraction(static_cast<float>(static_cast<double>(bytes) / static_cast<double>(data.size)));
    if (handle->pendingCount > 0) return;
    // Nothing is pending any more: the bar goes first, which allows a new download, then the
    // queued mark. The downloaded mark follows only if isDownloaded finds the copy complete, so a
    // download with failed files ends without one.
    progress.reset();
    removeStatusMark();
    refreshDownloadState();
}

}  // namespace Editor
