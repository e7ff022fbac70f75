#pragma once
// The rows of the explorer's grid: a tile per folder or media file and a header per year and
// month, children of the scroll area's content and owned by the panel. A tile shows its
// background picture until the list-thumbnail worker's picture arrives, its type icon, the
// duration of a video, its name shortened to four lines, and the favourite and edited marks.
//
// Threads: UI thread only.
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "camera/FileItemThumb.h"
#include "panels/ExplorerHost.h"
#include "panels/ExplorerPanel.h"
#include "ui/ColorLabel.h"
#include "ui/ImageBase.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"
#include "ui/TextureCache.h"
#include "ui/UIBase.h"

namespace Editor {

class ColorLabel;

// The registry id of an image name; 0 when the registry has none.
unsigned explorerImageId(const char* name);

class ExplorerPanel::ItemBase : public UIBase {
public:
    ItemBase(UIBase* parent, const std::tm& date);
    ~ItemBase() override;
    virtual bool isDateItem() const { return false; }
    virtual void setSelected(bool selected) { (void)selected; }
    bool isSelected() const { return selectionOverlay != nullptr; }

    std::tm date{};
    std::unique_ptr<ColorLabel> selectionOverlay;
};

class ExplorerPanel::DateItem : public ItemBase {
public:
    DateItem(UIBase* parent, const std::tm& date);
    bool isDateItem() const override { return true; }
    void drawSelf(UIPrograme& ctx) override;

    TextLabel label;
};

class ExplorerPanel::FileItem : public ItemBase {
public:
    FileItem(UIBase* parent, const std::filesystem::path& path, const std::tm& date, int kind,
             ExplorerHost* host);
    ~FileItem() override;
    // Turns a waiting thumbnail into the tile's own picture.
    void drawSelf(UIPrograme& ctx) override;
    bool onClick(float clickCount) override;
    void setSelected(bool selected) override;

    // Favourite mark, selection from gLastClickedPath, edited marks.
    void refreshMarks();
    void setFavoriteMark(bool on);
    // The duration and slow-motion look of a finished thumbnail's media.
    void showMediaValues(int64_t mediaHeight, int64_t durationUs);

    std::filesystem::path path;
    FileItemThumbSlot thumbSlot;          // the worker's picture, taken on the next draw
    ImageBase::TextureInfo thumbTexture;  // the tile's own picture; texture 0 until made
    ImageLabel thumbLabel;
    ImageLabel typeIcon;
    // A dark translucent plate behind the duration, sized to it, so that the white text reads on
    // a bright picture too; hidden with the duration.
    ColorLabel durationBacking;
    TextLabel durationLabel;
    TextLabel nameLabel;
    std::unique_ptr<ImageLabel> favoriteMark;
    std::unique_ptr<ImageLabel> editedMark;
    std::unique_ptr<ImageLabel> panoEditMark;
    bool isStitchedName = false;
    int kind = 0;
    ExplorerHost* host = nullptr;  // the panel's; outlives the tile
};

}  // namespace Editor
