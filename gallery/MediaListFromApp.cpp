/*
 * Builds a gallery list from local files. refresh() reads the folder, addMedia and addVideo turn
 * accepted entries into records in mPending, and sortNewestFirst orders that queue before drawSelf
 * takes one record off its front per frame. Spreading the rows over frames keeps row building out
 * of the scan, though the probing itself is done during the scan. A change of favourites rebuilds
 * the favourites list but only re-marks the rows of the others.
 */
#include "gallery/MediaListFromApp.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "base/UserEvent.h"
#include "camera/Favorites.h"
#include "gallery/GalleryPanel.h"
#include "gallery/GalleryPaths.h"
#include "gallery/MediaListFileItem.h"
#include "gallery/MediaListTabs.h"
#include "media/MediaInput.h"
#include "media/StitchInfo.h"
#include "stitch/ExifReader.h"

namespace fs = std::filesystem;

namespace Editor {
namespace {

// The tm starts zeroed and a failed parse is not reported, so empty text comes back as all zeros.
std::tm readTime(const std::string& text, const char* format) {
    std::tm time{};
    std::istringstream in(text);
    in >> std::get_time(&time, format);
    return time;
}

bool hasText(const fs::path& path, const char* part) {
    return path.string().find(part) != std::string::npos;
}

}  // namespace

std::tm photoCaptureTime(const std::string& path) {
    Exif::ExifInfo info;
    if (Exif::parseFromJpegFile(path, info) != Exif::kOk) return std::tm{};
    // "2024:05:01 12:30:00" becomes tm_year 124 and tm_mon 4, as tm counts years from 1900 and
    // months from 0.
    return readTime(info.DateTimeDigitized, "%Y:%m:%d %H:%M:%S");
}

void sortNewestFirst(std::deque<MediaList::FileItemData>& records) {
    auto stamp = [](const MediaList::FileItemData& record) {
        std::tm copy = record.dateTime;
        // With -1 mktime works out daylight saving for that date itself; the 0 left by parsing
        // would put summer times an hour off. The copy is needed because mktime rewrites its
        // argument.
        copy.tm_isdst = -1;
        return std::mktime(&copy);
    };
    std::vector<std::pair<std::time_t, MediaList::FileItemData>> keyed;
    // std::move is only a cast here: the record is moved inside emplace_back, after stamp has read
    // it.
    for (auto& record : records) keyed.emplace_back(stamp(record), std::move(record));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // -1 is mktime's failure value and goes last. Where mktime accepts a zeroed tm, it gives a
        // date in 1899, a negative key that descending order also puts behind later times.
        if ((a.first == -1) != (b.first == -1)) return b.first == -1;
        return a.first > b.first;
    });
    records.clear();
    for (auto& [key, record] : keyed) records.push_back(std::move(record));
}

MediaListFromApp::MediaListFromApp(UIBase* parent, FILTER filter) : MediaList(parent, filter) {
    refresh();
    mScroll.mRefreshCallback = [this] { refresh(); };
}

MediaListFromApp::~MediaListFromApp() = default;

void MediaListFromApp::refresh() {
    // Records still waiting from the previous scan must go too, or drawSelf would add them next to
    // the new ones.
    mPending.clear();
    clearItems();
    if (mFilter == FILTER_COLLECTED) {
        onFavoritesChanged();
        return;
    }
    const fs::path folder = getGalleryMediaDir();
    std::error_code error;
    if (!folder.empty()) {
        // With the error_code overloads a missing folder or a failed step ends the loop instead of
        // throwing; records queued so far are kept.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            addMedia(it->path());
    }
    sortNewestFirst(mPending);
}

void MediaListFromApp::addMedia(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) return;
    FileItemData record;
    record.filePath = path.string();
    record.name = path.filename().string();
    if (fs::is_directory(status)) {
        if (hasText(path, "_itp") || hasText(path, "_btp")) {
            if (mFilter == FILTER_VIDEO) return;
            // One record stands for the whole group: its path is the folder, its date that of the
            // first regular file the iterator yields. A group without a regular file gets no row.
            for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
                std::error_code fileError;
                if (!it->is_regular_file(fileError)) continue;
                record.dateTime = photoCaptureTime(it->path().string());
                mPending.push_back(record);
                return;
            }
        } else if (mFilter != FILTER_PHOTO && fs::exists(path / "0.mp4", error) &&
                   fs::exists(path / "1.mp4", error)) {
            // The row stands for the folder, while duration and date are read from the first of
            // its two files.
            addVideo(path, (path / "0.mp4").string());
        }
    } else if (fs::is_regular_file(status)) {
        if (path.extension() == ".mp4" && mFilter != FILTER_PHOTO) {
            addVideo(path, path.string());
        } else if (path.extension() == ".jpg" && mFilter != FILTER_VIDEO) {
            record.dateTime = photoCaptureTime(path.string());
            mPending.push_back(record);
        }
    }
}

void MediaListFromApp::addVideo(const fs::path& shownPath, const std::string& probePath) {
    AVFormatContext* input = StitchVideo::openMediaInput(probePath);
    if (!input) return;
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        StitchVideo::closeMediaInput(&input);
        return;
    }
    const AVStream* stream = input->streams[index];
    FileItemData record;
    // A time base of 1/90000 and a duration of 900000 give 10 seconds, stored as 10000 ms.
    const float seconds = static_cast<float>(stream->time_base.num) /
                          static_cast<float>(stream->time_base.den) * static_cast<float>(stream->duration);
    // Converting a float outside int32_t's range is undefined. An unset FFmpeg duration is the
    // lowest int64_t, which ends up as -2.0e9 here.
    record.duration = static_cast<int32_t>(std::clamp(seconds * 1000.0f, -2.0e9f, 2.0e9f));
    if (const AVDictionaryEntry* created = av_dict_get(input->metadata, "creation_time", nullptr, 0)) {
        const std::string local = StitchVideo::utcToLocalText(created->value);
        if (!local.empty()) record.dateTime = readTime(local, "%Y-%m-%d %H:%M:%S");
    }
    record.filePath = shownPath.string();
    record.name = shownPath.filename().string();
    // stream and created point into input, so the close has to follow their last use.
    StitchVideo::closeMediaInput(&input);
    mPending.push_back(record);
}

void MediaListFromApp::drawSelf(UIPrograme& ctx) {
    MediaList::drawSelf(ctx);
    if (!mPending.empty()) {
        addFileItem(mPending.front());
        mPending.pop_front();
    }
    mEmptyImage.setVisible(mItems.empty());
    mLoadEndHint.setVisible(!mEmptyImage.mVisible);
    mLoadMoreHint.setVisible(false);
}

void MediaListFromApp::onSDLMessage(const SDL_Event& event) {
    if (event.type == ON_LOCAL_FILES_CHANGED) onFavoritesChanged();
}

void MediaListFromApp::onFavoritesChanged() {
    if (mFilter == FILTER_COLLECTED) {
        clearItems();
        const fs::path folder = getGalleryMediaDir();
        if (folder.empty()) return;
        for (const std::string& favourite : getFavorites()) {
            const fs::path path(favourite);
            std::error_code error;
            // equivalent compares the directories themselves, not their spelling, so another path
            // to the same folder still matches.
            if (!fs::equivalent(path.parent_path(), folder, error) || error) continue;
            if (fs::exists(path, error)) addMedia(path);
        }
        return;
    }
    for (FileItem* row : fileItems()) row->setCollected(isFavorite(row->getLocalPath().string()));
}

void MediaListFromApp::collectSelectedFile() {
    // Decided once, before anything changes, so the whole selection is switched the same way.
    const bool on = hasUncollectedSelection();
    logInfo("MediaListFromApp collectSelectedFile needCollect[%d]", on ? 1 : 0);
    std::vector<std::string> paths;
    for (FileItem* row : selectedFileItems()) paths.push_back(row->getLocalPath().string());
    setFavorites(on, paths);
    UIBase::pushUserEvent(ON_LOCAL_FILES_CHANGED, on ? 1 : 0, nullptr);
}

void MediaListFromApp::deleteSelectedFile(const FileItem* item) {
    logInfo("MediaListFromApp deleteSelectedFile fileItem[%p]", static_cast<const void*>(item));
    bool failed = false;
    for (FileItem* row : fileItems()) {
        // item adds one row to the selected ones; the tabs' delete dialog passes null, which
        // leaves just the selection.
        if (!row->isSelected() && row != item) continue;
        if (!row->deleteLocalFile()) {
            failed = true;  // the row stays: its file is still there
            continue;
        }
        if (mTabs) mTabs->mFileNames.erase(row->getName());
    }
    if (mTabs) mTabs->refreshLists();
    if (gGalleryPanel) {
        for (auto& tabs : gGalleryPanel->mLists) {
            if (!tabs) continue;
            for (auto& list : tabs->mLists) list->onLocalFilesDeleted();
        }
        // A removal that failed is reported, never passed off as success.
        if (gGalleryPanel->host().showToast)
            gGalleryPanel->host().showToast(failed ? "DeleleFailTip" : "gallery_delete_success", false);
    }
}

void MediaListFromApp::onFileDownloaded(const fs::path& localPath) {
    addMedia(localPath);
}

}  // namespace Editor
