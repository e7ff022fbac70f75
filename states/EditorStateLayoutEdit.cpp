/*
 * Shows a JSON layout file in the editor window and rebuilds it in place. The constructor, the
 * poll in drawSelf and the key handler all lead to reloadLayout, which reads the file at
 * gStitchInfo.url into a fresh root widget and record. The poll looks at the clipboard first, then
 * compares the file's write time with mFileTime. A path taken from the clipboard replaces
 * gStitchInfo.url, so later polls watch the new file.
 */
#include "states/EditorStateLayoutEdit.h"

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "media/StitchInfo.h"
#include "player/PlayerPanel.h"
#include "ui/InputBase.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "ui/UIRoot.h"

namespace Editor {

namespace fs = std::filesystem;

namespace {

// In microseconds, like gFrameTimeUs; divided by 1000 it gives the 200 ms passed to
// requestRedrawIn.
constexpr int64_t kPollIntervalUs = 200000;

void hidePlayPauseImage() {
    if (!gPlayerPanel) return;
    if (UIBase* image = gPlayerPanel->playPauseImage()) image->setVisible(false);
}

}  // namespace

EditorStateLayoutEdit::EditorStateLayoutEdit(UIBase* parent)
    : EditorStateBase(parent, KEYFRAME_LAYOUT_EDIT, "") {
    setPlayState(false);
    // The tool shows a layout, not the media: the play/pause symbol stays away.
    hidePlayPauseImage();
    reloadLayout();
}

EditorStateLayoutEdit::~EditorStateLayoutEdit() {
    // The record goes before the root, as in reloadLayout; spelling it out keeps that order even
    // if the fields are declared differently one day.
    mBackground.reset();
    mLayoutRecord.reset();
    mLayoutRoot.reset();
}

std::string EditorStateLayoutEdit::fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t EditorStateLayoutEdit::fileTime(const std::string& path) {
    std::error_code error;
    const auto time = fs::last_write_time(fs::path(path), error);
    // The same value mFileTime starts with, so a file whose time cannot be read does not look
    // changed before the first successful load.
    if (error) return INT64_MIN;
    return static_cast<int64_t>(time.time_since_epoch().count());
}

std::string EditorStateLayoutEdit::layoutPathFromClipboard(const std::string& clip) {
    std::string text = clip;
    // The length test keeps a lone quote from matching as both front and back, where size() - 2
    // would wrap round.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.empty()) return {};
    std::error_code error;
    if (!fs::exists(fs::path(text), error) || error) return {};
    if (fs::path(text).extension() != ".json") return {};
    return text;
}

void EditorStateLayoutEdit::reloadLayout() {
    // The embedded images cannot change while the program runs, and the rest of the window still
    // holds its cached textures: the cache is kept.
    mBackground =
        std::make_unique<ImageLabel>(this, UIRect(0, 1, 0, 1), 0, 0, 264, 0);  // "watermarkpanel_background"
    mBackground->setRectScaled(UIRect(0, 1, 0, 1), UIRect());

    const std::string path = gStitchInfo.url;
    std::error_code error;
    std::ifstream file;
    // A directory may also be named "x.json" and pass the clipboard check, so the kind of entry is
    // tested here.
    if (fs::is_regular_file(fs::path(path), error)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        logError("EditorStateLayoutEdit open failed");
        return;
    }
    // Taken before the content is read: a write that lands in between leaves a newer time on the
    // file, and the next poll loads it again.
    mFileTime = fileTime(path);
    std::stringstream text;
    text << file.rdbuf();

    // The old layout's widgets go before the new root takes their place.
    mLayoutRecord.reset();
    mLayoutRoot = std::make_unique<UIBase>(this);
    mLayoutRoot->setRect(UIRect(0, 1, 0, 1), UIRect());
    mLayoutRecord = std::make_unique<LayoutBase>();
    mLayoutRecord->mEditorMode = true;
    LayoutManager::createLayout(mLayoutRoot.get(), *mLayoutRecord, text.str().c_str());
    mLayoutRoot->updateLayout();
    mBackground->sendToBack();
    ++mReloadCount;

    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_SetWindowTitle(window, fileNameOf(path).c_str());
    requestRedraw();
}

void EditorStateLayoutEdit::drawSelf(UIPrograme&) {
    hidePlayPauseImage();
    // At 16667 us a frame the sum passes the interval on the 12th frame (200004 us); a sum of
    // exactly 200000 still waits.
    mPollTimeUs += gFrameTimeUs;
    // Polled while the tool is shown: the loop draws only on request, so ask for the next look.
    requestRedrawIn(int(kPollIntervalUs / 1000));
    if (mPollTimeUs <= kPollIntervalUs) return;
    mPollTimeUs = 0;

    if (SDL_HasClipboardText()) {
        char* clip = SDL_GetClipboardText();
        // Null from SDL counts as empty text, and the result is a separate string, so the SDL
        // buffer can be freed straight away.
        const std::string taken = layoutPathFromClipboard(clip ? clip : "");
        SDL_free(clip);
        if (!taken.empty()) {
            logInfo("EditorStateLayoutEdit clipboard open %s", taken.c_str());
            // Emptied before loading, or the same path would be taken again at the next poll and
            // the layout rebuilt without end.
            SDL_SetClipboardText("");
            gStitchInfo.url = taken;
            reloadLayout();
            return;
        }
    }
    const std::string& path = gStitchInfo.url;
    std::error_code error;
    // Compared for inequality, so putting back an older file also reloads; while the file is
    // missing, for example during a save by replacement, nothing happens.
    if (fs::exists(fs::path(path), error) && fileTime(path) != mFileTime) reloadLayout();
}

// The next profile follows from the form now active, not from a stored index, so the cycle goes on
// from whichever handled form the program started in.
void EditorStateLayoutEdit::nextDisplayProfile() {
    if (!gDeviceInfo) return;
    int width = 0, height = 0;
    bool resizable = false;
    if (gDeviceInfo->hasForm(FORM_DESKTOP)) {
        gDeviceInfo->applySimulatorProfile("iphone8", &width, &height);
    } else if (gDeviceInfo->hasForm(FORM_ANDROID) || gDeviceInfo->hasForm(FORM_IOS) ||
               gDeviceInfo->hasForm(FORM_HARMONY)) {
        gDeviceInfo->applySimulatorProfile("orvex", &width, &height);
    } else if (gDeviceInfo->hasForm(FORM_CAMERA_SCREEN)) {
        gDeviceInfo->applySimulatorProfile("pc", &width, &height);
        width = int(width * UI_SCALE);
        height = int(height * UI_SCALE);
        resizable = true;
    }
    gf::gInputBase.mScale = UI_SCALE;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
        SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
        // The minimum comes before the size: SDL holds a window to its minimum, so the larger old
        // one would stop a step from desktop to phone size.
        SDL_SetWindowMinimumSize(window, width, height);
        SDL_SetWindowSize(window, width, height);
    }
}

bool EditorStateLayoutEdit::onKeyDown(SDL_Scancode key) {
    static const char* const kLanguages[] = {"zh", "en", "fr"};
    switch (key) {
        case SDL_SCANCODE_L:
            // The index starts at 0, so the first press gives 1 ("en"), then 2 ("fr"), then 0
            // ("zh").
            mLanguageIndex = (mLanguageIndex + 1) % 3;
            setLanguage(kLanguages[mLanguageIndex]);
            reloadLayout();
            break;
        case SDL_SCANCODE_M:
            nextDisplayProfile();
            // Queued as a task, unlike the other keys, so the layout is built after this handler
            // has changed the profile and window size.
            postTask([this] { reloadLayout(); });
            break;
        case SDL_SCANCODE_P:
            gPlayerMode = !gPlayerMode;
            reloadLayout();
            break;
        case SDL_SCANCODE_R:
            reloadLayout();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace Editor
