/*
 * Brings a still photo to the player, either straight from a local file or through a downloader
 * that reports back by hooks. The constructor resets the view's camera, then requests a remote
 * photo or builds a thumbnail strip from the group's names; selecting a thumbnail takes the same
 * local-or-transfer path. The strip runs its own thread, which reads the name list and fills the
 * thumbnails from a cache folder or over HTTP. Decoding and network work stay on the workers,
 * while widget and texture changes are posted as tasks. Teardown ends the downloader first and
 * then joins the strip's thread.
 */
#include "states/EditorStateJpgView.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/UserEvent.h"
#include "camera/DownloadUtil.h"
#include "camera/HttpSupport.h"
#include "export/ExportSettingPanoJpg.h"
#include "gl/ProgramBase.h"
#include "media/ImageFile.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "player/PlayerPanel.h"
#include "render/PanoCamera.h"
#include "states/JpgGroupNames.h"
#include "states/SeekScale.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/LayoutManager.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace fs = std::filesystem;

namespace Editor {

namespace {

// Rotation speeds below this count as standing still, both when the notice is first shown and when
// drawSelf hides it.
constexpr float kNoRotation = 1.1920929e-7f;
constexpr int kItemPitch = 75;
constexpr int kItemSize = 70;
constexpr int kItemLeft = 10;
const std::vector<float> kWhite{1, 1, 1, 1};

// Uses the error-code overload, so a failing query does not throw; it yields file_type::none and
// counts as absent. A folder counts as existing.
bool fileExists(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

// Prefers the selected view and falls back to the first one. The result can be null, so callers
// test it.
PanoView* activePanoView() {
    if (!gExportView || gExportView->mPanoViews.empty()) return nullptr;
    for (auto& view : gExportView->mPanoViews)
        if (view && view->mSelected) return view.get();
    return gExportView->mPanoViews.front().get();
}

// Reads the first view, not the selected one, and gives 0 when there is none.
float firstAutoRotateSpeed() {
    if (!gExportView || gExportView->mPanoViews.empty() || !gExportView->mPanoViews.front()) return 0;
    return gExportView->mPanoViews.front()->mAutoRotateSpeed;
}

// The per-user folder of the gallery's group thumbnails; empty when SDL has no data folder.
std::string galleryThumbDir() {
    char* raw = SDL_GetPrefPath("tessary", "editor");
    if (!raw) return {};
    const fs::path folder = fs::path(raw) / "gallerythumb";
    // SDL allocated the text, so it goes back through SDL_free, after the path has copied it.
    SDL_free(raw);
    return folder.string();
}

// The photo's view: rx, ry, rz and scale of a make-point key frame from the view's camera.
void storeView(KeyFrameBase& k, const PanoView* view) {
    // Without a view the key frame keeps the parameters it already has.
    if (!view) return;
    k.params[0] = view->mCamera.mYaw;
    k.params[1] = view->mCamera.mPitch;
    k.params[2] = view->mCamera.mRoll;
    k.params[3] = view->mCamera.mZoom;
}

void showJpg(const std::string& path) {
    if (gPlayerPanel) gPlayerPanel->decodeState().setJpgFile(path);
    requestRedraw();
}

}  // namespace

// ---- the transfer dialog ----

EditorStateJpgView::LoadingDialog::LoadingDialog(UIBase* parent)
    : UIBase(parent),
      mBackground(this, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0), {0, 0, 0, 0.5f}),
      mPanel(&mBackground, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(-60, 60, -60, 60), {0.2f, 0.2f, 0.2f, 0.8f}),
      mTrack(&mPanel, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(-40, 40, 7, 13), {0.6f, 0.6f, 0.6f, 1}),
      mFill(&mTrack, UIRect(0, 0, 0, 1), UIRect(0, 0, 0, 0), {0.9f, 0.9f, 0.9f, 1}),
      mText(&mPanel, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, -20, "opening", 14, kWhite, 10000, 1, 0) {
    mPanel.mRadius.assign(4, 6 * UI_SCALE);
    // The track is 6 units high (7 to 13), so a radius of 3 rounds its ends completely.
    mTrack.mRadius.assign(4, 3 * UI_SCALE);
    mFill.mRadius.assign(4, 3 * UI_SCALE);
}

EditorStateJpgView::LoadingDialog::~LoadingDialog() = default;

// The mode flag changes inside the posted task too, so only the UI thread touches it. A progress
// of 0.25 sets the fill's right edge to a quarter of the track; values above 1 are held at 1.
void EditorStateJpgView::LoadingDialog::setProgress(float progress) {
    postTask([this, progress] {
        mIndeterminate = progress < 0;
        if (!mIndeterminate) mFill.setRect(UIRect(0, std::min(progress, 1.0f), 0, 1), mFill.mAbsoluteRect);
    });
    requestRedraw();
}

void EditorStateJpgView::LoadingDialog::drawSelf(UIPrograme&) {
    if (!mIndeterminate) return;
    // No total from the server: a third of the track sweeps across it, once a second.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The position depends on the clock alone, not on the number of draws: at 1250 ms the phase is
    // 0.25, so the segment runs from about 0.17 to 0.50 of the track.
    const float phase = static_cast<float>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000) / 1000.0f;
    // The start stays below 0.67, so with a length of 0.33 the segment never passes the end of the
    // track.
    const float start = phase * 0.67f;
    mFill.setRect(UIRect(start, start + 0.33f, 0, 1), mFill.mAbsoluteRect);
    // Each draw asks for the next one, which keeps the sweep moving until a known fraction clears
    // the flag.
    requestRedrawIn(30);
}

// ---- one thumbnail ----

EditorStateJpgView::ChildFileItem::ChildFileItem(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints,
                                                 int index, ChildFileList* list)
    : UIBase(parent),
      mIndex(index),
      mList(list),
      mImage(this, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, 60, kItemSize) {  // "explorerpanel_imageitem_back"
    setRectScaled(relative, absolutePoints);
    mImage.mRadius.assign(4, 6 * UI_SCALE);
}

EditorStateJpgView::ChildFileItem::~ChildFileItem() {
    // A zero texture name means no thumbnail was ever uploaded. Deleting needs the GL context, so
    // items are destroyed on the UI thread.
    if (mThumbTexture.texture) {
        const GLuint texture = mThumbTexture.texture;
        glDeleteTextures(1, &texture);
    }
}

bool EditorStateJpgView::ChildFileItem::onClick(float) {
    mList->select(mIndex);
    return true;
}

// Splits the work: reading and colour conversion happen on the calling worker, and only the
// texture upload is posted, because GL calls belong to the UI thread.
void EditorStateJpgView::ChildFileItem::onThumbDownload(const fs::path& file) {
    if (mIndex >= static_cast<int>(mList->mItems.size())) return;
    cv::Mat image = imreadUtf8(file.string(), cv::IMREAD_COLOR);
    // A file that cannot be decoded leaves the item with its current picture.
    if (image.empty()) return;
    cv::Mat rgb;
    // OpenCV decodes to BGR order, while the texture is created from RGB.
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    // The copied Mat shares the pixel buffer by reference count, which keeps it alive until the
    // task has run.
    postTask([this, rgb] {
        const GLuint texture = createRgbTexture(rgb.cols, rgb.rows, rgb.data);
        // An item can receive a thumbnail again; the earlier texture is released before its name
        // is overwritten.
        if (mThumbTexture.texture) {
            const GLuint old = mThumbTexture.texture;
            glDeleteTextures(1, &old);
        }
        mThumbTexture.texture = texture;
        // The size given is that of the square on screen, not of the decoded picture.
        mThumbTexture.width = static_cast<uint32_t>(kItemSize * UI_SCALE);
        mThumbTexture.height = static_cast<uint32_t>(kItemSize * UI_SCALE);
        mImage.textureId = 0;
        // The label points at a member of the same item. That member is declared before mImage and
        // so outlives it.
        mImage.texture = &mThumbTexture;
        mImage.updateLayout();
    });
    requestRedraw();
}

// ---- the strip ----

EditorStateJpgView::ChildFileList::ChildFileList(EditorStateJpgView* owner, const UIRect& relative,
                                                 const UIRect& absolutePoints, const std::string& namesText)
    : UIBase(owner),
      mOwner(owner),
      mBackground(this, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0), {0, 0, 0, 0.5f}),
      mScrollBar(&mBackground, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0)),
      mContent(&mScrollBar),
      mSelectFrame(&mContent, UIRect(0, 0, 0.5f, 0.5f), UIRect(0, 0, 0, 0), {1, 0.797f, 0, 1}) {
    setRectScaled(relative, absolutePoints);
    mSelectFrame.mRadius.assign(4, 7 * UI_SCALE);
    mSelectFrame.setVisible(false);
    mNames = splitGroupNames(namesText);
    for (int i = 0; i < static_cast<int>(mNames.size()); ++i) {
        // Items stand 75 units apart and are 70 wide, leaving gaps of 5: the first covers 10 to
        // 80, the second 85 to 155.
        const float x0 = static_cast<float>(kItemLeft + kItemPitch * i);
        // A deque keeps earlier elements in place as it grows. Items must not move, since posted
        // tasks and the widget tree refer to them by address.
        mItems.emplace_back(&mContent, UIRect(0, 0, 0.5f, 0.5f), UIRect(x0, x0 + kItemSize, -35, 35), i, this);
    }
    // Ends 10 units after the last item: three items give 10 + 150 + 70 + 10 = 240. An empty group
    // keeps just the left margin.
    const float width = mItems.empty() ? kItemLeft : static_cast<float>(kItemLeft + kItemPitch * (mNames.size() - 1) + kItemSize + 10);
    mContent.setRectScaled(UIRect(0, 0, 0, 1), UIRect(0, width, 0, 0));
    // Opens the first photo at once, possibly through the owner's transfer. The owner's members
    // already exist, because it creates the strip in its constructor body. An empty group makes
    // this a no-op.
    select(0);
    const std::string folder = EditorStateJpgView::thumbnailFolder(galleryThumbDir(), gCommandLine.getString("group_path"));
    // The strip stays usable without its thread; the items just keep their placeholder picture.
    if (folder.empty()) {
        logError("EditorStateJpgView the group name of %s cannot name a folder; no thumbnails",
                 gCommandLine.getString("group_path").c_str());
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Started last, because the worker reads mNames and mItems without a lock. Neither may change
    // from here until the join.
    mThumbThread = std::make_unique<std::thread>(&ChildFileList::downloadThumbRun, this,
                                                 gCommandLine.getString("group_thumb_path"), folder);
}

EditorStateJpgView::ChildFileList::~ChildFileList() {
    // The flag must fall before the join. The worker tests it between files and on each received
    // block, so a running transfer stops early. Joining here also keeps the items alive while the
    // worker may still use them.
    mRunning = false;
    if (mThumbThread && mThumbThread->joinable()) mThumbThread->join();
}

void EditorStateJpgView::ChildFileList::select(int index) {
    if (index < 0 || index >= static_cast<int>(mItems.size())) return;
    const ChildFileItem& item = mItems[static_cast<size_t>(index)];
    // The frame moves before the name and file checks, so it marks the chosen item even if its
    // photo is refused or still has to be transferred.
    mSelectFrame.setVisible(true);
    // Two units wider on each side: an item covering 10 to 80 gets a frame from 8 to 82, before
    // scaling.
    mSelectFrame.setRect(item.mRelativeRect, UIRect(item.mAbsoluteRect.x0 - 2 * UI_SCALE, item.mAbsoluteRect.x1 + 2 * UI_SCALE,
                                                    item.mAbsoluteRect.y0 - 2 * UI_SCALE, item.mAbsoluteRect.y1 + 2 * UI_SCALE));
    const std::string& name = mNames[static_cast<size_t>(index)];
    const std::string location = gCommandLine.getString("group_path") + "/" + name;
    if (!isSafeGroupName(name)) {
        // The camera's listing names the photos; a name that could leave the folder is not used.
        logError("EditorStateJpgView refused photo name \"%s\"", name.c_str());
        return;
    }
    // A photo not found on disk is taken to be on the camera, and the same joined text then serves
    // as the request.
    if (!fileExists(location)) {
        mOwner->requestJpgFile(location);
        return;
    }
    showJpg(location);
}

// Handles the names one after another; position i means the same photo in mNames and mItems. A
// problem with one name skips to the next, while a problem with the host ends the run, since all
// names share one prefix.
void EditorStateJpgView::ChildFileList::downloadThumbRun(std::string urlPrefix, std::string folder) {
    setThreadName("downloadThumbs");
    for (size_t i = 0; mRunning && i < mNames.size(); ++i) {
        const std::string& name = mNames[i];
        if (!isSafeGroupName(name)) {
            logError("EditorStateJpgView::downloadThumbRun refused name \"%s\"", name.c_str());
            continue;
        }
        const fs::path file = fs::path(folder) / name;
        if (fileExists(file.string())) {
            mItems[i].onThumbDownload(file);
            // Spaces out the cached thumbnails, which would otherwise be decoded back to back: 20
            // of them take at least two seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // With no source address, cached thumbnails further along the list are still shown, so the
        // loop goes on.
        if (urlPrefix.empty()) continue;
        const std::string host = DownloadUtil::getHostByUrl(urlPrefix);
        if (host.empty()) {
            logError("EditorStateJpgView::downloadThumbRun host.empty() %s", urlPrefix.c_str());
            return;
        }
        const std::string path = DownloadUtil::getPathByUrl(urlPrefix + "/" + name);
        if (path.empty()) {
            logError("EditorStateJpgView::downloadThumbRun path.empty() %s", urlPrefix.c_str());
            continue;
        }
        std::string clientError;
        std::unique_ptr<httplib::Client> client = makeHttpClient(host, clientError);
        if (!client) {
            logError("EditorStateJpgView::downloadThumbRun %s: %s", host.c_str(), clientError.c_str());
            return;
        }
        // The destructor joins this thread, so a long connection attempt would hold up closing;
        // the limit is five seconds.
        client->set_connection_timeout(5, 0);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) {
            logError("EditorStateJpgView::downloadThumbRun download open file failed: %s", file.c_str());
            continue;
        }
        const httplib::Result result = client->Get(path, [&](const char* data, size_t length) {
            // Returning false cancels the transfer. The result then carries an error and the
            // partial file is removed below.
            if (!mRunning) return false;
            out.write(data, static_cast<std::streamsize>(length));
            return true;
        });
        // Closing flushes the stream and records a failed write in its state, so the test below
        // also catches data that never reached the disk.
        out.close();
        if (result && result->status == 200 && out) {
            mItems[i].onThumbDownload(file);
        } else {
            std::error_code ec;
            // A partial file must not stay, because the next run would find it by name and treat
            // it as a finished thumbnail.
            fs::remove(file, ec);
            logError("EditorStateJpgView::downloadThumbRun %s error [%d] status[%d]", path.c_str(),
                     httpErrorNumber(result.error()), result ? result->status : 0);
        }
    }
}

// ---- the state ----

EditorStateJpgView::EditorStateJpgView(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_JPG_VIEW, onCameraScreenForm() ? "PhotoInfo" : "", EDITOR_MODE_PHOTO),
      mRotateTip(this, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, 189, 0),  // "rotate"
      mRotateTipText(&mRotateTip, UIRect(0.5f, 0.5f, 0, 0), 0, -54, "rotateTipInfo", onCameraScreenForm() ? 30 : 16,
                     kWhite, 10000, 1, 0),
      mLoadingDialog(this) {
    mRotateTip.lifetime = 3000;
    if (PanoView* view = activePanoView()) {
        PanoCamera& camera = view->mCamera;
        // Current and target values are set together, so the camera has no distance left to ease
        // through.
        camera.mYaw = camera.mTargetYaw = 180;
        camera.mPitch = camera.mTargetPitch = 0;
        camera.mRoll = camera.mTargetRoll = 0;
        camera.mZoom = 100;
        camera.applyZoom();
        // Copied after applyZoom, so the target follows whatever value that call leaves in mZoom.
        camera.mTargetZoom = camera.mZoom;
        camera.mFlingX = camera.mFlingY = 0;
    }
    if (gPlayerPanel) gPlayerPanel->removePlayPauseImage();
    mLoadingDialog.setVisible(false);
    if (mLayout.moreInfoButton) mLayout.moreInfoButton->setVisible(true);
    if (mLayout.saveEditButton) mLayout.saveEditButton->setVisible(false);
    if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(!gPlayerMode);
    // Only narrows what the base class decided: a button already hidden there stays hidden.
    if (mLayout.aspectButton)
        mLayout.aspectButton->setVisible(!gPlayerMode && mLayout.aspectButton->isVisibleInTree());
    if (mLayout.backButton) {
        if (ImageLabel* image = mLayout.backButton->findChild<ImageLabel>()) {
            const unsigned id = onCameraScreenForm() ? 163 : 145;  // "menu_quit_button", "menu_back_button"
            if (image->textureId != id) image->setTexture(id);
            image->updateLayout();
        }
    }
    mRotateTip.setVisible(gExportView && std::fabs(firstAutoRotateSpeed()) > kNoRotation);
    // A remote photo takes precedence; the group names are considered only for other media.
    if (gStitchInfo.isRemoteJpg()) {
        requestJpgFile(gStitchInfo.url);
    } else if (!gCommandLine.getString("group_names").empty()) {
        // The strip is 80 units high and begins 70 below this position: a value of 100 puts it
        // from 170 to 250.
        const float s = static_cast<float>(gCommandLine.getInt("seekbar_pos"));
        mChildFileList.reset();
        mChildFileList = std::make_unique<ChildFileList>(this, UIRect(0, 1, 0, 0), UIRect(0, 0, s + 70, s + 150),
                                                         gCommandLine.getString("group_names"));
        mChildFileList->bringToFront();
    }
}

EditorStateJpgView::~EditorStateJpgView() {
    // The photo worker first: it may still post to the dialog.
    mDownloader.reset();
    // Joins the thumbnail thread while the rest of the state is still whole.
    mChildFileList.reset();
}

std::string EditorStateJpgView::thumbnailFolder(const std::string& galleryThumbDir, const std::string& groupPath) {
    const size_t cut = groupPath.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? std::string() : groupPath.substr(cut + 1);
    // A path with no separator, or one ending in a separator, yields no group name, and the
    // gallery folder itself is used. A path such as "x/abc" gives the subfolder "abc".
    if (name.empty()) return galleryThumbDir;
    if (!isSafeGroupName(name)) return {};
    return (fs::path(galleryThumbDir) / name).string();
}

void EditorStateJpgView::requestJpgFile(const std::string& urlOrPath) {
    // The downloader is made on the first request and kept, so a state that shows only local
    // photos never creates one. Its hooks capture this state, which is why the destructor resets
    // it first.
    if (!mDownloader) {
        JpgDownloader::Hooks hooks;
        hooks.localPathOf = [](const std::string& request) { return StitchVideo::getTempFilePath(request); };
        hooks.onReady = [](const std::string& file) { showJpg(file); };
        hooks.onBusy = [this](bool busy) {
            // The dialog is switched through a posted task, since the hook may be called on the
            // photo worker.
            postTask([this, busy] { mLoadingDialog.setVisible(busy); });
            requestRedraw();
        };
        hooks.onProgress = [this](float p) { mLoadingDialog.setProgress(p); };
        mDownloader = std::make_unique<JpgDownloader>(std::move(hooks));
    }
    mDownloader->request(urlOrPath);
}

void EditorStateJpgView::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    if (mSeekScale) mSeekScale->setVisible(!(gPlayerPanel && gPlayerPanel->isPlaying()));
    // Works in one direction only: once the rotation has stopped the notice is hidden, and a later
    // rotation does not bring it back here.
    if (mRotateTip.isVisibleInTree() && std::fabs(firstAutoRotateSpeed()) < kNoRotation) mRotateTip.setVisible(false);
}

void EditorStateJpgView::onSDLMessage(const SDL_Event& e) {
    EditorStateEditBase::onSDLMessage(e);
    // A refresh event is handled as a confirmation, so on the phone forms it stores the current
    // view.
    if (e.type == SDL_USEREVENT && e.user.code == ON_JPG_VIEW_REFRESH) onConfirm();
}

// Completes a key frame whose add has begun. Every path ends that add, including a null frame and
// one too close to a neighbour; otherwise the manager would stay in the middle of it.
void EditorStateJpgView::onKeyFrameStart(KeyFrameBase* k) {
    if (!k) {
        gKeyFrameManager.stopAddKeyFrame();
        return;
    }
    const double fps = gStitchInfo.fps > 0 ? gStitchInfo.fps : 30.0;
    // Three frame lengths in microseconds: at 30 fps, 3 * 33333 = 99999. Media without a frame
    // rate counts as 30 fps, which also avoids a division by zero.
    const int64_t spacing = 3 * std::lround(1000000.0 / fps);
    const int64_t now = currentPlayTime.load();
    for (const KeyFrame& other : gKeyFrameManager.mKeyFrames) {
        // Only frames of the same type and window compete for the space, and k itself may already
        // be in the list.
        if (&other == k || other.type != k->type || other.wid != k->wid) continue;
        if (std::llabs(other.t0 - now) < spacing) {
            gKeyFrameManager.stopAddKeyFrame();
            const PanelsHost& host = panelsHost();
            if (host.showToast) host.showToast("TrackTip");
            return;
        }
    }
    PanoView* view = activePanoView();
    k->wid = static_cast<int16_t>(view ? view->mWindow : 0);
    // The end time and view are filled in before the add is closed below.
    k->t1 = k->t0 + 1001;
    storeView(*k, view);
    gKeyFrameManager.stopAddKeyFrame();
}

// Keeps a single view frame per window at time 0: an existing one is overwritten and saved,
// otherwise a new one is started.
int EditorStateJpgView::onConfirm() {
    if (onDesktopForm() || onCameraScreenForm()) return 0;
    PanoView* view = activePanoView();
    const int window = view ? view->mWindow : -1;
    if (KeyFrame* k = keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, window, 0)) {
        storeView(*k, view);
        gKeyFrameManager.save();
        return 0;
    }
    // The add may yield null, which onKeyFrameStart accepts.
    onKeyFrameStart(gKeyFrameManager.startAddKeyFrame(window, 0, KEYFRAME_MAKE_POINT));
    return 0;
}

// The argument is ignored: the state hides itself and leaves the player without asking.
void EditorStateJpgView::onBackButton(bool) {
    setVisible(false);
    leavePlayer();
}

void EditorStateJpgView::onExport() {
    if (!gPlayerPanel) return;
    const StitchVideo::StitchInfo& media = gStitchInfo;
    // Media that is not 2:1 in either orientation skips the settings and goes to the exporting
    // dialog at its own size. For example, 4000 x 3000 goes straight there, while 5760 x 2880 gets
    // the settings dialog.
    if ((media.isJpg() || media.isVideo()) && media.width != 2 * media.height && 2 * media.width != media.height) {
        StitchVideo::ExportInfo info;
        info.isPano = false;
        info.width = media.width;
        info.height = media.height;
        info.bitrate = media.bitrate;
        info.codec = media.codecName;
        // A still photo has no frame rate, so 0 is passed for it.
        info.fps = media.isJpg() ? 0 : media.fps;
        info.hasAudio = true;
        info.isSofterEncoder = false;
        info.useGpuEncoder = true;
        gPlayerPanel->openExportingDialog(info, 1, true);
        return;
    }
    // The old dialog is destroyed first; assignment alone would build the new one while the old
    // was still a child of this state.
    mExportDialog.reset();
    mExportDialog = std::make_unique<ExportSettingPanoJpg>(this, gPlayerPanel);
}

}  // namespace Editor
