/*
 * Shows the details of one media file as a box of tag and value rows over a view that takes clicks
 * outside the box. The media record is first turned into a plain list of rows, and the panel then
 * makes one pair of labels per row and sizes the box by their number. On the desktop form the box
 * is centred; on other forms it is a sheet at the bottom edge. Closing only hides the panel, and
 * for interval and burst photos the host callback is told of opening and of a click outside.
 */
#include "panels/FileInfoPanel.h"

#include <cstdio>
#include <filesystem>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "panels/ExplorerTexts.h"
#include "panels/PanelsHost.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

namespace {

// Case-sensitive, and matches anywhere: in a path, a directory name counts as much as the file
// name.
bool holds(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The first tag in table order wins, not the first in the text, so a text with several tags gets
// the kind listed earliest. Returns nullptr when no tag is found, which lets the caller try
// another text.
const char* kindOfNameTags(const std::string& text) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"_btp", "连续拍照"},         {"_itp", "IntervalPhotoInfo"}, {"_tlv_", "TimelapseInfo"},
        {"_plv_", "FlatVideoInfo"},   {"_ssv_", "SplitScreenInfo"},  {"_lpv_", "LoopRecordingInfo"},
        {"_vlv_", "VlogInfo"},        {"_smv_", "SlowMotionInfo"},   {"_stp_", "StreetPhotoInfo"},
        {"_stv_", "VideoInfo"},       {"_qtv_", "QuickEditInfo"},    {"_nv_", "panoVideoInfo"},
        {"_np_", "RegularPhotoInfo"}, {"_plp_", "FlatPhotoInfo"},
    };
    for (const auto& [tag, kind] : kinds) {
        if (holds(text, tag)) return kind;
    }
    return nullptr;
}

// Without device information the form counts as desktop.
bool isDesktop() {
    return !gDeviceInfo || gDeviceInfo->hasForm(FORM_DESKTOP);
}

constexpr float kBoxWidth = 400;

}  // namespace

// The shape is tested before the name tags: a 1920 x 1080 .mp4 is flat (2160 is not 1920, 1080 is
// not 3840), so with "_tlv_" in its path it is still "FlatVideoInfo". A size of 0 x 0 passes as
// panoramic and is left to the tags.
std::string fileKindTag(const StitchVideo::StitchInfo& media) {
    const std::string& url = media.url;
    const int64_t w = media.width, h = media.height;
    const bool panoramic = 2 * h == w || h == 2 * w;
    if ((media.isJpg() || media.isVideo()) && !panoramic) {
        if (holds(url, ".jpg")) return "FlatPhotoInfo";
        if (holds(url, ".mp4")) {
            if (holds(url, "_ssv_")) return "SplitScreenInfo";
            if (holds(url, "_qtv_")) return "QuickEditInfo";
            return "FlatVideoInfo";
        }
    }
    // The path is asked before the working directory; flat media with neither extension also
    // arrive here.
    if (const char* kind = kindOfNameTags(url)) return kind;
    if (const char* kind = kindOfNameTags(media.workDir)) return kind;
    return gPlayerMode && holds(url, ".jpg") ? "panoJpgInfo" : "panoVideoInfo";
}

// Switches unit at 1024 exactly: 1023.5 gives "1023.50MB", 1536 gives "1.50GB".
std::string folderSizeText(float megabytes) {
    char text[48];
    if (megabytes >= 1024.0f) {
        std::snprintf(text, sizeof text, "%.2fGB", megabytes / 1024.0f);
    } else {
        std::snprintf(text, sizeof text, "%.2fMB", megabytes);
    }
    return text;
}

// The order of the pushes is the order on screen, and their number sets the height of the box. A
// plain video gives 8 rows, a plain JPEG 6, as duration and frame rate are left out.
std::vector<FileInfoRow> fileInfoRows(const StitchVideo::StitchInfo& media) {
    std::vector<FileInfoRow> rows;
    rows.push_back({"fileNameInfo", media.getFileName()});
    // False marks the value as a text tag, which the row passes to setText instead of
    // setLiteralText.
    rows.push_back({"fileTypeInfo", fileKindTag(media), false});
    rows.push_back({"captureTimeInfo", media.getDateTimeText()});
    if (!media.isJpg()) rows.push_back({"fileTimeInfo", durationText(media.durationUs)});
    rows.push_back({"fileSizeInfo", media.getFileSizeText()});
    if (media.isIntervalOrBurstPhoto()) {
        // Only the desktop form measures the folder around the file; elsewhere the total row
        // repeats the size text of the media itself.
        const std::string folder =
            isDesktop() ? std::filesystem::path(media.url).parent_path().string() : std::string();
        rows.push_back({"fileNumInfo", media.getFileNumText(folder)});
        rows.push_back({"fileToTalSizeInfo", isDesktop()
                                                 ? folderSizeText(StitchVideo::getFolderSizeMB(folder))
                                                 : media.getFileSizeText()});
    }
    rows.push_back({"resolutionInfo", media.getResolutionText()});
    if (!media.isJpg()) {
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.1ffps", media.fps);
        rows.push_back({"fpsInfo", fps});
    }
    rows.push_back({"captureCameraInfo", media.getCameraModeText()});
    return rows;
}

FileInfoPanel::FileInfo::FileInfo(UIBase* parent, const char* tag, const char* value, bool literalValue)
    : UIBase(parent) {
    const std::vector<float> black = {0, 0, 0, 1}, grey = {0.5f, 0.5f, 0.5f, 1};
    mTag = std::make_unique<TextLabel>(this, UIRect(0, 0, 0.5f, 0.5f), 16, 0, tag, 14, black, 10000, 0, 0);
    mValue =
        std::make_unique<TextLabel>(this, UIRect(1, 1, 0.5f, 0.5f), -16, 0, nullptr, 14, grey, 300, 2, 0);
    if (literalValue) {
        mValue->setLiteralText(value);
    } else {
        mValue->setText(value);
    }
    updateLayout();
}

FileInfoPanel::FileInfo::~FileInfo() {
    // The labels go before the row they sit in.
    mValue.reset();
    mTag.reset();
}

FileInfoPanel::FileInfoPanel(UIBase* parent, const StitchVideo::StitchInfo& media)
    : BlurLabelBlockEvent(parent) {
    mBox = std::make_unique<ColorLabelBlockEvent>(this, UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 0),
                                                  std::vector<float>{1, 1, 1, 1});
    const auto gotId = gTextureNames.find("exporting_back_button");
    mBack = std::make_unique<ImageLabel>(mBox.get(), UIRect(0, 0, 1, 1), 16, -10,
                                         gotId == gTextureNames.end() ? 0u : unsigned(gotId->second), 0);
    mBack->color = {0, 0, 0, 1};  // the light icon on the white box
    mTitle = std::make_unique<TextLabel>(mBox.get(), UIRect(0.5f, 0.5f, 1, 1), 0, -20, "fileInfo", 17,
                                         std::vector<float>{0, 0, 0, 1}, 10000, 1, 0);

    // Value 0 reports the opening of the panel for a photo group; onOutsideClicked reports 1 when
    // it closes.
    if (hostCallback && media.isIntervalOrBurstPhoto()) hostCallback(HOST_INFO_PANEL, 0, "", 0);

    const std::vector<FileInfoRow> rows = fileInfoRows(media);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto row = std::make_unique<FileInfo>(mBox.get(), rows[i].tag.c_str(), rows[i].value.c_str(),
                                              rows[i].literal);
        // Offsets run down from the top edge of the box, below 60 units for the title: row 0 spans
        // 60 to 100, row 1 spans 100 to 140.
        const float top = 60.0f + 40.0f * float(i);
        row->setRectScaled(UIRect(0, 1, 1, 1), UIRect(0, 0, -(top + 40.0f), -top));
        mRows.push_back(std::move(row));
    }

    // 60 for the title, 40 per row and 6 below the last: 8 rows give 386. Change it together with
    // the row offsets above.
    const float height = 40.0f * float(rows.size()) + 66.0f;
    if (isDesktop()) {
        mBox->setRectScaled(UIRect(0.5f, 0.5f, 0.5f, 0.5f),
                            UIRect(-kBoxWidth / 2, kBoxWidth / 2, -height / 2, height / 2));
        mBox->setRadius(14);
    } else {
        // The sheet grows by the navigation bar's height, so the rows sit higher by that much.
        const float sheet = height + float(gNavBarHeight);
        mBox->setRectScaled(UIRect(0, 1, 0, 0), UIRect(0, 0, 0, sheet));
        mBox->setRadius(std::vector<float>{0, 0, 14, 14});  // the two top corners
    }

    // Kept because the click handlers run after the constructor, when `media` is no longer at
    // hand.
    mPhotoGroup = media.isIntervalOrBurstPhoto();
    mOnClick = [this] { onOutsideClicked(); };
    mBack->mOnClick = [this] { onBackClicked(); };
    updateLayout();
}

FileInfoPanel::~FileInfoPanel() {
    // Children go before the box that is their parent.
    mRows.clear();
    mTitle.reset();
    mBack.reset();
    mBox.reset();
}

void FileInfoPanel::onOutsideClicked() {
    if (hostCallback && mPhotoGroup) hostCallback(HOST_INFO_PANEL, 1.0f, "", 0);
    setVisible(false);
}

void FileInfoPanel::onBackClicked() {
    setVisible(false);
    const PanelsHost& host = panelsHost();
    if (host.showMoreInfo) host.showMoreInfo();
}

// Takes any panel, so it reads the photo group state from gStitchInfo rather than from a member.
// Returns false for other keys, leaving the panel as it is.
bool closeInfoPanelOnBack(UIBase& panel, SDL_Scancode key) {
    if (static_cast<int>(key) != SDL_SCANCODE_AC_BACK) return false;
    if (hostCallback)
        hostCallback(HOST_INFO_PANEL, gStitchInfo.isIntervalOrBurstPhoto() ? 1.0f : 0.0f, "", 0);
    panel.setVisible(false);
    return true;
}

bool FileInfoPanel::onKeyDown(SDL_Scancode key) {
    return closeInfoPanelOnBack(*this, key);
}

}  // namespace Editor
