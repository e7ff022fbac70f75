#pragma once
// The gallery page of the app-host form: one MediaListTabs per source (0 the media downloaded to
// this computer, 1 the files on the connected camera), chosen in a bottom sheet, and the road by
// which a list row opens in the editor. For a camera recording that misses its small companion
// files ("preview.mp4", "stabilization") locally, a thread of its own fetches them into "medias"
// with the waiting dialog's progress, then the recording opens with its lens files read straight
// from the camera. There is at most one page; gGalleryPanel points at it while it lives.
//
// Threads: the page, its dialog and the open road run on the UI thread. The group-download
// threads read only their own job and reach the UI thread through the host's postToMainWindow.
// postToGallery may be called from any thread.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gallery/GalleryHost.h"
#include "gallery/MediaList.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/LayoutBase.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class MediaListTabs;

class GalleryPanel : public UIBase {
public:
    // The source choice, a sheet at the bottom over a dimmed page.
    class MediaFromDialog : public UIBase {
    public:
        explicit MediaFromDialog(UIBase* parent);
        ~MediaFromDialog() override;
        // Checks item `index` (without the group's callback), shows its text with the U+E001
        // glyph as the title, hides the dialog and, with notify, calls mOnSelect.
        void select(int index, bool notify);

        struct Layout : LayoutBase {
            explicit Layout(MediaFromDialog* dialog);
            UIBase* background = nullptr;
            ButtonGroup* buttonGroup = nullptr;
            TextLabel* title = nullptr;
        };
        Layout mLayout;
        std::function<void(int index, const std::string& text)> mOnSelect;
    };

    GalleryPanel(UIBase* parent, GalleryHost host);
    ~GalleryPanel() override;

    // 0 downloaded, 1 camera; other values are ignored. The source's tabs are made on first use.
    void showMediaList(int source);
    // Opens a list row in the editor (see the .cpp for the argument texts per kind).
    void openMediaItem(const std::string& url, const std::filesystem::path& localPath,
                       const MediaList::FileItemData& data, const std::string& extra,
                       MediaList::FileItem* row);
    // Adds the camera-row options to the text and hands it to the main window.
    void openFileImpl(const std::string& args);
    // Replaces the camera source's tabs by a fresh instance (the camera's device page closed).
    void resetCameraList();
    const GalleryHost& host() const { return mHost; }

    // Any thread: queues the task on the page while it exists; it runs in the page's draw.
    static void postToGallery(std::function<void()> task);

    GalleryHost mHost;
    ColorLabel mBackground;
    std::array<std::unique_ptr<MediaListTabs>, 2> mLists;
    MediaListTabs* mCurrentList = nullptr;
    MediaFromDialog mMediaFromDialog;
    ColorLabelBlockEvent mBusyOverlay;
    ColorLabel mBusyBox;
    TextLabel mBusyText;
    MediaList::FileItem* mCurrentItem = nullptr;  // the row last opened; cleared when it goes

private:
    void downloadFile(const std::string& url, const std::filesystem::path& folder,
                      const std::vector<std::string>& names, const std::string& args);
};

extern GalleryPanel* gGalleryPanel;

// The companion files of a recording that its opening fetches, in the order of its child names:
// "preview.mp4" and "stabilization" when listed and missing in `folder`.
std::vector<std::string> missingCompanionFiles(const std::vector<std::string>& childNames,
                                               const std::filesystem::path& folder);

}  // namespace Editor
