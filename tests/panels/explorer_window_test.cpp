// The explorer in a window on the X server, over a fixture folder made from the synthetic
// recording (rec/ with both lens files and its preview), synthetic pictures (a 2:1 panorama and
// a plain photo), a video file, a text file, a hidden file and a plain subfolder. The real
// list-thumbnail worker serves the tiles; the host records what the panel asks of the main
// window and answers its dialogs.
#include <EGL/egl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "camera/Favorites.h"
#include "camera/FileItemThumbCache.h"
#include "camera/FileItemThumbMaker.h"
#include "panels/CameraCardScanner.h"
#include "panels/ExplorerItems.h"
#include "panels/ExplorerPanel.h"
#include "panels/FileInfoPanel.h"
#include "panels/SettingPanel.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiWindowScreen.h"
#include "tools/synthcam/SynthScene.h"
#include "ui/Button.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"

namespace fs = std::filesystem;
using namespace Editor;

namespace {

// What the panel asks of the main window, in the order it asked. testHost's callbacks hold a
// reference to one of these, so it has to outlive the panel that was given the host.
struct HostLog {
    std::vector<std::pair<std::string, bool>> opens;
    std::vector<std::string> dialogs;
    std::vector<std::string> toasts;
    std::vector<std::string> urls;
    // The answer every message dialog gets. The default of true lets a delete go through without
    // further setup.
    bool confirm = true;
};

// Builds a host whose callbacks append to `log` and return at once. Dialogs are answered inside
// the call itself, so when a panel method such as deleteFile returns, the confirmed action has
// already run and a test can check its effects on the next line.
ExplorerHost testHost(HostLog& log) {
    ExplorerHost host;
    host.open = [&log](const std::string& path, bool player) { log.opens.emplace_back(path, player); };
    host.showMessageDialog = [&log](const char* text, const char*, const char*,
                                    std::function<void(bool)> result) {
        log.dialogs.push_back(text);
        // The panel may pass no callback for a dialog that only informs, and calling an empty
        // std::function throws.
        if (result) result(log.confirm);
    };
    host.showToast = [&log](const std::string& text) { log.toasts.push_back(text); };
    host.openUrl = [&log](const std::string& url) { log.urls.push_back(url); };
    useProgramFavoritesAndThumbs(host);
    return host;
}

// Creates a one-byte file together with its missing parent folders. The content is no real media,
// so it suits only checks that go by name and place.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

class ExplorerWindow : public orvex::test::UiWindowScreen {
protected:
    ExplorerWindow() : UiWindowScreen("explorer") {}

    // The window comes first because the thumbnail maker at the end takes the EGL display and
    // context that are current by then. In between, the fixture folder is written and the state
    // shared by the whole process is reset.
    void SetUp() override {
        UiWindowScreen::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // fixture would go on with no window.
        if (HasFatalFailure()) return;
        orvex::test::RecordingFolder rec;
        ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
        // Named after the running test, so that tests sharing the temporary folder do not find
        // each other's files.
        mBase = orvex::test::tempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mFolder = mBase / "fixture";
        fs::create_directories(mFolder / "rec");
        fs::create_directories(mFolder / "album");
        for (const char* f : {"0.mp4", "1.mp4", "preview.mp4"})
            fs::copy_file(rec.dir / f, mFolder / "rec" / f);
        // The same lens file as in rec/, but lying loose: outside a recording folder it is
        // expected to count as a flat video.
        fs::copy_file(rec.dir / "0.mp4", mFolder / "flat.mp4");
        const cv::Mat pano = synthcam::renderEquirect(synthcam::SceneKind::Grid, 1024, 512, 1);
        cv::imwrite((mFolder / "pano.jpg").string(), pano);
        cv::imwrite((mFolder / "plain.jpg").string(), pano(cv::Rect(100, 100, 400, 300)).clone());
        cv::imwrite((mFolder / ".hidden.jpg").string(), pano(cv::Rect(0, 0, 300, 300)).clone());
        std::ofstream(mFolder / "notes.txt") << "not media";

        // Favourites, filter, history and last folders are global and survive from one test to the
        // next in the same process. A filter left set, for example, would hide tiles the next test
        // looks for.
        clearFavorites();
        gExplorerMediaFilter = 0;
        gFolderHistory.clear();
        gLastClickedPath.clear();
        gLastLocalFolder.clear();
        ASSERT_NE(FileItemThumbMaker::create(eglGetCurrentDisplay(), eglGetCurrentContext()), nullptr);
    }
    // The panel goes first, while the thumbnail maker and the window it was used with still exist.
    // The maker goes before the base class takes the window down. The card root provider is
    // global, so it is taken back before another test runs.
    void TearDown() override {
        mPanel.reset();
        FileItemThumbMaker::destroy();
        setCameraCardRootProvider(nullptr);
        UiWindowScreen::TearDown();
    }

    void open(const fs::path& folder) {
        // Without this the assignment below would build the new panel while the old one was still
        // attached to the same root, and only then destroy the old one.
        mPanel.reset();
        mPanel = std::make_unique<ExplorerPanel>(mRoot.get(), folder.string(), testHost(mLog));
        // The listing waits in `pending` and becomes tiles in batches. 1000 is more than any
        // folder here holds, so every tile exists when open() returns and tests can look tiles up
        // without drawing a frame.
        mPanel->addPendingRows(1000);
    }
    // Draws whole frames by hand, since no main loop runs in the test. The waiting loops call it
    // again and again with a deadline, so that the panel keeps drawing while a worker or the card
    // search is busy.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            glViewport(0, 0, kW, kH);
            glClear(GL_COLOR_BUFFER_BIT);
            mRoot->draw(*mCtx);
            SDL_GL_SwapWindow(mWindow);
            SDL_PumpEvents();
        }
    }
    // Finds a tile by its file name, or gives null. Tiles hidden by the filter are found too,
    // because filtering changes only their visibility. The pointer belongs to the panel's rows, so
    // it must be fetched again after open() or a reload.
    ExplorerPanel::FileItem* tile(const std::string& name) {
        for (auto& row : mPanel->rows) {
            auto* t = dynamic_cast<ExplorerPanel::FileItem*>(row.get());
            if (t && t->path.filename() == name) return t;
        }
        return nullptr;
    }
    // The visible group headers from top to bottom, read from the content's children. The source
    // text is compared, that is the text key such as "UndatedTip", so the result does not depend
    // on the language.
    std::vector<std::string> headers() {
        std::vector<std::string> out;
        for (UIBase* child : mPanel->content->mChildren) {
            auto* h = dynamic_cast<ExplorerPanel::DateItem*>(child);
            if (h && h->mVisible) out.push_back(h->label.mSourceText);
        }
        return out;
    }
    // Reads the clipboard with xclip while this process keeps answering the selection. xclip
    // now and then asks before the new owner answers ("target ... not available"), more often
    // on a slow (sanitized) build: keep answering the X server a while, then ask again.
    std::string xclip(const std::string& target) {
        std::string out;
        for (int attempt = 0; attempt < 20; ++attempt) {
            // This process owns the clipboard, so xclip gets its data only while SDL events are
            // pumped here. Running it on this thread would block the very answer it waits for
            // until the 5 second timeout.
            auto reader = std::async(std::launch::async, [target] {
                return orvex::test::run("timeout 5 xclip -o -selection clipboard -t " + target).output;
            });
            while (reader.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                SDL_PumpEvents();
            out = reader.get();
            // After the last attempt the refusal text itself is returned, so a failing check
            // prints what xclip said. The worst case is about 20 times 5.26 seconds, a little
            // under two minutes.
            if (out.find("not available") == std::string::npos) break;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            while (std::chrono::steady_clock::now() < until) {
                SDL_PumpEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return out;
    }

    fs::path mBase;  // this test's own folder
    fs::path mFolder;
    // Declared before mPanel, and so destroyed after it: the panel's host callbacks refer to this
    // log.
    HostLog mLog;
    std::unique_ptr<ExplorerPanel> mPanel;
};

TEST_F(ExplorerWindow, GridKindsGroupsAndAStitchedRecordingTile) {
    open(mFolder);
    // Pairs of name and kind, sorted before the comparison, so the check covers which tiles exist
    // and not their order in the grid.
    std::vector<std::pair<std::string, int>> tiles;
    for (auto& row : mPanel->rows) {
        if (auto* t = dynamic_cast<ExplorerPanel::FileItem*>(row.get()))
            tiles.emplace_back(t->path.filename(), t->kind);
    }
    std::sort(tiles.begin(), tiles.end());
    // notes.txt and .hidden.jpg must be missing, and rec/ must appear as one tile in place of its
    // three videos.
    EXPECT_EQ(tiles, (std::vector<std::pair<std::string, int>>{{"album", Other},
                                                               {"flat.mp4", FlatVideo},
                                                               {"pano.jpg", Photo},
                                                               {"plain.jpg", Photo},
                                                               {"rec", PanoVideo}}));
    // The fixture media carry no capture time: one folder group, then one undated group.
    EXPECT_EQ(headers(), (std::vector<std::string>{"FolderOption", "UndatedTip"}));
    EXPECT_FALSE(mPanel->layout.dropFileTextLable->mVisible);

    // The recording alone, at the top of the grid, so that its tile is drawn.
    gExplorerMediaFilter = PanoVideo;
    // Setting the filter variable alone changes nothing on screen; the rows take it up when they
    // are laid out again.
    mPanel->layoutRows();
    ExplorerPanel::FileItem* rec = tile("rec");
    ASSERT_NE(rec, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // The texture name stays 0 until the worker's picture has been taken over. The 60 seconds are
    // only a limit against hanging, as the loop ends as soon as the picture arrives.
    while (rec->thumbTexture.texture == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(rec->thumbTexture.texture, 0u) << "the recording's thumbnail never arrived";
    frames(2);
    // The local variable hides the method of the same name, hence the explicit this.
    const cv::Mat shot = this->shot("explorer_recording_tile");
    ASSERT_FALSE(shot.empty());
    // The recording tile shows the stitched sphere view of the colourful synthetic scene: far
    // from the flat grey background picture it started with.
    const UIRect& r = rec->thumbLabel.mRect;
    // UI coordinates grow upwards and picture rows downwards, so the tile's upper edge y1 gives
    // the first row. Trimming 8 pixels on each side keeps the tile's edges out of the measurement,
    // which is why the size shrinks by 16.
    const cv::Rect area(int(r.x0) + 8, kH - int(r.y1) + 8, int(r.x1 - r.x0) - 16, int(r.y1 - r.y0) - 16);
    cv::Mat hsv;
    cv::cvtColor(shot(area), hsv, cv::COLOR_BGR2HSV);
    cv::Scalar mean, dev;
    cv::meanStdDev(hsv, mean, dev);
    // In HSV, channel 1 is saturation and channel 2 brightness. A flat grey area would give a
    // saturation near 0 and no brightness spread, so both limits fail if the background picture is
    // still showing.
    EXPECT_GT(mean[1], 60) << "saturation of the stitched tile";
    EXPECT_GT(dev[2], 10) << "brightness spread of the stitched tile";
    gExplorerMediaFilter = 0;
    mPanel->layoutRows();
    frames(20);
    this->shot("explorer_grid");
    // The worker's picture was written to the cache with its trailer.
    std::string key;
    ASSERT_TRUE(thumbCacheKey((mFolder / "rec").string(), key));
    const std::string cached = orvex::test::readFile(thumbCachePath(key));
    // Checked before the trailer is cut out: with fewer than 64 bytes the unsigned subtraction
    // below would wrap to a huge offset and substr would throw.
    ASSERT_GT(cached.size(), 64u);
    EXPECT_EQ(cached.substr(cached.size() - 64, 4), "data");
}

TEST_F(ExplorerWindow, FiltersHideEmptyHeadersAndTheHintShowsOnlyForAnEmptyFolder) {
    open(mFolder);
    gExplorerMediaFilter = Photo;
    mPanel->layoutRows();
    EXPECT_EQ(headers(), (std::vector<std::string>{"UndatedTip"})) << "the folder group holds no photo";
    gExplorerMediaFilter = PanoVideo;
    mPanel->layoutRows();
    EXPECT_EQ(headers(), (std::vector<std::string>{"UndatedTip"}));
    // The filtered tile is still among the rows, merely invisible, so it can be looked up and
    // asked.
    EXPECT_FALSE(tile("flat.mp4")->mVisible);
    EXPECT_TRUE(tile("rec")->mVisible);

    fs::create_directories(mFolder / "only_folders/sub");
    // The PanoVideo filter from above is still set on purpose. The folder holds one subfolder that
    // the filter hides, so the grid is blank, yet the hint for an empty folder must stay away.
    open(mFolder / "only_folders");
    EXPECT_EQ(headers(), std::vector<std::string>{}) << "filtered out, but not empty";
    EXPECT_FALSE(mPanel->layout.dropFileTextLable->mVisible);
    gExplorerMediaFilter = 0;
    fs::create_directories(mFolder / "empty");
    open(mFolder / "empty");
    EXPECT_TRUE(mPanel->layout.dropFileTextLable->mVisible);
    EXPECT_EQ(mPanel->layout.dropFileTextLable->mSourceText, "FileOpenTip");
    this->shot("explorer_empty");
}

// A white video's tile: its duration sits on a dark plate, so that the white text still reads.
// A folder of photos taller than the view: the scroll thumb covers the visible share of the grid,
// and goes when a filter leaves what fits or nothing at all.
TEST_F(ExplorerWindow, ADurationReadsOnABrightTileAndTheScrollThumbFollowsTheFilter) {
    const fs::path folder = mBase / "bright";
    fs::create_directories(folder);
    // Twelve seconds of pure white at 10 frames a second: the length is what the label must later
    // show as "00:12", and the white is the hardest ground for white text.
    const auto made = orvex::test::run(
        "ffmpeg -v error -f lavfi -i color=white:s=320x240:r=10:d=12 -c:v libx264 "
        "-pix_fmt yuv420p -y " +
        (folder / "white.mp4").string());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Eight photos and the video make the grid taller than the view, which the scroll bar checks
    // further down depend on.
    for (int i = 0; i < 8; ++i)
        fs::copy_file(mFolder / "plain.jpg", folder / ("photo" + std::to_string(i) + ".jpg"));
    open(folder);
    ExplorerPanel::FileItem* video = tile("white.mp4");
    ASSERT_NE(video, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // The duration label turning visible is taken as the sign that the thumbnail has arrived.
    while (!video->durationLabel.isVisibleInTree() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(video->durationLabel.isVisibleInTree())
        << "the video thumbnail never arrived " << video->thumbTexture.texture << " " << video->mVisible
        << " " << video->mRect.y0 << " " << video->durationBacking.mVisible;
    EXPECT_EQ(video->durationLabel.mSourceText, "00:12");
    frames(2);
    const cv::Mat grid = this->shot("explorer_bright_duration");
    ASSERT_FALSE(grid.empty());
    // Turns a UI rectangle into a picture rectangle by flipping y. In a window 1000 pixels high, a
    // rectangle from y0 = 400 to y1 = 600 starts at row 400 and is 200 rows high; one from 100 to
    // 200 starts at row 800.
    const auto screen = [](const UIRect& r) {
        return cv::Rect(int(r.x0), kH - int(r.y1), int(r.x1 - r.x0), int(r.y1 - r.y0));
    };
    // The picture itself is white; the plate under the text is dark, the text on it white.
    const UIRect& t = video->thumbLabel.mRect;
    // A small patch near the tile's upper left corner, away from the duration plate. Index 1 is
    // the green channel of the BGR picture, which is enough to tell white from grey.
    EXPECT_GT(cv::mean(grid(screen(t))(cv::Rect(20, 10, 40, 20)))[1], 240) << "the tile's white picture";
    cv::Mat plate;
    cv::cvtColor(grid(screen(video->durationBacking.mRect)), plate, cv::COLOR_BGR2GRAY);
    // The white glyphs lie inside the measured area and raise the mean, so the limit is well above
    // what a dark plate alone would need.
    EXPECT_LT(cv::mean(plate)[0], 150) << "the plate behind the duration";
    EXPECT_GT(cv::countNonZero(plate > 200), 10) << "the duration's white glyphs";
    const UIRect& d = video->durationLabel.mRect;
    const UIRect& b = video->durationBacking.mRect;
    EXPECT_TRUE(b.x0 < d.x0 && d.x1 < b.x1 && b.y0 < d.y0 && d.y1 < b.y1) << "the plate holds the text";

    // The thumb of the whole grid, then of the filters.
    ScrollBarVertical* scroll = mPanel->layout.scrollBar;
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->mHandle, nullptr);
    // Checks that the thumb takes the same share of its track as the view takes of the whole grid,
    // and returns that share. With a view of 600 over a grid of 1000 the thumb must fill 0.6 of
    // the track, within 0.01.
    const auto shareShown = [&] {
        const float view = scroll->mRect.y1 - scroll->mRect.y0;
        const float extent = scroll->mScrollArea.mRect.y1 - scroll->mScrollArea.mRect.y0;
        const UIRect& thumb = scroll->mHandle->mThumb.mRect;
        const UIRect& track = scroll->mHandle->mRect;
        EXPECT_NEAR((thumb.y1 - thumb.y0) / (track.y1 - track.y0), view / extent, 0.01);
        return view / extent;
    };
    ASSERT_TRUE(scroll->mHandle->mVisible);
    // Makes sure the grid really overflows; with a share near 1 the proportion check would say
    // little.
    EXPECT_LT(shareShown(), 0.95f);
    // Taken once while the handle is shown, and reused for the later pictures, where the handle is
    // hidden but the same strip of the window is examined.
    const cv::Rect track = screen(scroll->mHandle->mRect);
    const auto thumbPixels = [&](const cv::Mat& shot) {
        cv::Mat grey;
        cv::cvtColor(shot(track), grey, cv::COLOR_BGR2GRAY);
        return cv::countNonZero(grey > 200);
    };
    EXPECT_GT(thumbPixels(grid), 100) << "the white thumb on the track";
    // The folder holds no recording, so the first filter leaves nothing; the second leaves the
    // white video alone, which fits the view. Both must take the thumb away, in the handle's state
    // and in the pixels.
    for (const auto& [filter, name] : std::vector<std::pair<int, std::string>>{
             {PanoVideo, "explorer_filter_empty"}, {FlatVideo, "explorer_filter_fits"}}) {
        gExplorerMediaFilter = filter;
        mPanel->layoutRows();
        frames(2);
        EXPECT_FALSE(scroll->mHandle->mVisible) << name;
        const cv::Mat shot = this->shot(name);
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(thumbPixels(shot), 0) << name;
    }
    gExplorerMediaFilter = 0;
    mPanel->layoutRows();
    EXPECT_TRUE(scroll->mHandle->mVisible);
    // Called for the check inside it; the returned share is not needed here.
    shareShown();
}

TEST_F(ExplorerWindow, SelectionToolbarCopyAndOpen) {
    open(mFolder);
    ExplorerPanel::ExplorerPanelLayout& l = mPanel->layout;
    EXPECT_FALSE(l.copyButton->mVisible);
    // Modifiers reach the panel in two ways, SDL's keyboard state and the state stored with the
    // key event. Both are set here, and the copy below sets them apart deliberately.
    SDL_SetModState(KMOD_LCTRL);
    gKeyEventMod = KMOD_LCTRL;
    mPanel->onKeyDown(SDL_SCANCODE_A);
    EXPECT_TRUE(l.copyButton->mVisible && l.deleteButton->mVisible && l.collectButton->mVisible);
    EXPECT_FALSE(l.fileinfoButton->mVisible || l.editButton->mVisible) << "five tiles are selected";
    // album, flat.mp4, pano.jpg, plain.jpg and rec; the hidden picture has no tile to select.
    EXPECT_EQ(mPanel->selectedPaths().size(), 5u);

    // Ctrl+C, tapped so quickly that Ctrl is up again when the key is handled (the keyboard's
    // state says no modifier, the key event says Ctrl): the files, as a file manager takes
    // them and as text.
    SDL_SetModState(KMOD_NONE);
    gKeyEventMod = KMOD_LCTRL;
    mPanel->onKeyDown(SDL_SCANCODE_C);
    // TARGETS is the X11 request for the list of formats the clipboard owner offers.
    const std::string targets = xclip("TARGETS");
    for (const char* kind : {"text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"})
        EXPECT_NE(targets.find(kind), std::string::npos) << kind << " not offered: " << targets;
    const std::string rec = "file://" + (mFolder / "rec").string(),
                      pano = "file://" + (mFolder / "pano.jpg").string();
    const std::string uris = xclip("UTF8_STRING");
    EXPECT_NE(uris.find(rec), std::string::npos) << uris;
    EXPECT_NE(uris.find(pano), std::string::npos) << uris;
    const std::string uriList = xclip("text/uri-list");
    // Lines of a text/uri-list end in CR LF, so the line end is part of the check.
    EXPECT_NE(uriList.find(rec + "\r\n"), std::string::npos) << uriList;
    const std::string gnome = xclip("x-special/gnome-copied-files");
    // File managers read the first line of this format as the operation, here "copy", and the URIs
    // follow, each after a plain line feed. Searching backwards from position 0 finds only a match
    // at the very start.
    EXPECT_EQ(gnome.rfind("copy\n", 0), 0u) << gnome;
    EXPECT_NE(gnome.find("\n" + pano), std::string::npos) << gnome;
    EXPECT_EQ(mLog.toasts.back(), "5 File(s) Copied");
    // With Shift added, the clipboard text is expected to hold the paths, each closed by CR LF.
    SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LCTRL | KMOD_LSHIFT));
    gKeyEventMod = KMOD_LCTRL | KMOD_LSHIFT;
    mPanel->onKeyDown(SDL_SCANCODE_C);
    const std::string paths = xclip("UTF8_STRING");
    EXPECT_NE(paths.find((mFolder / "album").string() + "\r\n"), std::string::npos) << paths;
    SDL_SetModState(KMOD_NONE);
    gKeyEventMod = 0;
    frames(1);
    this->shot("explorer_selection");

    // A plain click on a media tile selects it alone and offers edit and information; a plain
    // folder alone offers neither; a double click hands the player request over.
    SDL_SetModState(KMOD_NONE);
    tile("rec")->onClick(1);
    EXPECT_EQ(mPanel->selectedPaths(), (std::vector<std::string>{(mFolder / "rec").string()}));
    EXPECT_TRUE(l.editButton->mVisible && l.fileinfoButton->mVisible);
    SDL_SetModState(KMOD_NONE);
    tile("album")->onClick(1);
    EXPECT_FALSE(l.editButton->mVisible);
    // The argument is the click count. A double click asks for the player (true), while
    // editSelected below sends the same path with false.
    tile("rec")->onClick(2);
    ASSERT_FALSE(mLog.opens.empty());
    EXPECT_EQ(mLog.opens.back(), std::make_pair((mFolder / "rec").string(), true));
    mPanel->editSelected();
    EXPECT_EQ(mLog.opens.back(), std::make_pair((mFolder / "rec").string(), false));

    // The maker's notice has no address of its own to open.
    ASSERT_NE(l.copyRight, nullptr);
    l.copyRight->onClick(1);
    // The streamed message is evaluated only if the check fails, and then the list has an element,
    // so front() is never called on an empty list.
    EXPECT_TRUE(mLog.urls.empty()) << mLog.urls.front();
}

TEST_F(ExplorerWindow, SettingsAndFileInformationButtonsOpenTheirPanels) {
    open(mFolder);
    ExplorerPanel::ExplorerPanelLayout& l = mPanel->layout;
    SDL_SetModState(KMOD_NONE);
    tile("pano.jpg")->onClick(1);
    ASSERT_TRUE(l.fileinfoButton->mVisible);
    l.fileinfoButton->onClick(1);
    ASSERT_NE(mPanel->fileInfoPanel, nullptr);
    EXPECT_TRUE(mPanel->fileInfoPanel->isVisibleInTree());
    ASSERT_FALSE(mPanel->fileInfoPanel->mRows.empty());
    EXPECT_EQ(mPanel->fileInfoPanel->mRows[0]->mValue->mSourceText, "pano.jpg");
    const cv::Mat info = this->shot("explorer_file_info");
    ASSERT_FALSE(info.empty());
    // A point 190 pixels left of the window's centre, expected to lie on the panel's white ground;
    // at() takes the row first, then the column.
    EXPECT_TRUE(orvex::test::nearColour(info.at<cv::Vec3b>(kH / 2, kW / 2 - 190), 255, 255, 255, 3));
    // A click on the dimmed area closes it; the explorer stays.
    mPanel->fileInfoPanel->onClick(1);
    // Closing hides the panel and does not destroy it right away, which is why the pointer can
    // still be read after the click.
    EXPECT_FALSE(mPanel->fileInfoPanel->mVisible);

    l.settingButton->onClick(1);
    ASSERT_NE(mPanel->settingPanel, nullptr);
    EXPECT_TRUE(mPanel->settingPanel->isVisibleInTree());
    this->shot("explorer_settings");
    mPanel->settingPanel->onClick(1);
    EXPECT_FALSE(mPanel->settingPanel->mVisible);
}

TEST_F(ExplorerWindow, DeleteMovesThreeTilesToTheTrashAndReloads) {
    open(mFolder);
    for (const char* name : {"flat.mp4", "pano.jpg", "plain.jpg"}) tile(name)->setSelected(true);
    mPanel->updateSelection(true, nullptr);
    // Asks through the dialog, which the test host confirms on the spot, so the files have moved
    // by the time this returns.
    mPanel->deleteFile();
    ASSERT_EQ(mLog.dialogs.size(), 1u);
    EXPECT_EQ(mLog.dialogs[0], "Delete 3 file(s)?");
    // The trash sits under XDG_DATA_HOME, which must be set in the test's environment. Each
    // trashed file lies in files/ and has a matching .trashinfo in info/ that records where it
    // came from.
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    for (const char* name : {"flat.mp4", "pano.jpg", "plain.jpg"}) {
        EXPECT_FALSE(fs::exists(mFolder / name)) << name;
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
        const std::string info = orvex::test::readFile(trash / "info" / (std::string(name) + ".trashinfo"));
        EXPECT_NE(info.find("Path="), std::string::npos) << name;
    }
    // The reload fills `pending` again, but no frame is drawn and addPendingRows is not called, so
    // no rows exist yet. The hidden file counts in `pending` although it gets no tile: it is
    // dropped only when rows are made.
    EXPECT_TRUE(mPanel->rows.empty()) << "the listing was rebuilt";
    EXPECT_EQ(mPanel->pending.size(), 3u) << "album, rec and the hidden file remain";

    // A name that is not UTF-8 cannot be handed to the trash: the toast, and nothing ends.
    const fs::path odd = mBase / "odd";
    touch(odd / "\xff.jpg");
    open(odd);
    ASSERT_NE(tile("\xff.jpg"), nullptr);
    tile("\xff.jpg")->setSelected(true);
    mPanel->deleteFile();
    EXPECT_EQ(mLog.toasts.back(), "DeleleFailTip");
    EXPECT_TRUE(fs::exists(odd / "\xff.jpg"));

    // A camera folder refuses.
    const fs::path card = mBase / "card";
    touch(card / ".panoramic_files_and_keep_me.txt");
    touch(card / "DCIM/photo/p.jpg");
    // Opens the folder below the one with the marker file. The tile for p.jpg is found although it
    // lies one level deeper, in photo/.
    open(card / "DCIM");
    tile("p.jpg")->setSelected(true);
    mPanel->deleteFile();
    EXPECT_EQ(mLog.dialogs.back(), "DeletionTip");
    // The host answered yes to this dialog as well, so the file's survival shows that the refusal
    // does not hang on the answer.
    EXPECT_TRUE(fs::exists(card / "DCIM/photo/p.jpg"));
}

TEST_F(ExplorerWindow, ACardInsertedAndRemovedIsSeenWithinASecond) {
    const fs::path root = mBase / "media/user/CARD";
    std::vector<std::string> roots;
    // The provider reads this local list by reference, so changing `roots` later is how the test
    // inserts and removes the card.
    setCameraCardRootProvider([&roots] { return roots; });
    open(mFolder);
    mPanel->switchView(CameraCard, true);  // no card: the view empties
    EXPECT_EQ(mPanel->folder, "");
    EXPECT_EQ(mPanel->layout.dropFileTextLable->mSourceText, "ConnectTFInfo");
    frames(1);

    touch(root / ".panoramic_files_and_keep_me.txt");
    touch(root / "DCIM/video/v.mp4");
    touch(root / "DCIM/photo/p.jpg");
    touch(root / "DCIM/stitch/s_s.mp4");
    // Set only after all the files exist, so that the card cannot be discovered half written.
    roots = {root.string()};
    const auto inserted = std::chrono::steady_clock::now();
    // The 6 seconds only end a wait that would otherwise hang; the time that counts is checked
    // below. A card inserted just after one look is found about a second later, which leaves some
    // 1.5 seconds of slack under the limit of 2.5.
    while (!mPanel->cardPresent && std::chrono::steady_clock::now() - inserted < std::chrono::seconds(6)) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - inserted).count();
    ASSERT_TRUE(mPanel->cardPresent);
    EXPECT_LT(seen, 2.5) << "the card is looked for once a second";
    std::printf("card seen after %.2f s\n", seen);
    EXPECT_EQ(mPanel->folder, (root / "DCIM").string());
    mPanel->addPendingRows(100);
    std::vector<std::string> listed;
    for (auto& row : mPanel->rows) {
        // Collects the name of the folder each file lies in, which shows that one view gathers the
        // files of all three DCIM subfolders.
        if (auto* t = dynamic_cast<ExplorerPanel::FileItem*>(row.get()))
            listed.push_back(t->path.parent_path().filename());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"photo", "stitch", "video"}));

    roots.clear();
    const auto removed = std::chrono::steady_clock::now();
    while (mPanel->cardPresent && std::chrono::steady_clock::now() - removed < std::chrono::seconds(6)) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(mPanel->cardPresent);
    EXPECT_EQ(mPanel->folder, "");
    // `pending` is checked too: entries left there would turn into tiles of a card that is gone.
    EXPECT_TRUE(mPanel->rows.empty() && mPanel->pending.empty());
}

TEST_F(ExplorerWindow, AFavouriteLandsInCollectTxtAndShowsItsMark) {
    open(mFolder);
    ExplorerPanel::FileItem* rec = tile("rec");
    SDL_SetModState(KMOD_NONE);
    rec->onClick(1);
    mPanel->layout.collectButton->onClick(1);  // toggles it on, then the action runs
    EXPECT_TRUE(rec->favoriteMark != nullptr);
    const std::string stored = orvex::test::readFile(getFavoritesFilePath());
    // The whole file is compared, one path per line. This works because SetUp cleared the
    // favourites.
    EXPECT_EQ(stored, (mFolder / "rec").string() + "\n");

    // The favourites view lists it; removing it there reloads the view without it.
    open(getFavoritesFilePath());
    // Looked up afresh, as the earlier `rec` pointer belonged to the panel that open() has
    // destroyed.
    ASSERT_NE(tile("rec"), nullptr);
    EXPECT_TRUE(tile("rec")->favoriteMark != nullptr);
    tile("rec")->onClick(1);
    // Selecting a tile that is already a favourite must show the button as checked, so the next
    // click switches it off and removes the entry.
    EXPECT_TRUE(mPanel->layout.collectButton->mChecked);
    mPanel->layout.collectButton->onClick(1);
    // The reload leaves its entries in `pending`. Without turning them into rows, the missing tile
    // below would prove nothing.
    mPanel->addPendingRows(100);
    EXPECT_EQ(tile("rec"), nullptr);
}

}  // namespace
