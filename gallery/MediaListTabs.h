#pragma once
// One source of the gallery (the media downloaded to this computer, or the files on the camera):
// a top bar with the source's title, tab buttons (all, photos, videos, and favourites for the
// downloaded source) over sliding pages with one media list each, the phone home menu, and a
// selection mode whose bottom bar deletes, downloads (camera) or collects (downloaded) the
// selected files of the page shown. The tabs own their lists and the name set the lists share.
// UI thread only.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gallery/GalleryHost.h"
#include "gallery/MediaList.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"
#include "ui/SlidingTabs.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class MediaListTabs : public UIBase {
public:
    // source 0 downloaded, 1 camera; any other value builds the frame without lists. The home
    // menu comes from the host's makeHomeMenu (none when it is empty).
    MediaListTabs(UIBase* parent, int source, const GalleryHost& host);
    ~MediaListTabs() override;

    // The list of the page shown now, or null when the pages are scrolled past either end.
    MediaList* currentList();
    void setSelectMode(bool on);
    void updateSelectionCount();
    void refreshLists();
    void confirmDelete();

    struct MediaListTabsLayout : LayoutBase {
        explicit MediaListTabsLayout(MediaListTabs* owner);
        UIBase* topBarBack = nullptr;
        TextLabel* titleLabel = nullptr;
        TextLabel* selectFileTitle = nullptr;
        ImageLabel* selectFileImage = nullptr;
        ImageLabel* cancelSelectFileImage = nullptr;
        UIBase* operateMenuRoot = nullptr;
        ImageLabel* deleteButton = nullptr;
        ImageLabel* downloadButton = nullptr;
        ImageLabel* collectButton = nullptr;
    };

    int mSource;
    std::set<std::string> mFileNames;
    SlidingTabs mSlidingTabs;
    std::vector<std::unique_ptr<MediaList>> mLists;
    std::unique_ptr<UIBase> mHomeMenu;
    MediaListTabsLayout mLayout;

private:
    void runBottomAction(ImageLabel* button, void (MediaList::*action)());
};

}  // namespace Editor
