#pragma once
// One dated grid of the gallery: square media cells under day headers, newest first, in a
// vertical scroll area with a pull-to-refresh strip, a footer with the "loading more" and "all
// loaded" hints, and an empty-state picture. The list knows nothing of where its files come
// from: the downloaded-media list and the camera list fill it (MediaListFromApp,
// MediaListFromCamera). Every list lives on one page of a MediaListTabs, whose name set decides
// which rows stay.
//
// Threads: UI thread, except parseCameraFileEntry, which only fills a record (the camera client's
// thread uses it too).
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "ui/ImageLabel.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class MediaListTabs;

class MediaList : public UIBase {
public:
    // Which files a list shows; the list stores it, the subclasses apply it.
    enum FILTER { FILTER_ALL = 0, FILTER_PHOTO = 1, FILTER_VIDEO = 2, FILTER_COLLECTED = 3 };

    // One media entry, as the camera lists it or as the downloaded-media list builds it.
    struct FileItemData {
        std::vector<std::string> childFilesNames;  // "_childFilesNames": the files of one item
        int32_t duration = 0;                      // "_duration", milliseconds
        std::tm dateTime{};                        // "dateTimeZone", local calendar time
        std::string filePath;                      // on the camera, or on this computer
        std::string fileType;                      // "_fileType"; "itp" / "btp" are photo groups
        std::string fileUrl;                       // empty for entries only on this computer
        std::string name;                          // the row's key and its local name
        int64_t size = 0;                          // bytes
        std::string thumbnailUrl;
        int32_t width = 0;
        int32_t height = 0;
        int32_t groupCount = 0;  // "_groupCount": files of a photo group
        std::string groupId;
    };

    // One cell or header of the grid. A row whose hour is 24 is a day header.
    class ItemBase : public UIBase {
    public:
        ItemBase(UIBase* parent, const UIRect& relative, const std::tm& time);
        ~ItemBase() override;
        virtual std::string getName();
        virtual void downloadFile();
        // Removes the local copy; false when something could not be removed.
        virtual bool deleteLocalFile();
        virtual std::string getFileUrl();
        virtual std::filesystem::path getLocalPath();
        virtual void setCollected(bool on);
        virtual bool isCollected();

        bool isDateItem() const { return time.tm_hour == 24; }
        // Selected exactly when the check mark shows.
        bool isSelected() const { return checkMark.mVisible; }
        void showSelectBox(bool on);

        std::tm time;
        ImageLabel selectBox;  // placed by the subclass; hidden until selection mode
        ImageLabel checkMark;  // child of the select box, centred, hidden
    };

    // The header of one day: a 30-point strip with the day's title and its select box.
    class DateItem : public ItemBase {
    public:
        DateItem(UIBase* parent, const std::tm& day);
        ~DateItem() override;
        bool onClick(float clickCount) override;
        UIBase strip;
        TextLabel title;
    };

    class FileItem;
    class FileItemDownloadProgress;

    MediaList(UIBase* parent, FILTER filter);
    ~MediaList() override;

    // The selected rows downloaded (camera list); base: nothing.
    virtual void downloadSelectedFile();
    // The selected rows' favourites toggled (downloaded list); base: nothing.
    virtual void collectSelectedFile();
    // The selected rows deleted, and `item` when not null.
    virtual void deleteSelectedFile(const FileItem* item) = 0;
    // A download into `localPath` finished; base: nothing.
    virtual void onFileDownloaded(const std::filesystem::path& localPath);
    // Local copies were deleted; base: nothing.
    virtual void onLocalFilesDeleted();

    // Adds one file under its day's header (made when missing) and lays the grid out again. The
    // caller avoids duplicates.
    void addFileItem(const FileItemData& data);
    // Drops rows whose name left the tabs' name set and headers without files, sorts newest
    // first and lays the grid out.
    void refreshItems();
    // The header of that day shows its check mark exactly when every file row of the day is
    // selected.
    void updateDateCheck(const std::tm& day);
    // Whether some selected file row is not a favourite.
    bool hasUncollectedSelection();
    // Selection mode of this list: every row's select box shown (check marks cleared) or hidden.
    void setSelectMode(bool on);
    // Deletes every row.
    void clearItems();
    // The file rows in row order (day headers left out), and those selected.
    std::vector<FileItem*> fileItems();
    std::vector<FileItem*> selectedFileItems();

    FILTER mFilter;
    MediaListTabs* mTabs = nullptr;  // set by the tabs right after construction
    bool mSelectMode = false;
    ScrollBarVertical mScroll;
    TextLabel mLoadMoreHint;
    ImageLabel mLoadingImage;
    TextLabel mLoadEndHint;
    std::vector<std::unique_ptr<ItemBase>> mItems;
    ImageLabel mEmptyImage;
    TextLabel mEmptyText;

protected:
    // Selecting a whole day from its header.
    void onDateChecked(const DateItem& header);
};

// The id of an interface image by its name; 0 when there is none.
unsigned galleryImageId(const char* name);
// What follows a member's comma in the parameter texts of camera requests: a line break and 28
// spaces, as the camera's own clients write them.
inline const char* const kRequestIndent = "\n                            ";

// Fills the record from one camera file entry. An entry that is not a JSON object throws the
// JSON library's type error (306); a duration beyond 32 bits throws std::out_of_range. The time
// reader takes hours 0 to 23 only, so no entry passes for a day header (hour 24).
void parseCameraFileEntry(MediaList::FileItemData& out, const nlohmann::json& entry);
// a's time later than b's (year, month, day, hour, minute, second in turn); equal gives false.
bool compareItemTime(const MediaList::ItemBase* a, const MediaList::ItemBase* b);
// The title of a day header for `day` seen at `now` (both local calendar times): the tag
// "gallery_today", the tag "gallery_yesterday" for the calendar day before, else the localised
// date and weekday.
std::string dayTitle(const std::tm& day, const std::tm& now);

// Where the grid puts each row, in scroll-area pixels (x from the left, y from the top, negative
// downwards): a header takes the full width 43 points high, a file a square cell; 4 columns when
// width / height > 0.8, else 3.
std::vector<UIRect> mediaGridPlaces(const std::vector<bool>& headers, float width, float height, float scale);

}  // namespace Editor
