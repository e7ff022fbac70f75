/*
 * Builds the tool list once, in the constructor, from the key frame type, the media source and the
 * picture's proportions, and hands it to the button group as a list of item snippets. A tap comes
 * back through the group's callback to onItemChosen, which turns it into a download question, a
 * reset event or a new editor state. Since the list differs from media to media, items are
 * recognised by their icon and not by their position. drawSelf adjusts what is visible from the
 * play state and gKeyFrameManager.
 */
#include "panels/MenuPhone.h"

#include <nlohmann/json.hpp>

#include "base/CommandLine.h"
#include "base/HostCode.h"
#include "base/UserEvent.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/PlayState.h"
#include "ui/ScrollBar.h"
#include "ui/VerticalLayout.h"

namespace Editor {

MenuPhone::MenuPhone(UIBase* parent, KeyFrameType current) : MenuBase(parent) {
    mDrawDebug = -1;
    ButtonGroup* group = mLayout.menuBG;
    if (!group) return;
    group->onItemChecked = [this](const UIBase*, int index) { onItemChosen(index); };
    using namespace MenuIcon;
    const MenuSource source = menuSource();
    const int64_t w = gStitchInfo.width, h = gStitchInfo.height;
    std::list<std::string> items;
    if (current == KEYFRAME_MAKE_POINT) {
        items.push_back(menuItemSnippet(kCrop, "trimOption"));
        // Twice as high as wide, for example 2880 x 5760; such a video gets the same tools as
        // camera media, while other plain videos get only crop, download and reset.
        const bool tallVideo = source == MenuSource::Video && h == 2 * w;
        if (source == MenuSource::Photo) {
            if (isTwoToOne()) items.push_back(menuItemSnippet(kSplitScreen, "SplitOption"));
        } else if (source == MenuSource::CameraMedia || tallVideo) {
            // The order of this table is the order of the buttons in the bar.
            for (const auto& [icon, caption] : {std::pair{kHud, "HudOption"},
                                                {kTrack, "AiTrackingOption"},
                                                {kChangeSpeed, "variableSpeedOption"},
                                                {kFilter, "FilterOption"},
                                                {kColorCorrection, "ColorCorrectionOption"},
                                                {kStabilization, "StabilizationInfo"},
                                                {kSplitScreen, "SplitOption"}})
                items.push_back(menuItemSnippet(icon, caption));
        }
        if (source != MenuSource::Photo) addDownloadItem(items);
    } else if (current == KEYFRAME_JPG_VIEW) {
        // Camera media never counts as flat, whatever its proportions; a photo or video does
        // unless it is two to one. Flat media and interval or burst photos get no conversion item.
        const bool flat = (source == MenuSource::Photo || source == MenuSource::Video) && !isTwoToOne();
        if (!flat && !gStitchInfo.isIntervalOrBurstPhoto()) {
            const nlohmann::json item = {{"ui000", {{"textureId", kJpgToVideo}}},
                                         {"ui001", {{"text", "JpgToVideoInfo"}, {"warpLength", 70}}}};
            items.push_back(item.dump());
        }
        addDownloadItem(items);
    }
    // Reset is added for every state and always stands last; drawSelf hides it while there is
    // nothing to reset. For a state other than the two above it is the only item.
    items.push_back(menuItemSnippet(kReset, "resetOption"));
    group->setItems(items);
    // Works on the group's buttons, so it has to follow setItems.
    updateEditMenuButtons(group);
}

MenuPhone::~MenuPhone() = default;

void MenuPhone::addDownloadItem(std::list<std::string>& items) {
    // Without the option no item is added, and its number is not read. With it, a value such as 0
    // or 100 falls through all three branches and adds nothing either.
    if (!gCommandLine.has("show_downlond_button")) return;
    const int value = gCommandLine.getInt("show_downlond_button");
    if (value == -2) {
        const nlohmann::json item = {{"disable", true},
                                     {"ui000", {{"textureId", MenuIcon::kDownload}}},
                                     {"ui001", {{"text", "queueItemsInfo"}}}};
        items.push_back(item.dump());
    } else if (value == -1) {
        items.push_back(menuItemSnippet(MenuIcon::kDownload, "downloadOption"));
    } else if (value >= 101) {
        items.push_back(menuItemSnippet(MenuIcon::kHasDownload, "downloadedOption"));
    }
}

void MenuPhone::onItemChosen(int index) {
    ButtonGroup* group = mLayout.menuBG;
    if (!group || index < 0 || index >= static_cast<int>(group->mItems.size())) return;
    Button* item = group->mItems[size_t(index)];
    // The icon and the disabled state are taken from the button first; the index is only good for
    // the list the group holds now, hence the range test above.
    const int icon = menuItemIcon(item);
    const bool disabled = item->mDisable || (item->mParent && item->mParent->isDisabledInTree());
    // Index -1 leaves nothing checked, so tapping the same tool twice in a row counts as two
    // choices.
    group->setCheckIndex(-1, false);
    if (icon == menuIconId(MenuIcon::kDownload)) {
        const PanelsHost& host = panelsHost();
        // The queued item carries the same icon as the downloadable one, so only the disabled test
        // keeps a tap on it from opening the dialog.
        if (!disabled && host.showMessageDialog)
            host.showMessageDialog(
                "notifiInfo", "downTipsInfo", [this](bool ok) { onDownloadConfirmed(ok); }, "ConfirmOption",
                "cancelOption");
    } else if (icon == menuIconId(MenuIcon::kReset)) {
        pushUserEvent(ON_RESET_MAKE_POINT, 0, nullptr);
    } else {
        menuButtonToEditorState(icon);
    }
}

// The download itself is the gallery's current file item, which only an app host's build has;
// here a confirmation tells the host (none is installed) and leaves the editor.
void MenuPhone::onDownloadConfirmed(bool confirmed) {
    if (!confirmed) return;
    if (hostCallback) hostCallback(HOST_DOWNLOAD_CURRENT, 0, "", 0);
    const PanelsHost& host = panelsHost();
    if (host.back) host.back();
}

void MenuPhone::drawSelf(UIPrograme&) {
    MenuBaseLayout& l = mLayout;
    // Each frame starts from the hidden look, and the block below undoes it when nothing plays.
    // With no player installed the bar counts as paused and stays visible.
    if (l.background) l.background->color = {0, 0, 0, 0};
    if (l.scrollBar) l.scrollBar->setVisible(false);
    PlayStateHost* player = installedPlayStateHost();
    if (!player || !player->isPlaying()) {
        if (l.background) l.background->color = {0, 0, 0, 1};
        if (l.scrollBar) l.scrollBar->setVisible(true);
    }

    ButtonGroup* group = l.menuBG;
    if (!group) return;
    const int state = currentEditorStateType();
    // A state of 0 or below has no key frames to look for, so the reset item keeps the visibility
    // it had.
    if (state > 0) {
        bool hasKeyFrames = false;
        for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) hasKeyFrames = hasKeyFrames || k.type == state;
        const int reset = menuIconId(MenuIcon::kReset);
        bool changed = false;
        for (Button* item : group->mItems) {
            // Only a reset item whose visibility differs from the wanted one is touched, so the
            // scroll bar is called just on the frames where something changed.
            if (menuItemIcon(item) != reset || item->mVisible == hasKeyFrames) continue;
            item->setVisible(hasKeyFrames);
            changed = true;
        }
        if (changed && l.scrollBar) l.scrollBar->scrollBy(0);
    }

    if (l.moreButtonTib) l.moreButtonTib->setVisible(false);
    // Walks from the end to the last item that is really visible and judges by that one alone.
    // With the bar's right edge at 1080, an item ending at 1150 shows the hint; one ending at
    // 1080.05 does not, because 0.1 is allowed for rounding.
    for (auto it = group->mItems.rbegin(); it != group->mItems.rend(); ++it) {
        Button* item = *it;
        if (!item->mVisible || (item->mParent && !item->mParent->isVisibleInTree())) continue;
        if (l.moreButtonTib && l.background && item->mRect.x1 > l.background->mRect.x1 + 0.1f)
            l.moreButtonTib->setVisible(true);
        break;
    }
}

}  // namespace Editor
