#pragma once
// The program's one application object: the root of the widget tree, the listener of the gesture
// layer and the owner of everything that lives as long as the window (the SDL window and its GL
// context, the render context, the device record, the haptic device). `run` performs the whole
// start-up, runs the main loop and tears down what it started.
//
// Threads: lives on the UI thread (the thread of main). Other threads reach it only through
// program events, widget tasks and `requestOpen`.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/DeviceInfo.h"
#include "base/OpenRequest.h"
#include "shell/FileDialog.h"
#include "shell/MainWindowServices.h"
#include "shell/UpdateCheck.h"
#include "ui/InputBase.h"
#include "ui/UIBase.h"

class CommandLine;
namespace StitchVideo {
struct StitchInfo;
}

// An open request as arguments: a double quote toggles quoting and is dropped, a space outside
// quotes ends a non-empty argument, and a backslash inside quotes takes the next byte literally
// (so a name holding a quote cannot end its value early). The last argument stays even when
// empty.
std::vector<std::string> splitOpenRequest(const std::string& request);

namespace Editor {

struct UIPrograme;
class MessageDialog;
class SdlHapticDevice;
class Toast;
class WaittingDialog;

class MainWindow : public UIBase, public gf::InputListener {
public:
    // Return codes of run() for the start-up steps that can fail.
    enum RunResult {
        RUN_OK = 0,
        RUN_SDL_FAILED = 1,
        RUN_WINDOW_FAILED = 2,
        RUN_DISPLAY_MODE_FAILED = 3,
        RUN_GL_CONTEXT_FAILED = 4,
        // A console export ("console" with "export_plane" or "export_pano") that did not end in a
        // complete file: the media could not be opened, the export failed or never finished.
        RUN_EXPORT_FAILED = 5
    };

    // The program's own services (programServices), or a test's. The audio object starts here.
    MainWindow();
    explicit MainWindow(MainWindowServices services);
    ~MainWindow() override;

    // Start-up, main loop and shut-down. argv are UTF-8, argv[0] the program path. Returns
    // RUN_OK after a normal end, else the failing step's code; on every path what the run
    // started (window, GL context, SDL, worker threads) is stopped and released first. When
    // audio cannot start the run goes on without sound (one warning line).
    int run(int argc, char** argv);

    // Handles one SDL event on the UI thread; true means quit. Frees what the event hands over
    // (the ON_VIEW_ORIENTATION block, SDL_DROPTEXT's text); SDL_DROPFILE is the loop's, through
    // handleDrop.
    bool handleSDLEvent(const SDL_Event& e, int drawableWidth, int drawableHeight);
    // The gesture layer's events, routed into the widget tree.
    bool onInput(int type, float x, float y, float v1, float v2) override;
    // Rebuilds the projection, lays the tree out at the drawable size and announces the change.
    void onWindowSizeChange(int width, int height);

    // Any thread: stores an argument string (a command line, argv[0] first) that the loop opens
    // at the start of its next turn; a later request replaces one not yet taken. A null text is
    // logged and dropped, and so is a request equal to the open media's argument string.
    static void openFile(const char* newFileArgs);
    // Takes the pending request under its lock and clears it; empty when none is pending.
    std::string takeOpenRequest();

    // Asks for one MP4 or JPEG file through the file chooser and requests its open in player
    // mode; a file inside a camera recording folder (beside "0.mp4" and "1.mp4") opens that
    // folder. Cancelled: nothing.
    void showOpenFileDialog();
    // The open request for a chosen path: "exe --player_mode -i " and the quoted file, or its
    // folder when the file lies in a recording folder.
    static std::string openDialogRequest(const std::string& chosen);
    // Replaces the desktop's dialog (tests).
    void setFileChooser(FileChooser chooser) { mFileChooser = std::move(chooser); }

    // Starts an update check for the service named in the application preferences, unless one
    // is running (UpdateCheck::startCheckUpdate). UI thread.
    void startCheckUpdate();
    // The last finished check's record; null while a check runs or before the first. Any thread.
    std::shared_ptr<const UpdateInfo> updateInfo() const { return mUpdateCheck.updateInfo(); }
    bool updateChecking() const { return mUpdateCheck.checking(); }

    // The back request of every screen: on the desktop it ends the program from the visible
    // explorer and returns to the explorer from anywhere else; on the app-host form it returns
    // from the player to the gallery and ends the program elsewhere; other forms end it.
    void onBack();
    // Empties mFileArgs, deletes the player, hides every other page and the message dialog and
    // clears gPlayerMode. Every page switch starts with it, so at most one page is visible.
    void hideAllPanels();
    // The desktop home page: the explorer, made on first use at the folder of the open media.
    void showExplorerPanel();
    // The app-host form's camera page, made on first use.
    void showCameraPanel();
    // The gallery with one of its lists (0 downloaded, 1 on the camera, other values keep the
    // list). Resumes a paused download first, with the toast "DownloadResetTip" when one runs.
    void showGalleryPanel(int index);
    // Opens what gStitchInfo names (the start-up's media): the player for openable media, the
    // explorer for a folder or "collect.txt" on the desktop, else a notice or a log line.
    bool openFile();
    // The same for a prepared option store (an open request or a dropped file): the store
    // becomes current (commitOptions) only when the open goes ahead, after the old player has
    // stopped; when it does not, the open media and its options stay as they were.
    bool openFile(CommandLine& parsed);

    // The message dialog (localisation tags; null texts are absent), replacing the current one.
    // With an option key the user has ticked before ("user_option_<key>" not 0) nothing is
    // shown and the callback never runs.
    static void showMessageDialog(const char* title, const char* text, std::function<void(bool)> callback,
                                  const char* confirmText, const char* cancelText, const char* optionKey);
    // The toast with a localisation tag, replacing the current one at once.
    static void showToast(const char* textTag, bool showIcon);
    // Any thread: shows or removes the waiting dialog at the main window's next draw; of two
    // calls in a row the later wins.
    static void showWaittingDialog(bool show);
    // Makes a screen of another part the "me" page (created by the phone home menu).
    void setMePanel(std::unique_ptr<Screen> panel);
    // The bottom bar's "me" entry: nothing while the "me" page shows; else hides the other pages
    // and shows it, making it on first use.
    void showMePanel();

    // Makes a prepared option store current and applies the three options the main window reads
    // itself ("seekbar_pos", "menu_pos", "app_version"). The open of new media calls it once the
    // old player has stopped, so no worker of the old media reads options while they change.
    void commitOptions(CommandLine& parsed);

    // The SDL hints and GL attributes of the UI context: OpenGL ES 3.0 through EGL (so worker
    // contexts can share with it), left-button presses as touch events, no alpha channel on the
    // app-host form. Before the window is created.
    static void applyContextSettings(const DeviceInfo& device);

    // The interface font (font id 1 of the embedded registry, its first variant) at point size 10
    // for a display of `dpi` dots per inch on both axes (truncated to an integer). Null, with the
    // red line "Failed to find font: ..." logged, when the registry has no font or SDL_ttf cannot
    // open it. TTF_Init must have run; the caller closes the font.
    static TTF_Font* openInterfaceFont(float dpi);

    // Frames start at least this far apart (near 150 frames per second); that is the pace of an
    // export. Otherwise frames are at least one display refresh apart.
    static constexpr int64_t kMinFrameUs = 6666;
    // The refresh rate assumed when the display reports none.
    static constexpr int kDefaultRefreshRate = 60;
    // The longest the loop sleeps waiting for something to draw; running out draws nothing.
    static constexpr int kIdleWaitMs = 1000;
    // The frame time of a frame that starts elapsedUs after the previous one (gFrameTimeUs),
    // frames at least intervalUs apart, and how long the loop sleeps before drawing it. After a
    // wait for input (waited) the frame time is one interval, however long the wait was.
    static int64_t paceFrame(int64_t elapsedUs, int64_t intervalUs, bool waited, int64_t* sleepUs);
    // The least time between two frames now: one display refresh, the export's pace while the
    // player exports.
    int64_t frameIntervalUs();

    // Whether a frame sleeps 50 ms: a minimized desktop window with a player open and vsync on.
    static bool sleepsWhileMinimized(const DeviceInfo& device, Uint32 windowFlags, bool playerOpen,
                                     int swapInterval);

    // The start of a loop turn: takes the pending open request, parses it into a store of its
    // own and opens it; on success mFileArgs becomes the request.
    void handlePendingRequest();
    // A file dropped on the window (SDL's UTF-8 name, freed here): a template is applied to the
    // open player (ignored without one); anything else replaces the input among the start-up
    // arguments and is opened, after which mFileArgs is empty.
    void handleDrop(char* name);

    // A dropped name that is a key-frame template: extension exactly ".tem", or a file-name part
    // of at least 9 bytes that contains "key_frame".
    static bool isTemplateFile(const std::string& name);
    // The argument list for opening a dropped file: the start-up arguments without any "-i"
    // option, then "-i" and the name, and "--player_mode" on the desktop form.
    static std::vector<std::string> dropArguments(const std::vector<std::string>& startArgs,
                                                  const std::string& name, bool desktop);

    float scaleFactor = 1.0f;  // window (mouse) coordinates to drawable pixels
    std::string mFileArgs;     // the argument string of the media open now
    bool mRunning = true;
    int32_t mPressX = 0;  // last mouse press, drawable pixels, origin top left
    int32_t mPressY = 0;
    int64_t mLastFrameTime = 0;  // steady-clock ns of the last frame start; 0 before the first
    bool mWaited = false;        // the loop slept for want of a frame since the last one
    int64_t mFramesDrawn = 0;
    DeviceInfo mDeviceInfo;
    std::unique_ptr<SDL_Haptic*> mHaptic;  // the cell holds null when no device was opened
    std::string mAppVersion;
    UIPrograme* mUIPrograme = nullptr;  // owned; built zero-filled, deleted with the GL context current

    // Owned screens and overlays, children of the main window. The debug label and the help tip
    // are the toolkit's gDebugLabel and gHelpTip, made on demand by widgets and owned here too.
    std::unique_ptr<MainWindowAudio> mAudioUtil;  // null without sound; released once joined
    std::unique_ptr<PlayerScreen> mPlayerPanel;
    std::unique_ptr<Screen> mExplorerPanel;
    std::unique_ptr<Screen> mCameraPanel;
    std::unique_ptr<GalleryScreen> mGalleryPanel;
    std::unique_ptr<Screen> mMePanel;
    // The first-start welcome page of the phone forms, over the camera page until the user agrees.
    std::unique_ptr<UIBase> mWelcomePanel;
    std::unique_ptr<MessageDialog> mMessageDialog;
    std::unique_ptr<Toast> mToast;
    std::unique_ptr<WaittingDialog> mWaittingDialog;

private:
    // One turn of the main loop; false when the loop must end.
    bool loopTurn();
    void drawFrame(int w, int h);
    // Releases what the start-up created, in the order that keeps shared GL contexts valid.
    void shutDown();
    void createRenderContext();
    void deleteRenderContext();
    void readWindowOptions();
    // Logs the video driver SDL chose and warns when it shows no window unasked.
    void logVideoDriver();
    // The first screen after start-up: the media named on the command line, else the home page
    // of the form.
    void openFirstScreen();
    // The end of a console export: RUN_OK when the exporting panel reported a complete file,
    // else RUN_EXPORT_FAILED with one error line.
    static int consoleExportRunResult();
    // openFile for a media record; `parsed` (may be null) becomes current when the open goes
    // ahead.
    bool openSource(const StitchVideo::StitchInfo& info, CommandLine* parsed);
    // Builds the player for the media now current, or says it cannot.
    bool openPlayer();
    // Deletes the player and takes it out of the play state.
    void deletePlayerPanel();
    // Deletes the screens, dialogs and overlays (UI context current: they hold GL objects).
    void deleteScreens();
    // Whether a page's widget shows: its own flag set and its parent chain visible.
    static bool pageShown(Screen* page);

    MainWindowServices mServices;
    std::unique_ptr<MainWindowWorker> mThumbnailWorker;
    std::unique_ptr<SdlHapticDevice> mHapticDevice;  // installed for sliders and the wheel
    // Message dialogs replaced while their own callback may still be on the stack: deleted at
    // the start of the next loop turn.
    std::vector<std::unique_ptr<MessageDialog>> mRetiredDialogs;

    SDL_Window* mWindow = nullptr;
    SDL_GLContext mGLContext = nullptr;
    bool mSdlStarted = false;
    bool mTtfStarted = false;
    std::vector<std::string> mStartArgs;  // main's arguments in their order, argv[0] first
    std::thread::id mUiThread;            // the thread that built the window and runs the loop
    std::mutex mFileArgsLock;             // guards mFileArgsToOpen
    std::string mFileArgsToOpen;          // the pending open request
    FileChooser mFileChooser = chooseFileWithDesktopDialog;
    UpdateCheck mUpdateCheck;
};

}  // namespace Editor

// The one main window, from the end of its construction to its destruction.
extern Editor::MainWindow* gMainWindow;

// The confirmation of the notice after a failed player start on forms other than the desktop:
// goes back, and tells an app host the player closed.
void OpenFileFailedCallback(bool confirmed);
