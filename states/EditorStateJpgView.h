#pragma once
// The photo state (mode 14): one photo at a time in the player, with a strip of thumbnails for a
// photo group (an interval "_itp" or burst "_btp" group, on the computer or still on the
// camera), the transfer of a photo from the camera into the per-user "temp" folder behind a
// modal progress dialog, the thumbnails fetched into the gallery's thumbnail cache, the
// auto-rotation notice, the photo export, and on the phone forms the photo's view kept as a
// make-point key frame at time 0.
//
// Threads: the UI thread, except the photo worker (JpgDownloader, "downloadJpgRun") and the
// thumbnail worker ("downloadThumbs"), which change widgets only through posted tasks.
#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "states/EditorStateEditBase.h"
#include "states/JpgDownloader.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBar.h"
#include "ui/TextLabel.h"
#include "ui/TextureCache.h"

namespace Editor {

class EditorStateJpgView : public EditorStateEditBase {
public:
    // The modal transfer dialog: a dimmed screen, a small panel, a progress bar and "Opening...".
    class LoadingDialog : public UIBase {
    public:
        explicit LoadingDialog(UIBase* parent);
        ~LoadingDialog() override;
        // Any thread: the bar's fill, 0 to 1; below 0 (no total known) a sweeping segment.
        void setProgress(float progress);
        void drawSelf(UIPrograme& ctx) override;

        ColorLabelBlockEvent mBackground;
        ColorLabel mPanel;
        ColorLabel mTrack;
        ColorLabel mFill;
        TextLabel mText;

    private:
        bool mIndeterminate = false;
    };

    class ChildFileList;

    // One thumbnail of the strip; a click shows its photo.
    class ChildFileItem : public UIBase {
    public:
        ChildFileItem(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints, int index,
                      ChildFileList* list);
        ~ChildFileItem() override;
        bool onClick(float clickCount) override;
        // Worker thread: decodes a thumbnail file and hands it to the UI thread.
        void onThumbDownload(const std::filesystem::path& file);

        int mIndex;
        ChildFileList* mList;
        ImageBase::TextureInfo mThumbTexture;
        ImageLabel mImage;
    };

    // The photo strip of a group.
    class ChildFileList : public UIBase {
    public:
        ChildFileList(EditorStateJpgView* owner, const UIRect& relative, const UIRect& absolutePoints,
                      const std::string& namesText);
        ~ChildFileList() override;
        // Frames item `index` and shows its photo (local at once, else through a transfer).
        void select(int index);

        EditorStateJpgView* mOwner;
        ColorLabelBlockEvent mBackground;
        ScrollBar mScrollBar;
        UIBase mContent;
        ColorLabel mSelectFrame;
        std::deque<ChildFileItem> mItems;
        std::vector<std::string> mNames;
        std::atomic<bool> mRunning{true};
        std::unique_ptr<std::thread> mThumbThread;

    private:
        void downloadThumbRun(std::string urlPrefix, std::string folder);
    };

    explicit EditorStateJpgView(UIBase* parent);
    ~EditorStateJpgView() override;

    void drawSelf(UIPrograme& ctx) override;
    void onSDLMessage(const SDL_Event& e) override;
    int onConfirm() override;
    void onKeyFrameStart(KeyFrameBase* keyFrame) override;
    void onBackButton(bool ask) override;
    void onExport() override;

    // Shows the photo at a URL or path once it is in the temporary folder.
    void requestJpgFile(const std::string& urlOrPath);

    // The local folder for a group's thumbnails: the gallery thumbnail folder joined with the
    // group's name (the text after the last separator of `groupPath`); empty when that name
    // may not be joined to a folder.
    static std::string thumbnailFolder(const std::string& galleryThumbDir, const std::string& groupPath);

    ImageLabelAutoHide mRotateTip;
    TextLabel mRotateTipText;
    std::unique_ptr<ChildFileList> mChildFileList;
    LoadingDialog mLoadingDialog;

private:
    std::unique_ptr<JpgDownloader> mDownloader;
};

}  // namespace Editor
