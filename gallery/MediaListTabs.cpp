/*
 * Holds the tabs for one source of media, 0 for the app's own files and 1 for the camera, with one
 * list per filter on side-by-side pages. The bars around them switch between browsing and
 * selecting; in selection mode the bottom buttons act on the list whose page is in view, found
 * afresh from the scroll position each time. Lists keep a pointer back to this object, through
 * which they erase names and have all sibling lists refreshed. Changes of the selection must be
 * followed by updateSelectionCount, which sets the title and the buttons.
 */
#include "gallery/MediaListTabs.h"

#include <cmath>
#include <cstdio>

#include "base/LocalizationTable.h"
#include "gallery/GalleryPanel.h"
#include "gallery/MediaListFromApp.h"
#include "gallery/MediaListFromCamera.h"
#include "ui/ButtonGroup.h"
#include "ui/LayoutManager.h"

namespace Editor {
namespace {

// The top bar (title, selection count, select and cancel images) and the bottom bar of the
// selection mode (delete, then download or collect).
const char* const kLayout =
    R"({"ui001":{"id":"topBarBack","type":"ColorLabelBlockEvent","color":1,"height":"status_bar_height+47",)"
    R"("relative":"full_top","onClick":null,"ui000":{"type":"UIBase","height":22,"pad":[16,26,0,0],)"
    R"("posY":"-status_bar_height-16","relative":"full_top",)"
    R"("ui000":{"id":"titleLabel","type":"TextLabel","size":22,"color":0.125,"relative":"left_center","text":"title"},)"
    R"("ui001":{"id":"selectFileTitle","type":"TextLabel","size":22,"color":0.125,"relative":"left_center"},)"
    R"("ui002":{"id":"selectFileImage","type":"ImageLabel","textureId":"gallerypanel_selectfile_button",)"
    R"("relative":"right_center"},)"
    R"("ui003":{"id":"cancelSelectFileImage","type":"ImageLabel","textureId":"gallerypanel_cancelselectfile_button",)"
    R"("relative":"right_center"}}},)"
    R"("ui002":{"id":"operateMenuRoot","type":"ColorLabelBlockEvent","color":1,"height":"nav_bar_height+50",)"
    R"("relative":"full_bottom","onClick":null,)"
    R"("ui000":{"type":"ColorLabel","color":0.9,"height":1,"relative":"full_top"},)"
    R"("ui001":{"type":"UIBase","relative":[0,0.5,0,1],"ui000":{"id":"deleteButton","type":"ImageLabel",)"
    R"("textureId":"gallerypanel_delete_button","color":0.4,"disableColor":0.75,"relative":"center_top"}},)"
    R"("ui002":{"type":"UIBase","relative":[0.5,1,0,1],"ui000":{"id":"downloadButton","type":"ImageLabel",)"
    R"("textureId":"gallerypanel_download_button","color":0.4,"disableColor":0.75,"relative":"center_top"}},)"
    R"("ui003":{"type":"UIBase","relative":[0.5,1,0,1],"ui000":{"id":"collectButton","type":"ImageLabel",)"
    R"("textureId":"gallerypanel_collect_button","color":0.4,"disableColor":0.75,"relative":"center_top"}}}})";

// The order is bound to MediaList::FILTER, because the constructor casts a tab's index to the
// filter. The camera uses just the first three.
const char* const kTabSnippets[] = {
    "{\"ui000\":{\"text\":\"AllOption\"}}",
    "{\"ui000\":{\"text\":\"PhotoInfo\"}}",
    "{\"ui000\":{\"text\":\"VideoInfo\"}}",
    "{\"ui000\":{\"text\":\"gallery_person_save\"}}",
};

// Accepts null, since a widget bound by id from the layout may be absent.
void show(UIBase* widget, bool on) {
    if (widget) widget->setVisible(on);
}

bool usable(UIBase* button) {
    return button && !button->isDisabledInTree();
}

}  // namespace

MediaListTabs::MediaListTabsLayout::MediaListTabsLayout(MediaListTabs* owner) {
    // The ids have to match those in kLayout, and the binding has to stand before createLayout
    // builds the widgets.
    bind({{"topBarBack", &topBarBack},
          {"titleLabel", boundMember(titleLabel)},
          {"selectFileTitle", boundMember(selectFileTitle)},
          {"selectFileImage", boundMember(selectFileImage)},
          {"cancelSelectFileImage", boundMember(cancelSelectFileImage)},
          {"operateMenuRoot", &operateMenuRoot},
          {"deleteButton", boundMember(deleteButton)},
          {"downloadButton", boundMember(downloadButton)},
          {"collectButton", boundMember(collectButton)}});
    mCanonical = true;
    LayoutManager::createLayout(owner, *this, kLayout);
}

MediaListTabs::MediaListTabs(UIBase* parent, int source, const GalleryHost& host)
    : UIBase(parent),
      mSource(source),
      mSlidingTabs(this),
      mHomeMenu(host.makeHomeMenu ? host.makeHomeMenu(this) : nullptr),
      mLayout(this) {
    MediaListTabsLayout& l = mLayout;
    if (l.deleteButton) l.deleteButton->mOnClick = [this] { confirmDelete(); };
    // Both buttons occupy the right half of the bottom bar in kLayout, so they are hidden first
    // and the source then shows one of them.
    show(l.collectButton, false);
    show(l.downloadButton, false);
    if (source == 0 && l.collectButton) {
        l.collectButton->setVisible(true);
        l.collectButton->mOnClick = [this] {
            runBottomAction(mLayout.collectButton, &MediaList::collectSelectedFile);
        };
    } else if (source == 1 && l.downloadButton) {
        l.downloadButton->setVisible(true);
        l.downloadButton->mOnClick = [this] {
            runBottomAction(mLayout.downloadButton, &MediaList::downloadSelectedFile);
        };
    }
    UIRect tabs = mSlidingTabs.mAbsoluteRect;
    // Insets the pages between the bars: a bottom bar of 100 and a top bar of 140 give y0 = 100
    // and y1 = -140. The bottom space is kept even while the menu is hidden, so nothing moves when
    // selection mode starts.
    tabs.y0 = l.operateMenuRoot ? static_cast<float>(l.operateMenuRoot->getHeight()) : 0.0f;
    tabs.y1 = l.topBarBack ? -static_cast<float>(l.topBarBack->getHeight()) : 0.0f;
    mSlidingTabs.setRect(mSlidingTabs.mRelativeRect, tabs);
    if (l.selectFileImage) l.selectFileImage->mOnClick = [this] { setSelectMode(true); };
    if (l.cancelSelectFileImage) l.cancelSelectFileImage->mOnClick = [this] { setSelectMode(false); };
    if (l.titleLabel)
        l.titleLabel->mOnClick = [] {
            if (!gGalleryPanel) return;
            gGalleryPanel->mMediaFromDialog.setVisible(true);
            gGalleryPanel->mMediaFromDialog.bringToFront();
        };
    if (source == 0 || source == 1) {
        // The camera has no favourites tab, so it gets three pages instead of four.
        const int n = source == 1 ? 3 : 4;
        if (mSlidingTabs.mContents) {
            mSlidingTabs.mContents->setRect(UIRect(0, float(n), 0, 1), UIRect());
            for (int i = 0; i < n; ++i) {
                mSlidingTabs.mPages.emplace_back(mSlidingTabs.mContents);
                // The contents are n views wide and page i takes the share from i/n to (i+1)/n.
                // With four tabs, page 1 covers 0.25 to 0.5 of four widths, exactly one view.
                mSlidingTabs.mPages.back().setRect(UIRect(float(i) / n, float(i + 1) / n, 0, 1), UIRect());
            }
        }
        if (mSlidingTabs.mTabButtonGroup) {
            mSlidingTabs.mTabButtonGroup->setItems(std::list<std::string>(kTabSnippets, kTabSnippets + n));
            mSlidingTabs.mTabButtonGroup->setCheckIndex(0, false);
            mSlidingTabs.mTabButtonGroup->updateLayout();
        }
        // Also bounded by the pages really made: without mContents there are none, and no list is
        // created.
        for (int j = 0; j < n && j < static_cast<int>(mSlidingTabs.mPages.size()); ++j) {
            UIBase* page = &mSlidingTabs.mPages[j];
            const auto filter = static_cast<MediaList::FILTER>(j);
            if (source == 1) {
                if (l.titleLabel) l.titleLabel->setText("Camera\xEE\x80\x82");
                mLists.push_back(std::make_unique<MediaListFromCamera>(page, filter));
            } else {
                if (l.titleLabel) l.titleLabel->setText("gallery_tab_downloaded\xEE\x80\x82");
                mLists.push_back(std::make_unique<MediaListFromApp>(page, filter));
            }
            // Set only after the list's constructor has run, so code reached from there, such as
            // refresh() or reset(), must cope without mTabs.
            mLists.back()->mTabs = this;
        }
    }
    mSlidingTabs.scrollBy(0);
    // Comes last because it needs the lists and pages in place; it brings bars, buttons and title
    // into the browsing state.
    setSelectMode(false);
}

MediaListTabs::~MediaListTabs() {
    // The lists were built on pages inside mSlidingTabs, so they go while those pages still exist;
    // members are destroyed only after this body.
    mLists.clear();
    mHomeMenu.reset();
}

MediaList* MediaListTabs::currentList() {
    // A view not laid out yet has no width; returning null avoids a division by zero, and callers
    // treat null as no selection.
    const float width = mSlidingTabs.mRect.x1 - mSlidingTabs.mRect.x0;
    if (!mSlidingTabs.mContents || width <= 0) return nullptr;
    // The contents move left as the user pages right. With a width of 1080, x0 = -2160 gives page
    // 2, and x0 = -1700 in mid-swipe gives -1.57, which rounds to page 2 as well.
    const long page = -std::lroundf(mSlidingTabs.mContents->mAbsoluteRect.x0 / width);
    if (page < 0 || page >= static_cast<long>(mLists.size())) return nullptr;
    return mLists[page].get();
}

void MediaListTabs::setSelectMode(bool on) {
    show(mLayout.operateMenuRoot, on);
    show(mLayout.selectFileTitle, on);
    show(mLayout.cancelSelectFileImage, on);
    show(mLayout.titleLabel, !on);
    show(mLayout.selectFileImage, !on);
    // The tab buttons disappear while selecting, which takes away that way of switching to a list
    // that is not in selection mode.
    show(mSlidingTabs.mTabButtonGroup, !on);
    // The list changes mode before the count is taken, so the title and buttons reflect the
    // selection it has afterwards.
    if (MediaList* list = currentList()) list->setSelectMode(on);
    updateSelectionCount();
}

void MediaListTabs::updateSelectionCount() {
    MediaList* list = currentList();
    const int n = list ? static_cast<int>(list->selectedFileItems().size()) : 0;
    for (ImageLabel* button : {mLayout.deleteButton, mLayout.downloadButton, mLayout.collectButton}) {
        // Without a selection the buttons are disabled, and usable() then makes their click
        // handlers do nothing.
        if (button) button->mDisable = n == 0;
    }
    if (mLayout.selectFileTitle) {
        char text[64];
        // The translated "selected_n_item" serves as the format and must take exactly one int. The
        // other text goes through "%s", so a percent sign in it is harmless, and snprintf cuts
        // either at 63 bytes.
        if (n > 0)
            std::snprintf(text, sizeof text, getLocalizedText("selected_n_item"), n);
        else
            std::snprintf(text, sizeof text, "%s", getLocalizedText("not_selected"));
        mLayout.selectFileTitle->setLiteralText(text);
    }
    if (list && mLayout.collectButton) {
        // Grey while the selection holds something uncollected, blue otherwise.
        // collectSelectedFile asks the same question, so the colour tells which way a tap will
        // switch the selection.
        mLayout.collectButton->color = list->hasUncollectedSelection()
                                           ? std::vector<float>{0.4f, 0.4f, 0.4f, 1}
                                           : std::vector<float>{0.12f, 0.63f, 0.89f, 1};
    }
}

void MediaListTabs::refreshLists() {
    for (auto& list : mLists) list->refreshItems();
}

void MediaListTabs::confirmDelete() {
    if (!usable(mLayout.deleteButton)) return;
    MediaList* list = currentList();
    const int n = list ? static_cast<int>(list->selectedFileItems().size()) : 0;
    char text[256];
    // The same rule as for the title: "delete_n_item" is a format for one int.
    std::snprintf(text, sizeof text, getLocalizedText("delete_n_item"), n);
    if (!gGalleryPanel || !gGalleryPanel->host().showMessageDialog) return;
    gGalleryPanel->host().showMessageDialog("deleteOption", text, "ConfirmOption", "cancelOption",
                                            [this](bool confirmed) {
                                                // Declining leaves selection mode on, so the user's
                                                // choice of rows is kept.
                                                if (!confirmed) return;
                                                // The list and the button are looked up again
                                                // because both may have changed while the dialog was
                                                // open.
                                                MediaList* current = currentList();
                                                if (current && usable(mLayout.deleteButton))
                                                    current->deleteSelectedFile(nullptr);
                                                setSelectMode(false);
                                            });
}

void MediaListTabs::runBottomAction(ImageLabel* button, void (MediaList::*action)()) {
    if (!usable(button)) return;
    // The member pointer names a virtual method of MediaList, so the call reaches the override of
    // the actual list.
    if (MediaList* list = currentList()) (list->*action)();
    // Selection mode ends only after the action, which still has to read the selected rows.
    setSelectMode(false);
}

}  // namespace Editor
