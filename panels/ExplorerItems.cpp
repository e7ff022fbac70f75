/*
 * Builds the grid's tiles and month headers and carries a tile from its background picture to its
 * finished look. The FileItem constructor picks the pictures, shortens the name and, for media,
 * asks the host for a thumbnail, handing over the address of thumbSlot. A later drawSelf takes the
 * picture out of that slot and makes a GL texture the tile owns. A click changes the tile's own
 * selection first, then gExplorerPanel settles the other rows and the buttons. gLastClickedPath is
 * shared with the panel and decides in refreshMarks whether a tile is selected.
 */
#include "panels/ExplorerItems.h"

#include <SDL.h>

#include <cmath>
#include <system_error>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "media/StitchInfo.h"
#include "panels/ExplorerTexts.h"
#include "panels/ExplorerThumbRender.h"
#include "ui/ColorLabel.h"

namespace fs = std::filesystem;

namespace Editor {

namespace {

const std::vector<float> kWhite{1, 1, 1, 1};

// An unknown name leaves the label's present picture in place instead of blanking it.
void showImage(ImageLabel& label, const char* name) {
    const unsigned id = explorerImageId(name);
    if (id != 0) label.setTexture(id);
}

std::unique_ptr<ImageLabel> makeMark(UIBase* parent, const UIRect& corner, int posX, int posY,
                                     const char* name) {
    auto mark = std::make_unique<ImageLabel>(parent, corner, posX, posY, explorerImageId(name), 0);
    return mark;
}

bool ctrlHeld() {
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

}  // namespace

unsigned explorerImageId(const char* name) {
    auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : static_cast<unsigned>(it->second);
}

// Anchors the row, without a size, to the top left corner of the content. layoutRows keeps this
// anchor and replaces only the offsets.
ExplorerPanel::ItemBase::ItemBase(UIBase* parent, const std::tm& itemDate) : UIBase(parent), date(itemDate) {
    setRect(UIRect(0, 0, 1, 1), UIRect(0, 0, 0, 0));
}

ExplorerPanel::ItemBase::~ItemBase() {
    selectionOverlay.reset();
}

ExplorerPanel::DateItem::DateItem(UIBase* parent, const std::tm& itemDate)
    : ItemBase(parent, itemDate),
      label(this, UIRect(0, 0, 0, 0), 4, 12, dateHeaderText(itemDate).c_str(), 16, kWhite, 10000, 1, 0) {}

void ExplorerPanel::DateItem::drawSelf(UIPrograme&) {}

ExplorerPanel::FileItem::FileItem(UIBase* parent, const fs::path& itemPath, const std::tm& itemDate,
                                  int itemKind, ExplorerHost* explorerHost)
    : ItemBase(parent, itemDate),
      path(itemPath),
      thumbLabel(this, UIRect(0.5f, 0.5f, 1, 1), 0, -4, explorerImageId("explorerpanel_videoitem_back"), 0),
      typeIcon(&thumbLabel, UIRect(0, 0, 1, 1), 5, -3, 0, 0),
      durationBacking(&thumbLabel, UIRect(0, 0, 0, 0), UIRect(0, 0, 0, 0), {0, 0, 0, 0.6f}),
      durationLabel(&durationBacking, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, nullptr, 12, kWhite, 10000, 1, 0),
      nameLabel(this, UIRect(0.5f, 0.5f, 1, 1), 0, -110, nullptr, 12, kWhite, 100, 1, 0),
      kind(itemKind),
      host(explorerHost) {
    thumbLabel.setRadius(3);
    durationBacking.mPosX = 3;
    durationBacking.mPosY = 2;
    durationBacking.setRadius(2);
    const std::string utf8 = path.string();
    mHelpTip = path.filename().string();

    StitchVideo::StitchInfo source;
    source.url = utf8;
    // Kind Other gets the folder background and no type icon, which also covers unrecognised files
    // from a network folder's unfiltered list. A tile with a kind that passes neither isJpg nor
    // isVideo gets the 360 video icon.
    if (kind != Other && source.isJpg()) {
        showImage(thumbLabel, "explorerpanel_imageitem_back");
        isStitchedName = StitchVideo::endsWithIgnoreCase(utf8, "_s.jpg");
        showImage(typeIcon,
                  isStitchedName ? "explorerpanel_fileitem_photo360" : "explorerpanel_fileitem_photoplane");
    } else if (kind != Other && source.isVideo()) {
        isStitchedName = StitchVideo::endsWithIgnoreCase(utf8, "_s.mp4");
        showImage(typeIcon,
                  isStitchedName ? "explorerpanel_fileitem_videovlog" : "explorerpanel_fileitem_videoplane");
    } else if (kind != Other) {
        showImage(typeIcon, "explorerpanel_fileitem_video360");
    } else {
        showImage(thumbLabel, "explorerpanel_diritem_back");
    }

    std::error_code error;
    // A dot in a folder's name starts no extension: folder "trip.day1" keeps its name, while file
    // "a.b.mp4" shows as "a.b".
    const std::string name = fs::is_directory(path, error) ? path.filename().string()
                                                           : path.filename().replace_extension().string();
    nameLabel.setText(name.c_str());
    // The callback tries a text and reports its line count at 15 points a line: 120 pixels at a
    // UI_SCALE of 2 are 60 points, so 4 lines. updateLayout comes before getHeight so that the
    // height belongs to the new text.
    shortenExplorerName(name, [this](const std::string& shown) {
        nameLabel.setText(shown.c_str());
        nameLabel.updateLayout();
        return static_cast<int>(std::lround(nameLabel.getHeight() / UI_SCALE / 15.0f));
    });
    durationBacking.setVisible(false);
    // setSelected measures the tile's and the name's rectangles, so the layout is settled before
    // refreshMarks.
    updateLayout();

    if (kind != Other && host && host->requestThumb) host->requestThumb(utf8, &thumbSlot);
    refreshMarks();
}

ExplorerPanel::FileItem::~FileItem() {
    // Withdraws the request while the slot still exists; a picture delivered later would land in
    // freed memory.
    if (host && host->cancelThumbs) host->cancelThumbs(&thumbSlot);
    panoEditMark.reset();
    editedMark.reset();
    favoriteMark.reset();
    // Acts on the current GL context, so a tile has to be destroyed where that context is current.
    if (thumbTexture.texture != 0) glDeleteTextures(1, &thumbTexture.texture);
}

void ExplorerPanel::FileItem::drawSelf(UIPrograme& ctx) {
    std::unique_ptr<FileItemThumb> holder = thumbSlot.take();
    if (!holder) return;
    showMediaValues(holder->mediaHeight, holder->durationUs);
    const int width = static_cast<int>(std::lround(thumbLabel.mRect.x1 - thumbLabel.mRect.x0));
    const int height = static_cast<int>(std::lround(thumbLabel.mRect.y1 - thumbLabel.mRect.y0));
    if (width <= 0 || height <= 0) return;
    const GLuint texture = renderExplorerThumb(ctx, *holder, width, height);
    if (thumbTexture.texture != 0) glDeleteTextures(1, &thumbTexture.texture);
    thumbTexture.texture = texture;
    thumbTexture.width = static_cast<uint32_t>(thumbLabel.getWidth());
    thumbTexture.height = static_cast<uint32_t>(thumbLabel.getHeight());
    // The label drops the registry image and points at thumbTexture without owning it; both belong
    // to this tile, so the address stays valid.
    thumbLabel.textureId = 0;
    thumbLabel.texture = &thumbTexture;
    thumbLabel.updateLayout();
}

void ExplorerPanel::FileItem::refreshMarks() {
    setFavoriteMark(host && host->isFavorite && host->isFavorite(path.string()));
    // Dropping the overlay first makes the next line build a new one, measured against the present
    // layout.
    setSelected(false);
    if (!gLastClickedPath.empty() && path == gLastClickedPath) setSelected(true);
    editedMark.reset();
    const std::string keyFrames = StitchVideo::StitchInfo::getKeyFrameFilePath(path.string());
    std::error_code error;
    if (!keyFrames.empty() && fs::exists(keyFrames, error)) {
        editedMark = makeMark(&thumbLabel, UIRect(1, 1, 1, 1), -5, -5, "explorerpanel_fileitem_edit");
    }
    StitchVideo::StitchInfo source;
    source.url = path.string();
    panoEditMark.reset();
    if (source.isVideo() && isStitchedName) {
        // Sits 24 points left of the edited mark if there is one (-29 against -5), so editedMark
        // must be settled first.
        panoEditMark = makeMark(&thumbLabel, UIRect(1, 1, 1, 1), editedMark ? -29 : -5, -5,
                                "explorerpanel_panovideo_edit");
    }
}

void ExplorerPanel::FileItem::setFavoriteMark(bool on) {
    if (on && !favoriteMark) {
        favoriteMark = makeMark(&thumbLabel, UIRect(1, 1, 0, 0), -5, 4, "explorerpanel_fileitem_collected");
    } else if (!on) {
        favoriteMark.reset();
    }
}

void ExplorerPanel::FileItem::setSelected(bool selected) {
    if (selected && !selectionOverlay) {
        // From the tile's top down to 2 points below the name.
        const float depth = (mRect.y1 - nameLabel.mRect.y0) / UI_SCALE + 2.0f;
        // Hangs from the tile's top edge. With y1 at 300, the name's y0 at 100 and a UI_SCALE of
        // 2, depth is 200 / 2 + 2 = 102 points.
        selectionOverlay = std::make_unique<ColorLabel>(this, UIRect(0, 1, 1, 1), UIRect(0, 0, -depth, 0),
                                                        std::vector<float>{0.2f, 0.2f, 0.2f, 1});
        selectionOverlay->setRadius(5);
        // The overlay is opaque and newer than the picture and the name, so without this it would
        // cover them.
        selectionOverlay->sendToBack();
    } else if (!selected) {
        selectionOverlay.reset();
    }
}

void ExplorerPanel::FileItem::showMediaValues(int64_t mediaHeight, int64_t durationUs) {
    // A duration of 0 leaves the plate hidden, and the label inside it too.
    if (durationUs != 0) {
        durationLabel.setText(durationText(durationUs).c_str());
        // Two points of plate left and right of the text, one above and below.
        durationBacking.mWidth = static_cast<int32_t>(std::ceil(durationLabel.getWidth() / UI_SCALE)) + 4;
        // Label sizes are in pixels, plate sizes in points: a text 61 pixels wide at a UI_SCALE of
        // 2 makes the plate ceil(30.5) + 4 = 35 wide.
        durationBacking.mHeight = static_cast<int32_t>(std::ceil(durationLabel.getHeight() / UI_SCALE)) + 2;
        durationBacking.setVisible(true);
    }
    if (mediaHeight == 1224) showImage(typeIcon, "explorerpanel_fileitem_videoslow");
    thumbLabel.updateLayout();
}

bool ExplorerPanel::FileItem::onClick(float clickCount) {
    gLastClickedPath = path;
    const bool ctrl = ctrlHeld();
    if (!ctrl) {
        setSelected(true);
    } else {
        setSelected(!isSelected());
    }
    // Comes after this tile's own change, because updateSelection counts the rows as they stand.
    // Without Ctrl it deselects all rows but this one.
    if (gExplorerPanel) gExplorerPanel->updateSelection(ctrl, this);
    if (clickCount == 2 && host && host->open) host->open(path.string(), true);
    return true;
}

}  // namespace Editor
