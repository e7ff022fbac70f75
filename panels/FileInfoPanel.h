#pragma once
// The modal panel listing the properties of one media item: name, kind, capture time, duration,
// size, photo-group count and total size, resolution, frame rate and camera, one row each. The
// explorer opens it for a file of its list, the editor for the open media. The media is read
// once, while the panel is built; a value the media cannot supply shows as an empty value. A
// click outside the box, the back key or the back image closes it; the owner keeps it hidden
// until it builds the next one.
//
// Threads: UI thread only (the folder of a photo group is scanned while the panel is built).
#include <memory>
#include <string>
#include <vector>

#include "media/StitchInfo.h"
#include "ui/BlurLabelBlockEvent.h"

namespace Editor {

class ColorLabelBlockEvent;
class ImageLabel;
class TextLabel;

// The kind of a media file as a localisation tag (the burst kind is a literal text), from its
// size and the tags in its name or working folder.
std::string fileKindTag(const StitchVideo::StitchInfo& media);

// One (tag, value) row of the panel, in display order. `literal` marks a value read from the
// media (names, times, sizes, camera model): it is shown as it stands, never looked up.
struct FileInfoRow {
    std::string tag;
    std::string value;
    bool literal = true;
};
// The rows of `media` on the current device form, in the panel's order.
std::vector<FileInfoRow> fileInfoRows(const StitchVideo::StitchInfo& media);
// The size of a folder's files: two decimals and "MB", or "GB" from 1024 MB on.
std::string folderSizeText(float megabytes);

// The back key of the information panels: the system back key (270) tells the host (when one is
// installed) and hides `panel`; true for that key, false for any other.
bool closeInfoPanelOnBack(UIBase& panel, SDL_Scancode key);

class FileInfoPanel : public BlurLabelBlockEvent {
public:
    // One row spanning the box: the tag at the left, the value at the right.
    class FileInfo : public UIBase {
    public:
        FileInfo(UIBase* parent, const char* tag, const char* value, bool literalValue);
        ~FileInfo() override;
        std::unique_ptr<TextLabel> mTag;
        std::unique_ptr<TextLabel> mValue;
    };

    FileInfoPanel(UIBase* parent, const StitchVideo::StitchInfo& media);
    ~FileInfoPanel() override;

    // The system back key (270) closes the panel and is consumed; other keys are declined.
    bool onKeyDown(SDL_Scancode key) override;
    void onOutsideClicked();
    // Hides the panel, then asks the host for the more-information panel of the open media.
    void onBackClicked();

    std::unique_ptr<ColorLabelBlockEvent> mBox;
    std::unique_ptr<ImageLabel> mBack;
    std::unique_ptr<TextLabel> mTitle;
    std::vector<std::unique_ptr<FileInfo>> mRows;
    bool mPhotoGroup = false;  // the media is an interval or burst photo group
};

}  // namespace Editor
