/*
 * Keeps one list of media rows grouped under day headers. parseCameraFileEntry turns a JSON entry
 * into FileItemData; addFileItem makes a row from such data, with a header if the day has none,
 * and refreshItems then prunes, sorts and places the rows through mediaGridPlaces. The name set
 * mFileNames in the tabs object decides which file rows stay, so a name has to be in it before a
 * refresh. A selection lives in the rows' checkMark: onDateChecked carries a header's tick to its
 * files, and updateDateCheck works the other way.
 */
#include "gallery/MediaList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "camera/Favorites.h"
#include "gallery/GalleryPanel.h"
#include "gallery/MediaListFileItem.h"
#include "gallery/MediaListTabs.h"

namespace Editor {
namespace {

const std::vector<float> kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr float kFooterPoints = 60;
constexpr float kHeaderPoints = 43;

bool sameDay(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

std::string textField(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// An integer taken as is, a floating number truncated (within the type's range), a boolean as 0
// or 1 when allowed; anything else 0.
template <typename T>
T numberField(const nlohmann::json& entry, const char* key, bool booleans) {
    const auto found = entry.find(key);
    if (found == entry.end()) return 0;
    if (found->is_number_integer()) {
        const long double v = found->is_number_unsigned() ? static_cast<long double>(found->get<uint64_t>())
                                                          : static_cast<long double>(found->get<int64_t>());
        // Values out of range stop at the limit: 5000000000 read as int32_t gives 2147483647.
        return static_cast<T>(
            std::clamp<long double>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
    if (found->is_number_float()) {
        const double v = found->get<double>();
        if (!std::isfinite(v)) return 0;
        return static_cast<T>(std::clamp<long double>(std::trunc(v), std::numeric_limits<T>::min(),
                                                      std::numeric_limits<T>::max()));
    }
    if (booleans && found->is_boolean()) return found->get<bool>() ? 1 : 0;
    return 0;
}

// Day numbers of the proleptic Gregorian calendar, so that two dates compare by calendar day
// whatever the daylight-saving state of either.
int64_t dayNumber(int year, int month, int day) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the year's end. Example: 2023-02-28 gives yoe 22, doy 364 and doe 8399; 2023-03-01 gives yoe
    // 23, doy 0 and doe 8400, one day apart.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

}  // namespace

unsigned galleryImageId(const char* name) {
    const auto found = gTextureNames.find(name);
    return found == gTextureNames.end() ? 0u : static_cast<unsigned>(found->second);
}

// Missing or wrongly typed fields become empty texts or 0, but an entry that is no object and a
// duration out of range throw. In the second case out is already partly filled, so a caller that
// catches should not use it.
void parseCameraFileEntry(MediaList::FileItemData& out, const nlohmann::json& entry) {
    // value() on anything but an object throws the library's type error 306.
    if (!entry.is_object()) (void)entry.value("name", std::string());
    out = MediaList::FileItemData{};
    if (const auto names = entry.find("_childFilesNames"); names != entry.end() && names->is_array()) {
        for (const auto& name : *names)
            out.childFilesNames.push_back(name.is_string() ? name.get<std::string>() : "");
    }
    // The leading 0 makes a missing or empty text 0 instead of an exception; "90" becomes "090"
    // and, in base 10, 90. A minus sign ends the number, so "-5" gives 0.
    const long long duration = std::stoll("0" + textField(entry, "_duration"), nullptr, 10);
    if (duration > INT32_MAX || duration < INT32_MIN) throw std::out_of_range("_duration beyond 32 bits");
    out.duration = static_cast<int32_t>(duration);
    std::istringstream time(textField(entry, "dateTimeZone"));
    // Reads the date and clock fields only; anything after the seconds, such as a zone offset,
    // stays unread, so days and order follow the time as written.
    time >> std::get_time(&out.dateTime, "%Y:%m:%d %H:%M:%S");
    out.filePath = textField(entry, "filePath");
    out.fileType = textField(entry, "_fileType");
    out.fileUrl = textField(entry, "fileUrl");
    out.name = textField(entry, "name");
    out.size = numberField<int64_t>(entry, "size", false);
    out.thumbnailUrl = textField(entry, "thumbnailUrl");
    out.width = numberField<int32_t>(entry, "width", true);
    out.height = numberField<int32_t>(entry, "height", true);
    out.groupCount = numberField<int32_t>(entry, "_groupCount", true);
    out.groupId = textField(entry, "groupId");
}

// Orders newest first, because right is compared against left and not the reverse. A header of
// hour 24 and a file at 23:59 of the same day differ first at the hour, so the header comes first.
bool compareItemTime(const MediaList::ItemBase* a, const MediaList::ItemBase* b) {
    const std::tm& x = a->time;
    const std::tm& y = b->time;
    const int left[] = {x.tm_year, x.tm_mon, x.tm_mday, x.tm_hour, x.tm_min, x.tm_sec};
    const int right[] = {y.tm_year, y.tm_mon, y.tm_mday, y.tm_hour, y.tm_min, y.tm_sec};
    return std::lexicographical_compare(right, right + 6, left, left + 6);
}

// Returns a text key for today and yesterday but finished text for other days; DateItem tells them
// apart by the gallery_ prefix.
std::string dayTitle(const std::tm& day, const std::tm& now) {
    if (sameDay(day, now)) return "gallery_today";
    // By calendar date: a day of summer time and a day of winter time are not 86,400 s apart.
    if (dayNumber(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday) -
            dayNumber(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday) ==
        1)
        return "gallery_yesterday";
    // A header's day carries hour 24, which mktime would carry into the next day.
    std::tm normalised = day;
    // Noon stays on the same date even if daylight saving shifts the clock by an hour. mktime is
    // needed to fill tm_wday, which the weekday name below uses.
    normalised.tm_hour = 12;
    normalised.tm_min = 0;
    normalised.tm_sec = 0;
    normalised.tm_isdst = -1;
    std::mktime(&normalised);
    char buffer[64] = "";
    // Tested on the day as given, since mktime has already folded odd values into normalised. A
    // date that fails leaves the buffer empty.
    if (day.tm_year >= 0 && day.tm_mon >= 0 && day.tm_mon <= 11 && day.tm_mday >= 1 && day.tm_mday <= 31) {
        std::string format = getLocalizedText("gallery_date_format");
        if (gNonChineseLanguage) {
            for (size_t at; (at = format.find("\xEF\xBC\x8C")) != std::string::npos;)
                format.replace(at, 3, ",");
        }
        if (std::strftime(buffer, sizeof buffer, format.c_str(), &normalised) == 0) buffer[0] = '\0';
    }
    const std::string week = "ios_week_" + std::to_string(std::clamp(normalised.tm_wday, 0, 6));
    return std::string(buffer) + " " + getLocalizedText(week.c_str());
}

// Lays the rows out from the top, with y falling from 0 downwards. Width 300, height 600 and scale
// 1 give three columns of 100: a header takes y 0 to -43, three files sit at x 0, 100 and 200 with
// y from -43 to -143, and a fourth starts at -143.
std::vector<UIRect> mediaGridPlaces(const std::vector<bool>& headers, float width, float height,
                                    float scale) {
    std::vector<UIRect> places;
    const int columns = height > 0 && width / height > 0.8f ? 4 : 3;
    const float cell = width / columns;
    int x = 0;
    int y = 0;
    for (const bool header : headers) {
        if (header) {
            // A header closes a partly filled row first; after a full one x is already 0 and y
            // already moved.
            if (x != 0) y = static_cast<int>(y - cell);
            const float bottom = y - kHeaderPoints * scale;
            places.emplace_back(0.0f, 0.0f, bottom, static_cast<float>(y));
            y = static_cast<int>(bottom);
            x = 0;
        } else {
            places.emplace_back(static_cast<float>(x), x + cell, y - cell, static_cast<float>(y));
            x = static_cast<int>(x + cell);
            // The half-cell margin absorbs the truncation to whole numbers: with width 100 and
            // three columns x runs 33, 66, 99 and never reaches 100, but 99 exceeds 2.5 * 33.3 =
            // 83.3 and wraps.
            if (x > (columns - 0.5f) * cell) {
                y = static_cast<int>(y - cell);
                x = 0;
            }
        }
    }
    return places;
}

MediaList::ItemBase::ItemBase(UIBase* parent, const UIRect& relative, const std::tm& itemTime)
    : UIBase(parent),
      time(itemTime),
      selectBox(this, UIRect(1, 1, 1, 1), -6, -6, galleryImageId("gallerypanel_selectfile_select"), 0),
      checkMark(&selectBox, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0,
                galleryImageId("gallerypanel_selectfile_selected"), 0) {
    setRect(relative, UIRect());
    selectBox.setVisible(false);
    checkMark.setVisible(false);
}

MediaList::ItemBase::~ItemBase() = default;
std::string MediaList::ItemBase::getName() {
    return {};
}
void MediaList::ItemBase::downloadFile() {}
bool MediaList::ItemBase::deleteLocalFile() {
    return true;
}
std::string MediaList::ItemBase::getFileUrl() {
    return {};
}
std::filesystem::path MediaList::ItemBase::getLocalPath() {
    return {};
}
void MediaList::ItemBase::setCollected(bool) {}
bool MediaList::ItemBase::isCollected() {
    return false;
}

void MediaList::ItemBase::showSelectBox(bool on) {
    selectBox.setVisible(on);
    // Clears the tick both ways, so a selection does not outlive a change of mode.
    checkMark.setVisible(false);
}

MediaList::DateItem::DateItem(UIBase* parent, const std::tm& day)
    : ItemBase(parent, UIRect(0, 1, 1, 1), day),
      strip(this),
      title(&strip, UIRect(0, 0, 0.5f, 0.5f), 0, 0, nullptr, 14, {0.125f, 0.125f, 0.125f, 1}, 10000, 1, 0) {
    strip.setRectScaled(UIRect(0, 1, 0, 0), UIRect(15, -15, 0, 30));
    std::time_t clock = std::time(nullptr);
    std::tm now{};
    localtime_r(&clock, &now);
    const std::string text = dayTitle(day, now);
    if (text.rfind("gallery_", 0) == 0)
        title.setText(text.c_str());
    else
        title.setLiteralText(text.c_str());
    selectBox.setParent(&strip);
    selectBox.setRect(UIRect(1, 1, 0.5f, 0.5f), UIRect());
    selectBox.mPosX = 0;
    selectBox.mPosY = 0;
    selectBox.updateLayout();
}

MediaList::DateItem::~DateItem() = default;

bool MediaList::DateItem::onClick(float) {
    if (!selectBox.isVisibleInTree()) return false;
    checkMark.setVisible(!checkMark.mVisible);
    if (gGalleryPanel && gGalleryPanel->mCurrentList) {
        if (MediaList* list = gGalleryPanel->mCurrentList->currentList()) list->onDateChecked(*this);
    }
    return true;
}

MediaList::MediaList(UIBase* parent, FILTER filter)
    : UIBase(parent),
      mFilter(filter),
      mScroll(this, UIRect(0, 1, 0, 1), UIRect()),
      mLoadMoreHint(&mScroll.mFooter, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, "ios_fresh_load_more_hint", 14,
                    kGrey, 10000, 1, 0),
      mLoadingImage(&mLoadMoreHint, UIRect(0, 0, 0.5f, 0.5f), -24, 0,
                    galleryImageId("gallery_medialist_loading"), 0),
      mLoadEndHint(&mScroll.mFooter, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, "ios_fresh_load_end_hint", 14,
                   kGrey, 10000, 1, 0),
      mEmptyImage(&mScroll.mHintBase, UIRect(0.5f, 0.5f, 0, 0), 0, 0, galleryImageId("gallerypanel_not_file"),
                  0),
      mEmptyText(&mEmptyImage, UIRect(0.5f, 0.5f, 0, 0), 0, -5, "gallery_albumn_download_empty_tip", 13,
                 kGrey, 10000, 1, 0) {
    mScroll.mPullRefreshEnabled = true;
    mScroll.mClipContent = true;
    mLoadingImage.rotateSpeed = 720;
    mLoadMoreHint.setVisible(false);
    mScroll.mFooter.setRect(mScroll.mFooter.mRelativeRect, UIRect(0, 0, 0, kFooterPoints * UI_SCALE));
    mScroll.updateContentExtent();
    mEmptyImage.mPosY = -static_cast<int>((mRect.y1 - mRect.y0) / UI_SCALE / 2 + 20);
    mEmptyImage.setVisible(false);
    mEmptyImage.updateLayout();
}

MediaList::~MediaList() {
    // The rows hang under mScroll.mContent, so they are destroyed here while it still exists.
    mItems.clear();
}

void MediaList::downloadSelectedFile() {}
void MediaList::collectSelectedFile() {}
void MediaList::onFileDownloaded(const std::filesystem::path&) {}
void MediaList::onLocalFilesDeleted() {}

void MediaList::addFileItem(const FileItemData& data) {
    const bool haveHeader = std::any_of(mItems.begin(), mItems.end(), [&](const auto& row) {
        return row->isDateItem() && sameDay(row->time, data.dateTime);
    });
    if (!haveHeader) {
        std::tm day = data.dateTime;
        day.tm_sec = 0;
        day.tm_min = 0;
        // No clock reads 24, so compareItemTime puts the header above the files of its day.
        // sameDay ignores the hour and still matches.
        day.tm_hour = 24;
        mItems.push_back(std::make_unique<DateItem>(&mScroll.mContent, day));
        if (mSelectMode) mItems.back()->showSelectBox(true);
    }
    auto row = std::make_unique<FileItem>(&mScroll.mContent, data);
    row->setCollected(isFavorite(row->getLocalPath().string()));
    if (mSelectMode) row->showSelectBox(true);
    mItems.push_back(std::move(row));
    // Must come before refreshItems, which would otherwise remove the new row for its unknown
    // name.
    if (mTabs) mTabs->mFileNames.insert(data.name);
    refreshItems();
}

// Brings the rows in line with mFileNames, then sorts and places them. File rows are pruned first,
// because the headers are then judged by the days that remain. Pointers to removed rows are dead
// afterwards.
void MediaList::refreshItems() {
    if (mTabs) {
        std::erase_if(mItems, [this](const auto& row) {
            return !row->isDateItem() && mTabs->mFileNames.count(row->getName()) == 0;
        });
    }
    std::vector<std::tm> days;
    for (const auto& row : mItems) {
        if (!row->isDateItem()) days.push_back(row->time);
    }
    std::erase_if(mItems, [&days](const auto& row) {
        return row->isDateItem() && std::none_of(days.begin(), days.end(),
                                                 [&](const std::tm& d) { return sameDay(d, row->time); });
    });
    // Stable, so files with the same time keep their order from one refresh to the next.
    std::stable_sort(mItems.begin(), mItems.end(),
                     [](const auto& a, const auto& b) { return compareItemTime(a.get(), b.get()); });
    std::vector<bool> headers;
    for (const auto& row : mItems) headers.push_back(row->isDateItem());
    const std::vector<UIRect> places = mediaGridPlaces(headers, mScroll.mRect.x1 - mScroll.mRect.x0,
                                                       mScroll.mRect.y1 - mScroll.mRect.y0, UI_SCALE);
    for (size_t i = 0; i < mItems.size(); ++i) mItems[i]->setRect(mItems[i]->mRelativeRect, places[i]);
    if (!mItems.empty()) {
        const float footer = kFooterPoints * UI_SCALE;
        UIRect area = mScroll.mScrollArea.mAbsoluteRect;
        // The lowest edge is negative: with places.back().y0 at -343 and a footer of 60, the area
        // ends 403 below its top. back() relies on the check for an empty list above.
        area.y0 = area.y1 + places.back().y0 - footer;
        mScroll.mScrollArea.setRect(mScroll.mScrollArea.mRelativeRect, area);
        mScroll.scrollBy(0);
    } else {
        mLoadEndHint.setVisible(false);
        mEmptyImage.setVisible(true);
    }
}

// The reverse of onDateChecked: the header is ticked only when every file of the day is, and one
// unticked file clears it.
void MediaList::updateDateCheck(const std::tm& day) {
    bool all = true;
    for (const auto& row : mItems) {
        if (!row->isDateItem() && sameDay(row->time, day) && !row->isSelected()) all = false;
    }
    for (const auto& row : mItems) {
        if (row->isDateItem() && sameDay(row->time, day)) row->checkMark.setVisible(all);
    }
}

bool MediaList::hasUncollectedSelection() {
    for (FileItem* row : selectedFileItems()) {
        if (!row->isCollected()) return true;
    }
    return false;
}

void MediaList::setSelectMode(bool on) {
    mSelectMode = on;
    for (const auto& row : mItems) row->showSelectBox(on);
}

void MediaList::clearItems() {
    mItems.clear();
}

// The cast holds as long as each row that is not a header is a FileItem. The pointers do not own
// the rows and are dead once their row leaves mItems.
std::vector<MediaList::FileItem*> MediaList::fileItems() {
    std::vector<FileItem*> rows;
    for (const auto& row : mItems) {
        if (!row->isDateItem()) rows.push_back(static_cast<FileItem*>(row.get()));
    }
    return rows;
}

std::vector<MediaList::FileItem*> MediaList::selectedFileItems() {
    std::vector<FileItem*> rows = fileItems();
    std::erase_if(rows, [](FileItem* row) { return !row->isSelected(); });
    return rows;
}

// Expects the header's own tick to have changed already. It sets the files' ticks directly, so the
// count is renewed once at the end and not per row.
void MediaList::onDateChecked(const DateItem& header) {
    const bool on = header.checkMark.mVisible;
    for (const auto& row : mItems) {
        if (!row->isDateItem() && sameDay(row->time, header.time)) row->checkMark.setVisible(on);
    }
    if (mTabs) mTabs->updateSelectionCount();
}

}  // namespace Editor
