#include "shell/MainWindow.h"

#include <GLES3/gl3.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "BuildInfo.h"
#include "assets/ResourceRegistry.h"
#include "base/CommandLine.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "export/ExportingPanel.h"
#include "export/HeadlessExport.h"
#include "media/StitchInfo.h"
#include "render/UIPrograme.h"
#include "shell/PanelsLink.h"
#include "states/EditingStates.h"
#include "stitch/MapPanoApi.h"
#include "ui/HelpTip.h"
#include "ui/InputDispatch.h"
#include "ui/MessageDialog.h"
#include "ui/SdlHapticDevice.h"
#include "ui/TextureCache.h"
#include "ui/Toast.h"
#include "base/FrameRequest.h"
#include "ui/UIDebugLabel.h"
#include "ui/X11FileClipboard.h"
#include "ui/UIRoot.h"
#include "ui/WaittingDialog.h"

Editor::MainWindow* gMainWindow = nullptr;

namespace {

// The loop paces by the real steady clock, whatever clock the widgets are given.
int64_t loopClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

namespace Editor {

std::string programBuildInformation() {
    return std::string("Orvex build info commitid[") + ORVEX_GIT_COMMIT + "]time[" + ORVEX_MAIN_BUILD_TIME +
           "]branch[" + ORVEX_GIT_BRANCH + "]";
}

MainWindow::MainWindow() : MainWindow(programServices()) {}

MainWindow::MainWindow(MainWindowServices services)
    : UIBase(), mServices(std::move(services)), mUiThread(std::this_thread::get_id()) {
    gDeviceInfo = &mDeviceInfo;
    if (mServices.startAudio) mAudioUtil = mServices.startAudio();
    // The build line: the program's build text and the stitching library's.
    logInfo("%s\n%s", programBuildInformation().c_str(), getMapPanoBuildInfo());
    logInfo("device model: %s", mDeviceInfo.model.c_str());
    gMainWindow = this;
    gRootWidget = this;
    installPanelHost();
    gf::gInputBase.mListener = this;
    linkPanelsToMainWindow();
    registerEditingStates();
    // The log line alone would leave Open doing nothing visible.
    setNoDialogProgramNotice([] { MainWindow::showToast("NoFileDialogTip", false); });
}

MainWindow::~MainWindow() {
    gf::gInputBase.mListener = nullptr;
    setNoDialogProgramNotice(nullptr);
    {
        std::lock_guard<std::mutex> lock(mFileArgsLock);
        mFileArgsToOpen.clear();
    }
    if (gMainWindow == this) gMainWindow = nullptr;
    if (gRootWidget == this) gRootWidget = nullptr;
    mUpdateCheck.join();
    // run() has released the GL objects and the window on every path; this covers a main
    // window destroyed without a run.
    shutDown();
}

void MainWindow::readWindowOptions() {
    const int seekbarPos = gCommandLine.getInt("seekbar_pos");
    if (seekbarPos != 0) gNavBarHeight = seekbarPos;
    const int menuPos = gCommandLine.getInt("menu_pos");
    if (menuPos != 0) gStatusBarHeight = menuPos;
    const std::string appVersion = gCommandLine.getString("app_version");
    if (!appVersion.empty()) mAppVersion = appVersion;
}

void MainWindow::commitOptions(CommandLine& parsed) {
    StitchVideo::commitCommandLine(parsed);
    readWindowOptions();
}

void MainWindow::applyContextSettings(const DeviceInfo& device) {
    // Left-button presses arrive as touch events, touches never as mouse events. SDL must make
    // an EGL context so that worker threads can share with it.
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    if (!device.hasForm(FORM_HARMONY)) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STEREO, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_RETAINED_BACKING, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
}

TTF_Font* MainWindow::openInterfaceFont(float dpi) {
    TTF_Font* font = nullptr;
    auto entry = gFontResources.find(1);
    if (entry != gFontResources.end() && !entry->second.empty() && entry->second.front()) {
        const ResourceDescriptor& file = *entry->second.front();
        // A read-only stream over the program's own bytes; the font owns it (it is freed with
        // the font, or by SDL_ttf when the open fails).
        SDL_RWops* stream = SDL_RWFromConstMem(file.data, static_cast<int>(file.size));
        const unsigned int d = static_cast<unsigned int>(dpi);
        if (stream) font = TTF_OpenFontDPIRW(stream, 1, 10, d, d);
    } else {
        SDL_SetError("no interface font in the embedded resources");
    }
    if (!font) logError("Failed to find font: %s", SDL_GetError());
    return font;
}

void MainWindow::logVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    logInfo("video driver: %s", driver ? driver : "(none)");
    if (!driver) return;
    // Without a display SDL quietly picks a driver that shows nothing, and the program would run
    // unseen; say so unless the user chose that driver or a run without a window.
    const bool headless = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (headless && (!asked || !*asked) && !gCommandLine.has("console")) {
        logWarning(
            "no display found: the \"%s\" video driver shows no window; set DISPLAY or "
            "WAYLAND_DISPLAY to see it, or pass --console to run without one",
            driver);
    }
}

int MainWindow::run(int argc, char** argv) {
    setThreadName("MainWindow");
    if (hostCallback) hostCallback(HOST_START, 0, "orvex1", 6);

    mStartArgs.clear();
    for (int i = 0; i < argc; ++i) mStartArgs.emplace_back(argv[i] ? argv[i] : "");
    StitchVideo::parseCommandLine(argc, argv);
    readWindowOptions();

    // Audio is started on its own: a machine without a sound device runs without sound instead
    // of failing the whole SDL start.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_HAPTIC) < 0) {
        logInfo("Couldn't initialize video driver: %s", SDL_GetError());
        shutDown();
        SDL_Quit();  // whatever part of SDL did start
        return RUN_SDL_FAILED;
    }
    mSdlStarted = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        logWarning("audio unavailable, starting without sound: %s", SDL_GetError());
    }
    logVideoDriver();

    gAppPreferences.init("");

    auto haptic = std::make_unique<SDL_Haptic*>(nullptr);
    if (SDL_NumHaptics() > 0) {
        *haptic = SDL_HapticOpen(0);
        if (*haptic) {
            logInfo("haptic device [%s] supported effects [%d effects, %d playing, HapticQuery %x]",
                    SDL_HapticName(0), SDL_HapticNumEffects(*haptic), SDL_HapticNumEffectsPlaying(*haptic),
                    SDL_HapticQuery(*haptic));
        }
    }
    HapticDevice::install(nullptr);
    mHapticDevice.reset();
    if (mHaptic && *mHaptic) SDL_HapticClose(*mHaptic);
    mHaptic = std::move(haptic);
    if (*mHaptic) {
        mHapticDevice = std::make_unique<SdlHapticDevice>(*mHaptic);
        HapticDevice::install(mHapticDevice.get());
    }

    // On failure the dpi stays 96.
    float ddpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) mDeviceInfo.dpi = ddpi;

    if (TTF_Init() == 0) mTtfStarted = true;
    mDeviceInfo.font = openInterfaceFont(mDeviceInfo.dpi);

    // An empty entry reads nothing (the favourites are not built yet).
    if (mServices.loadFavorites) mServices.loadFavorites();

    UI_SCALE = mDeviceInfo.getDensity();

    std::string language = gCommandLine.getString("language");
    if (language.empty()) {
        std::map<std::string, std::string> prefs;
        gAppPreferences.readAll(prefs);
        auto it = prefs.find("language");
        if (it != prefs.end()) language = it->second;
    }
    setLanguage(language);

    int width = 0, height = 0;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const std::string simulator = gCommandLine.getString("simulator");
    if (!simulator.empty()) {
        mDeviceInfo.applySimulatorProfile(simulator, &width, &height);
        if (!mDeviceInfo.hasForm(FORM_DESKTOP)) flags &= ~SDL_WINDOW_RESIZABLE;
    }
    gf::gInputBase.mScale = UI_SCALE;

    applyContextSettings(mDeviceInfo);

    const bool desktop = mDeviceInfo.hasForm(FORM_DESKTOP);
    if (desktop) {
        width = static_cast<int>(1024 * UI_SCALE);
        height = static_cast<int>(680 * UI_SCALE);
        startCheckUpdate();
    }

    mWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!mWindow) {
        logInfo("Couldn't create window: %s", SDL_GetError());
        shutDown();
        return RUN_WINDOW_FAILED;
    }
    if (desktop) {
        SDL_SetWindowMinimumSize(mWindow, static_cast<int>(720 * UI_SCALE), static_cast<int>(540 * UI_SCALE));
    }
    // The window manager's theme decides the title bar here; there is no dark-mode request.

    SDL_DisplayMode mode;
    SDL_zero(mode);
    mode.format = SDL_PIXELFORMAT_RGB888;
    mode.w = width;
    mode.h = height;
    mode.refresh_rate = 0;
    if (SDL_SetWindowDisplayMode(mWindow, &mode) < 0) {
        logInfo("Can't set up fullscreen display mode: %s", SDL_GetError());
        shutDown();
        return RUN_DISPLAY_MODE_FAILED;
    }

    if (!gCommandLine.has("console")) SDL_ShowWindow(mWindow);
    SDL_StopTextInput();

    mGLContext = SDL_GL_CreateContext(mWindow);
    if (!mGLContext) {
        logInfo("SDL_GL_CreateContext(): %s", SDL_GetError());
        shutDown();
        return RUN_GL_CONTEXT_FAILED;
    }

    if (desktop && mServices.startThumbnailWorker) {
        std::unique_ptr<MainWindowWorker> worker = mServices.startThumbnailWorker(mGLContext);
        if (mThumbnailWorker) {
            mThumbnailWorker->stop();
            mThumbnailWorker->join();
        }
        mThumbnailWorker = std::move(worker);
    }

    SDL_GL_SetSwapInterval(1);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);
    onWindowSizeChange(w, h);
    logInfo("onWindowSizeChange [%d, %d] scaleFactor[%f] UI_SCALE[%f] dpi[%f]", w, h, scaleFactor, UI_SCALE,
            mDeviceInfo.dpi);

    createRenderContext();

    // The open empties the media record; the console export's failure line names the media.
    const std::string media = gStitchInfo.url;
    const bool consoleExport = consoleExportAsked(gCommandLine);
    openFirstScreen();
    if (consoleExport && (!mPlayerPanel || !mPlayerPanel->hasExportingPanel())) {
        // Without an export under way nothing would ever end a run that shows no window.
        const std::string cause = ExportingPanel::consoleFailureCause();
        if (!cause.empty()) {
            logError("console export failed: %s, nothing is exported", cause.c_str());
        } else if (!mPlayerPanel) {
            logError("console export: [%s] could not be opened, nothing is exported", media.c_str());
        } else {
            logError("console export: the player started no export of [%s], nothing is exported",
                     media.c_str());
        }
        shutDown();
        return RUN_EXPORT_FAILED;
    }

    setRedrawThread(std::this_thread::get_id());
    while (mRunning) {
        if (!loopTurn()) break;
    }

    shutDown();
    logInfo("MainWindow::run end");
    if (consoleExport) return consoleExportRunResult();
    return RUN_OK;
}

int MainWindow::consoleExportRunResult() {
    const int result = ExportingPanel::consoleExportResult();
    if (result == 0) return RUN_OK;
    if (result < 0) {
        logError("console export: the program ended before the export did");
    } else {
        const std::string cause = ExportingPanel::consoleFailureCause();
        logError("console export failed: %s", cause.empty() ? "no complete file was written" : cause.c_str());
    }
    return RUN_EXPORT_FAILED;
}

int64_t MainWindow::paceFrame(int64_t elapsedUs, int64_t intervalUs, bool waited, int64_t* sleepUs) {
    *sleepUs = 0;
    if (elapsedUs < intervalUs) {
        *sleepUs = intervalUs - elapsedUs;
        return intervalUs;
    }
    // After a wait for input the time since the last frame is no frame time: an animation that
    // starts now starts from its beginning.
    return waited ? intervalUs : elapsedUs;
}

int64_t MainWindow::frameIntervalUs() {
    // An export draws its frames as fast as they are encoded.
    if (mPlayerPanel && mPlayerPanel->hasExportingPanel()) return kMinFrameUs;
    SDL_DisplayMode mode;
    int refresh = 0;
    if (mWindow && SDL_GetWindowDisplayMode(mWindow, &mode) == 0) refresh = mode.refresh_rate;
    if (refresh <= 0) refresh = kDefaultRefreshRate;
    return std::max<int64_t>(kMinFrameUs, 1000000 / refresh);
}

void MainWindow::openFirstScreen() {
    if (!gStitchInfo.url.empty()) {
        // Set once the open is done: the open itself starts by emptying it.
        std::string args;
        for (const std::string& arg : mStartArgs) args += arg + " ";
        if (openFile()) mFileArgs = args;
    } else if (mDeviceInfo.hasForm(FORM_DESKTOP)) {
        showExplorerPanel();
    } else if (mDeviceInfo.hasForm(FORM_HARMONY)) {
        showCameraPanel();
    }
}

bool MainWindow::sleepsWhileMinimized(const DeviceInfo& device, Uint32 windowFlags, bool playerOpen,
                                      int swapInterval) {
    return device.hasForm(FORM_DESKTOP) && (windowFlags & SDL_WINDOW_MINIMIZED) != 0 && playerOpen &&
           swapInterval == 1;
}

bool MainWindow::loopTurn() {
    // A dialog replaced from its own callback has left every stack by now.
    mRetiredDialogs.clear();
    handlePendingRequest();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);

    SDL_Event e;
    if (SDL_PollEvent(&e)) {
        if (e.type == kWakeEvent) return true;  // a request for a frame, already recorded
        if (handleSDLEvent(e, w, h)) {
            logInfo("recive quit message");
            return false;
        }
        if (e.type == SDL_DROPFILE) handleDrop(e.drop.file);
        // Whatever the event changed is shown by the next frame.
        requestRedraw();
        // No frame in a turn that handled an event: a burst is drained before the next frame.
        return true;
    }

    if (std::lroundf(mRect.x1 - mRect.x0) != w || std::lroundf(mRect.y1 - mRect.y0) != h) {
        onWindowSizeChange(w, h);
        requestRedraw();
    }
    if (!takeRedrawRequest()) {
        // Nothing changed: sleep until an event, a task or a worker asks for a frame. The limit
        // only bounds the wait; nothing is drawn when it runs out.
        SDL_WaitEventTimeout(nullptr, redrawWaitMs(kIdleWaitMs));
        mWaited = true;
        return true;
    }
    if (mLastFrameTime != 0) {
        int64_t sleepUs = 0;
        gFrameTimeUs = paceFrame((loopClockNs() - mLastFrameTime) / 1000, frameIntervalUs(), mWaited, &sleepUs);
        if (sleepUs > 0) {
            std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                          std::chrono::microseconds(sleepUs));
        }
    }
    mWaited = false;
    mLastFrameTime = loopClockNs();
    ++mFramesDrawn;
    drawFrame(w, h);
    return true;
}

void MainWindow::drawFrame(int w, int h) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_MakeCurrent(mWindow, mGLContext);
    glViewport(0, 0, w, h);
    if (mDeviceInfo.hasForm(FORM_DESKTOP)) {
        glClearColor(0.07f, 0.07f, 0.07f, 1.0f);
        // A hidden player would otherwise decode and draw at full pace for nobody.
        if (sleepsWhileMinimized(mDeviceInfo, SDL_GetWindowFlags(mWindow), mPlayerPanel != nullptr,
                                 SDL_GL_GetSwapInterval())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else if (mDeviceInfo.hasForm(FORM_CAMERA_SCREEN)) {
        glClearColor(0.332f, 0.332f, 0.332f, 1.0f);
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    if (mUIPrograme) draw(*mUIPrograme);
    SDL_GL_SwapWindow(mWindow);
}

bool MainWindow::handleSDLEvent(const SDL_Event& e, int W, int H) {
    const float sf = scaleFactor;
    switch (e.type) {
        case SDL_QUIT:
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Scancode key = e.key.keysym.scancode;
            if (key == SDL_SCANCODE_D) {
                // D never reaches a widget; with Alt and Shift it switches the debug outlines.
                const Uint16 mod = e.key.keysym.mod;
                if ((mod & KMOD_ALT) && (mod & KMOD_SHIFT)) gDebugDrawAll = !gDebugDrawAll;
                break;
            }
            if (key == SDL_SCANCODE_F11) {
                if (mDeviceInfo.hasForm(FORM_DESKTOP)) {
                    int mx = 0, my = 0;
                    SDL_GetGlobalMouseState(&mx, &my);
                    SDL_Window* window = SDL_GL_GetCurrentWindow();
                    if (window) {
                        const Uint32 wflags = SDL_GetWindowFlags(window);
                        const bool full =
                            (wflags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
                        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    }
                    SDL_WarpMouseGlobal(mx, my);
                }
                break;
            }
            // Read from the event: a quick tap's modifier has been released by the time the
            // event is handled, so the keyboard's state now would miss it.
            gKeyEventMod = e.key.keysym.mod;
            dispatchKeyDown(key);
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.state == SDL_BUTTON_MMASK) {
                SDL_Window* window = SDL_GL_GetCurrentWindow();
                if (window) {
                    int wx = 0, wy = 0;
                    SDL_GetWindowPosition(window, &wx, &wy);
                    SDL_SetWindowPosition(window, static_cast<int>(e.motion.x * sf - mPressX + wx),
                                          static_cast<int>(e.motion.y * sf - mPressY + wy));
                }
            } else if (e.motion.state == 0) {
                const float hx = static_cast<float>(static_cast<int>(e.motion.x * sf));
                const float hy = static_cast<float>(static_cast<int>(H - e.motion.y * sf));
                gf::gInputBase.hover(hx, hy);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            mPressX = static_cast<int32_t>(e.button.x * sf);
            mPressY = static_cast<int32_t>(e.button.y * sf);
            if (e.button.button == SDL_BUTTON_RIGHT) {
                gf::gInputBase.rightClick(e.button.x * sf, H - e.button.y * sf);
            }
            pushUserEvent(ON_MOUSE_BUTTON, e.button.button, nullptr);
            break;
        case SDL_MOUSEWHEEL:
            gf::gInputBase.wheel(e.wheel.mouseX * sf, H - e.wheel.mouseY * sf, e.wheel.preciseX,
                                 e.wheel.preciseY);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // While two or more fingers touch a real touch device, single-finger events are
            // ignored; the pinch arrives as a multi-gesture. Mouse-made touches have id -1.
            const int devices = SDL_GetNumTouchDevices();
            for (int i = 0; i < devices; ++i) {
                const SDL_TouchID id = SDL_GetTouchDevice(i);
                if (id > 0) {
                    if (SDL_GetNumTouchFingers(id) >= 2) return false;
                    break;
                }
            }
            const float p[2] = {W * e.tfinger.x, H - H * e.tfinger.y};
            const int action = e.type == SDL_FINGERDOWN ? 0 : (e.type == SDL_FINGERUP ? 1 : 2);
            gf::gInputBase.onTouchEvent(action, static_cast<int64_t>(e.tfinger.timestamp) * 1000000, p);
            break;
        }
        case SDL_MULTIGESTURE: {
            const float cx = W * e.mgesture.x;
            const float cy = H - H * e.mgesture.y;
            gf::gInputBase.multiGesture(cx, cy, e.mgesture.numFingers, e.mgesture.dDist, e.mgesture.dTheta);
            break;
        }
        case SDL_PLAYPUASE:
            logInfo("SDL_PLAYPUASE");
            setPlayState(e.user.code == 1);
            break;
        case ON_VIEW_ORIENTATION:
            if (mPlayerPanel) mPlayerPanel->setViewOrientation(static_cast<const float*>(e.user.data1));
            // The block is the handler's to free in every case.
            std::free(e.user.data1);
            break;
        case SDL_DROPTEXT:
            // Dropped text does nothing; SDL's copy of it is the handler's to free.
            SDL_free(e.drop.file);
            break;
        default:
            break;
    }
    // The player pauses in the background (a phone host) and resumes in the foreground.
    if ((e.type > 0x8002 && e.type < 0x9000) || e.type == SDL_WINDOWEVENT || e.type == SDL_APP_DIDENTERBACKGROUND ||
        e.type == SDL_APP_WILLENTERFOREGROUND)
        dispatchSDLMessage(e);
    return false;
}

bool MainWindow::onInput(int type, float x, float y, float v1, float v2) {
    return dispatchInput(this, type, x, y, v1, v2);
}

void MainWindow::onWindowSizeChange(int width, int height) {
    gUIProjection.setOrtho(0, static_cast<float>(width), 0, static_cast<float>(height), -100, 100);
    setRect(UIRect(0, 0, 0, 0), UIRect(0, static_cast<float>(width), 0, static_cast<float>(height)));
    pushUserEvent(ON_WINDOW_RESIZED, 0, nullptr);
}

void MainWindow::openFile(const char* newFileArgs) {
    if (!newFileArgs) {
        logError("MainWindow::openFile newFileArgs == null");
        return;
    }
    MainWindow* self = gMainWindow;
    if (!self) return;
    // mFileArgs is the UI thread's; a worker thread does not read it, so a worker's request for
    // the open media is stored and only reopens it.
    if (std::this_thread::get_id() == self->mUiThread && self->mFileArgs == newFileArgs) {
        logWarning("MainWindow::openFile newFileArgs == mFileArgs");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(self->mFileArgsLock);
        self->mFileArgsToOpen = newFileArgs;
    }
    // The loop opens it at its next turn, which a waiting loop must be woken for.
    requestRedraw();
}

std::string MainWindow::takeOpenRequest() {
    std::lock_guard<std::mutex> lock(mFileArgsLock);
    std::string request;
    request.swap(mFileArgsToOpen);
    return request;
}

void MainWindow::showOpenFileDialog() {
    const std::optional<std::string> chosen = mFileChooser(getLocalizedText("OpenTip"), {"*.mp4", "*.jpg"});
    if (!chosen) return;
    openFile(openDialogRequest(*chosen).c_str());
}

std::string MainWindow::openDialogRequest(const std::string& chosen) {
    const std::filesystem::path file(chosen);
    const std::filesystem::path folder = file.parent_path();
    std::error_code error;
    const bool recording = std::filesystem::is_regular_file(folder / "0.mp4", error) &&
                           std::filesystem::is_regular_file(folder / "1.mp4", error);
    // The value always follows "-i" as an argument of its own, quoted, so no name can add an
    // option to the request.
    return "exe --player_mode -i " + quoteOpenRequestValue(recording ? folder.string() : chosen);
}

void MainWindow::startCheckUpdate() {
    UpdateCheck::Request request;
    request.baseAddress = gAppPreferences.getString(kUpdateServicePreference, "");
    request.form = mDeviceInfo.form;
    request.appVersion = mAppVersion;
    request.nonChinese = gNonChineseLanguage.load();
    request.publish = gAppPreferences.getString("check_update_publish", "1");
    mUpdateCheck.startCheckUpdate(request);
}

namespace {

// A prepared option store for an argument list, not yet current anywhere.
void prepareStore(CommandLine& store, const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    store.prepare(static_cast<int>(copy.size()), argv.data());
}

}  // namespace

void MainWindow::handlePendingRequest() {
    const std::string request = takeOpenRequest();
    if (request.empty()) return;
    logInfo("open file mFileArgsToOpen: %s", request.c_str());
    // Parsed into a store of its own: the open media's workers may still read gCommandLine and
    // gStitchInfo. The open makes it current only once it goes ahead and the old player has
    // stopped.
    CommandLine parsed;
    prepareStore(parsed, splitOpenRequest(request));
    if (openFile(parsed)) mFileArgs = request;
}

bool MainWindow::isTemplateFile(const std::string& name) {
    const std::filesystem::path path(name);
    if (path.has_extension() && path.extension().u8string() == u8".tem") return true;
    const size_t slash = name.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    return fileName.size() >= 9 && fileName.find("key_frame") != std::string::npos;
}

std::vector<std::string> MainWindow::dropArguments(const std::vector<std::string>& startArgs,
                                                   const std::string& name, bool desktop) {
    std::vector<std::string> args;
    for (size_t i = 0; i < startArgs.size(); ++i) {
        const std::string& a = startArgs[i];
        if (i > 0 && a == "-i") {
            ++i;  // and its value
            continue;
        }
        if (i > 0 && a.rfind("-i", 0) == 0) continue;
        args.push_back(a);
    }
    args.push_back("-i");
    args.push_back(name);
    if (desktop) args.push_back("--player_mode");
    return args;
}

void MainWindow::handleDrop(char* name) {
    if (name) {
        const std::string dropped = name;
        if (isTemplateFile(dropped)) {
            if (mPlayerPanel) mPlayerPanel->applyTemplate(dropped);
        } else {
            // Same rule as an open request: a store of its own, current only when the open of
            // the dropped media goes ahead.
            CommandLine parsed;
            prepareStore(parsed, dropArguments(mStartArgs, dropped, mDeviceInfo.hasForm(FORM_DESKTOP)));
            if (openFile(parsed)) mFileArgs.clear();
        }
        SDL_free(name);
    }
    SDL_GL_MakeCurrent(nullptr, mGLContext);
}

void MainWindow::createRenderContext() {
    deleteRenderContext();
    // Built on zero-filled memory, so members without an initialiser start at 0.
    void* memory = ::operator new(sizeof(UIPrograme));
    std::memset(memory, 0, sizeof(UIPrograme));
    mUIPrograme = new (memory) UIPrograme();
}

void MainWindow::deleteRenderContext() {
    if (!mUIPrograme) return;
    mUIPrograme->~UIPrograme();
    ::operator delete(mUIPrograme);
    mUIPrograme = nullptr;
}

void MainWindow::shutDown() {
    // The audio thread stops before the player that feeds it goes and is joined after, on every
    // path out of the run: a joinable thread would end the process when the object goes.
    if (mAudioUtil) mAudioUtil->stop();
    if (mGLContext) SDL_GL_MakeCurrent(mWindow, mGLContext);
    stopX11FileClipboard();
    deleteScreens();
    if (mAudioUtil) {
        mAudioUtil->stop();
        mAudioUtil->join();
        mAudioUtil.reset();
    }
    // Every worker holding a GL context shared with the UI context stops and is joined before
    // that context goes; the render context is released while the UI context is current.
    if (mThumbnailWorker) {
        mThumbnailWorker->stop();
        mThumbnailWorker->join();
        mThumbnailWorker.reset();
    }
    if (mDeviceInfo.font) {
        TTF_CloseFont(mDeviceInfo.font);
        mDeviceInfo.font = nullptr;
    }
    if (mTtfStarted) {
        TTF_Quit();
        mTtfStarted = false;
    }
    if (gDeviceInfo == &mDeviceInfo) gDeviceInfo = nullptr;
    if (mGLContext) {
        // The cached textures and the render context's GL objects belong to the UI context:
        // released while it is current, before it goes.
        SDL_GL_MakeCurrent(mWindow, mGLContext);
        TextureCache::eraseTree();
    }
    deleteRenderContext();  // made only once the UI context exists
    if (mGLContext) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(mGLContext);
        mGLContext = nullptr;
    }
    if (mWindow) {
        SDL_DestroyWindow(mWindow);
        mWindow = nullptr;
    }
    HapticDevice::install(nullptr);
    mHapticDevice.reset();
    if (mHaptic) {
        if (*mHaptic) SDL_HapticClose(*mHaptic);
        mHaptic.reset();
    }
    // The update check announces its result through SDL's event queue: it ends before SDL does.
    mUpdateCheck.join();
    if (mSdlStarted) {
        SDL_VideoQuit();
        SDL_AudioQuit();
        SDL_Quit();
        mSdlStarted = false;
    }
}

}  // namespace Editor
