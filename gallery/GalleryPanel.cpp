/*
 * Switches between the two media sources and opens gallery rows in the editor. A row comes in
 * through openMediaItem, which turns it into an argument text; that text goes to openFileImpl at
 * once, or travels in a GroupJob through a detached thread that fetches missing files and then
 * posts the opening back. The thread works on copies and finds the page again only through
 * gGalleryPanel, inside a task on the main window. mCurrentItem must be set before openFileImpl
 * runs, since the row's options are read from it.
 */
#include "gallery/GalleryPanel.h"

#include <httplib.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "base/FrameRequest.h"
#include "base/Log.h"
#include "base/OpenRequest.h"
#include "base/PlatformUtils.h"
#include "camera/DownloadUtil.h"
#include "camera/HttpSupport.h"
#include "camera/OscUtil.h"
#include "gallery/GalleryPaths.h"
#include "gallery/MediaListFileItem.h"
#include "gallery/MediaListTabs.h"
#include "ui/Button.h"
#include "ui/LayoutManager.h"

namespace fs = std::filesystem;

namespace Editor {

// Null while there is no page. Tasks posted to the main window test it first, as the page may have
// gone during a download.
GalleryPanel* gGalleryPanel = nullptr;
namespace {

// Guards gGalleryPanel against the page going while another thread posts to it.
std::mutex gGalleryMutex;

const char* const kMediaFromLayout = R"({
  "ui": {
    "id": "background", "type": "ColorLabelBlockEvent", "relative": "full", "color": [0, 0, 0, 0.5],
    "ui": {
      "type": "ColorLabelBlockEvent", "relative": "full_bottom", "height": "nav_bar_height+260", "color": "white",
      "radiu": [0, 0, 20, 20], "onClick": null,
      "ui": {"id": "title", "type": "TextLabel", "relative": "center_top", "posY": -20, "size": 17, "color": 0.15},
      "ui": {
        "id": "buttonGroup", "type": "ButtonGroup", "relative": "full_top", "posY": -80, "pad": [20, 20, 0, 0],
        "columnCount": 1, "checkIndex": 0,
        "temp": {"type": "Button", "relative": "full_top", "height": 60, "radiu": 30, "color": "none", "checkColor": 0.9},
        "item": {"ui": {"type": "TextLabel", "relative": "center", "size": 15, "color": 0.6, "checkColor": 0.125,
                        "text": "gallery_tab_downloaded"}},
        "item": {"ui": {"type": "TextLabel", "relative": "center", "size": 15, "color": 0.6, "checkColor": 0.125,
                        "text": "Camera"}}
      }
    }
  }
})";

// One group download: what its thread needs, copied for it.
struct GroupJob {
    std::string host;
    std::string path;
    fs::path folder;
    std::vector<std::string> names;
    std::string args;
    GalleryHost gallery;  // the page's host, copied: the thread never reaches the page
};

// Without postToMainWindow in the host the task is dropped, so neither the dialog nor the opening
// would happen.
void post(const GroupJob& job, std::function<void()> task) {
    if (job.gallery.postToMainWindow) job.gallery.postToMainWindow(std::move(task));
}

void reportProgress(const GroupJob& job, float progress) {
    // Copies the host into the task: job is a reference into the download thread and may be gone
    // when the task runs.
    post(job, [gallery = job.gallery, progress] {
        if (gallery.setWaittingProgress) gallery.setWaittingProgress(progress);
    });
}

// Fetches the names one after another and asks for the recording to be opened at the end, whatever
// failed on the way. The waiting dialog is shown first and hidden last, so a failure inside the
// loop must continue, not return.
void runGroupDownload(GroupJob job) {
    setThreadName("GalleryDownload");
    post(job, [gallery = job.gallery] {
        if (gallery.showWaittingDialog) gallery.showWaittingDialog(true);
    });
    std::string error;
    std::unique_ptr<httplib::Client> client = makeHttpClient(job.host, error);
    if (client) client->set_connection_timeout(5, 0);
    const size_t n = job.names.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& name = job.names[i];
        reportProgress(job, static_cast<float>(i) / n);
        const fs::path local = name.empty() ? job.folder : job.folder / name;
        const std::string request = name.empty() ? job.path : job.path + "/" + name;
        DownloadTarget target;
        if (!target.open(local.string())) {
            logError("DownloadUtil download open file failed: %s", local.string().c_str());
            continue;
        }
        if (!client) {
            logError("downloadFile %s error [%s]", name.c_str(), error.c_str());
            continue;
        }
        // Stays false after the first failed write, which also stops later chunks from being
        // written. The receiver still returns true, so the transfer runs on and the failure is
        // handled once below.
        bool written = true;
        httplib::Result result = client->Get(
            request.c_str(),
            [&](const char* data, size_t length) {
                written = written && target.write(data, length);
                return true;
            },
            [&](uint64_t received, uint64_t total) {
                // Without an announced length only whole files count.
                const float part = total > 0 ? float(received) / float(total) : 0.0f;
                // Example: the second of two files (i = 1), half received, gives (1 + 0.5) / 2 =
                // 0.75. The cap at 1 keeps a file from reaching into the next one's share.
                reportProgress(job, (i + std::min(part, 1.0f)) / n);
                return true;
            });
        // Without a response there is no status; 0 then fails the test for 200, and the transport
        // error is logged beside it.
        const int status = result ? result->status : 0;
        if (!written) logError("downloadFile %s could not be written", name.c_str());
        // The file keeps its "_temp" name until it is whole; a failed one leaves nothing behind.
        if (!result || status != 200 || !written || !target.commit()) {
            logError("downloadFile %s error [%d] status[%d]", name.c_str(),
                     result ? 0 : httpErrorNumber(result.error()), status);
            target.discard();
        }
    }
    post(job, [args = job.args] {
        if (gGalleryPanel) gGalleryPanel->openFileImpl(args);
    });
    post(job, [gallery = job.gallery] {
        if (gallery.showWaittingDialog) gallery.showWaittingDialog(false);
    });
}

}  // namespace

std::vector<std::string> missingCompanionFiles(const std::vector<std::string>& childNames,
                                               const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& name : childNames) {
        // Only these two names qualify: with the children 0.mp4, 1.mp4 and preview.mp4 and an
        // empty folder, the result is preview.mp4 alone.
        if ((name == "preview.mp4" || name == "stabilization") && !pathExists(folder / name))
            names.push_back(name);
    }
    return names;
}

GalleryPanel::MediaFromDialog::Layout::Layout(MediaFromDialog* dialog) {
    bind({{"background", &background},
          {"buttonGroup", boundMember(buttonGroup)},
          {"title", boundMember(title)}});
    LayoutManager::createLayout(dialog, *this, kMediaFromLayout);
}

GalleryPanel::MediaFromDialog::MediaFromDialog(UIBase* parent) : UIBase(parent), mLayout(this) {
    auto hide = [this] { setVisible(false); };
    if (mLayout.background) mLayout.background->mOnClick = hide;
    if (mLayout.title) mLayout.title->mOnClick = hide;
    if (mLayout.buttonGroup)
        mLayout.buttonGroup->onItemChecked = [this](const UIBase*, int index) { select(index, true); };
}

GalleryPanel::MediaFromDialog::~MediaFromDialog() = default;

void GalleryPanel::MediaFromDialog::select(int index, bool notify) {
    if (!mLayout.buttonGroup || index < 0 || index >= static_cast<int>(mLayout.buttonGroup->mItems.size()))
        return;
    mLayout.buttonGroup->setCheckIndex(index, false);
    TextLabel* label = mLayout.buttonGroup->mItems[index]->findChildTextLabel();
    const std::string text = label ? label->mSourceText : std::string();
    if (mLayout.title) mLayout.title->setText((text + "\xEE\x80\x81").c_str());
    setVisible(false);
    // A click arrives with notify true, and mOnSelect leads to showMediaList, which calls select
    // again with false; that ends the round trip.
    if (notify && mOnSelect) mOnSelect(index, text);
}

GalleryPanel::GalleryPanel(UIBase* parent, GalleryHost host)
    : UIBase(parent),
      mHost(std::move(host)),
      mBackground(this, UIRect(0, 1, 0, 1), UIRect(), {1, 1, 1, 1}),
      mMediaFromDialog(this),
      mBusyOverlay(this, UIRect(0, 1, 0, 1), UIRect(), {0, 0, 0, 0.5f}),
      mBusyBox(&mBusyOverlay, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(-100, 100, -50, 50), {1, 1, 1, 1}),
      mBusyText(&mBusyBox, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, nullptr, 15, {0.125f, 0.125f, 0.125f, 1},
                10000, 1, 0) {
    {
        std::lock_guard<std::mutex> guard(gGalleryMutex);
        gGalleryPanel = this;
    }
    mBusyOverlay.setVisible(false);
    mBusyBox.setRadius(6);
    mMediaFromDialog.mOnSelect = [this](int index, const std::string&) { showMediaList(index); };
    // Comes last because it builds the first tabs on mBackground and goes through the dialog. With
    // a camera session the page starts on the camera's files, otherwise on the downloaded ones.
    showMediaList(OscUtil::sessionId().empty() ? 0 : 1);
}

GalleryPanel::~GalleryPanel() {
    mCurrentItem = nullptr;
    {
        // Once this block is left, postToGallery finds null; a call already holding the lock has
        // finished queuing before the page is taken apart.
        std::lock_guard<std::mutex> guard(gGalleryMutex);
        gGalleryPanel = nullptr;
    }
    mCurrentList = nullptr;
    for (auto& list : mLists) list.reset();
}

void GalleryPanel::postToGallery(std::function<void()> task) {
    // Held across the check and postTask, so the destructor cannot clear the pointer between the
    // two.
    std::lock_guard<std::mutex> guard(gGalleryMutex);
    if (gGalleryPanel) gGalleryPanel->postTask(std::move(task));
    requestRedraw();
}

void GalleryPanel::showMediaList(int source) {
    if (source != 0 && source != 1) return;
    mMediaFromDialog.select(source, false);
    if (!mLists[source]) mLists[source] = std::make_unique<MediaListTabs>(&mBackground, source, mHost);
    for (auto& list : mLists) {
        if (list) list->setVisible(false);
    }
    mLists[source]->setVisible(true);
    mCurrentList = mLists[source].get();
    // The order matters: the overlay is raised last and so stays above the dialog.
    mMediaFromDialog.bringToFront();
    mBusyOverlay.bringToFront();
}

void GalleryPanel::resetCameraList() {
    // Read before the replacement, since the old pointer is compared. Two nulls would also be
    // equal, hence the second test: having no current list does not count as showing the camera
    // list.
    const bool shown = mCurrentList == mLists[1].get() && mCurrentList;
    if (mCurrentItem && mLists[1]) mCurrentItem = nullptr;
    mLists[1] = std::make_unique<MediaListTabs>(&mBackground, 1, mHost);
    mLists[1]->setVisible(shown);
    if (shown) mCurrentList = mLists[1].get();
    mMediaFromDialog.bringToFront();
    mBusyOverlay.bringToFront();
}

// The order of the tests decides: a_itp.mp4 is a plain video, while a_itp.jpg is caught before the
// .jpg case and opens under the fixed name with extra appended. A recording folder that is
// complete locally opens from there without the camera. A row that fits no case and lists no
// children opens nothing.
void GalleryPanel::openMediaItem(const std::string& url, const fs::path& localPath,
                                 const MediaList::FileItemData& data, const std::string& extra,
                                 MediaList::FileItem* row) {
    mCurrentItem = row;
    const std::string local = localPath.string();
    const std::string extension = localPath.extension().string();
    auto fileOrUrl = [&] { return "exe -i" + quoteOpenRequestValue(pathExists(localPath) ? local : url); };
    if (extension == ".mp4") {
        openFileImpl(fileOrUrl());
    } else if (local.find("_itp") != std::string::npos) {
        openFileImpl("exe -iimage_itp.jpg" + extra);
    } else if (local.find("_btp") != std::string::npos) {
        openFileImpl("exe -iimage_btp.jpg" + extra);
    } else if (extension == ".jpg") {
        openFileImpl(fileOrUrl());
    } else if (pathExists(localPath / "0.mp4") && pathExists(localPath / "1.mp4") &&
               pathExists(localPath / "preview.mp4") && pathExists(localPath / "stabilization")) {
        openFileImpl("exe -i" + quoteOpenRequestValue(local));
    } else if (!data.childFilesNames.empty()) {
        // The recording itself is still named by its URL; the local folder goes along as
        // --temp_dir and holds the companion files.
        const std::string args =
            "exe -i" + quoteOpenRequestValue(url) + " --temp_dir " + quoteOpenRequestValue(local);
        const std::vector<std::string> names = missingCompanionFiles(data.childFilesNames, localPath);
        if (names.empty()) {
            openFileImpl(args);
            return;
        }
        std::error_code error;
        fs::create_directories(localPath, error);
        downloadFile(url, localPath, names, args);
    }
}

void GalleryPanel::downloadFile(const std::string& url, const fs::path& folder,
                                const std::vector<std::string>& names, const std::string& args) {
    GroupJob job{
        DownloadUtil::getHostByUrl(url), DownloadUtil::getPathByUrl(url), folder, names, args, mHost};
    // A URL without a host or path ends here with a log line: no thread starts and the recording
    // is not opened.
    if (job.host.empty() || job.path.empty()) {
        logError("host.empty() || path.empty() %s", url.c_str());
        return;
    }
    // Nothing joins the thread; it owns the moved job, so it can outlive both this call and the
    // page.
    std::thread(runGroupDownload, std::move(job)).detach();
}

void GalleryPanel::openFileImpl(const std::string& text) {
    std::string args = text;
    // A row without a URL, or no row at all, leaves the text as it came.
    if (mCurrentItem && !mCurrentItem->getFileUrl().empty()) {
        if (!mCurrentItem->statusMark || !mCurrentItem->statusMark->mVisible)
            args += " --show_downlond_button -1";
        args += " -v filesize=" + std::to_string(mCurrentItem->data.size);
    }
    logInfo("openFileImpl %s", args.c_str());
    if (mHost.openFile) mHost.openFile(args);
}

}  // namespace Editor
