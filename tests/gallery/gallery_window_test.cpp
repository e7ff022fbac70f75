// The gallery page in a window on the X server, against the fake camera's 45-entry card (photos,
// videos, a dual-lens recording and an interval photo group) and against a "medias" tree made
// here. The test host records what the page asks of the main window (open requests, the waiting
// dialog and its progress, toasts, dialogs, which it confirms) and runs the main window's tasks
// each frame, as the main loop does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/LocalizationTable.h"
#include "base/UserEvent.h"
#include "camera/DownloadUtil.h"
#include "camera/Favorites.h"
#include "camera/OscUtil.h"
#include "gallery/GalleryPanel.h"
#include "gallery/GalleryPaths.h"
#include "gallery/MediaListFileItem.h"
#include "gallery/MediaListFromApp.h"
#include "gallery/MediaListFromCamera.h"
#include "gallery/MediaListTabs.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/FakeCameraMedia.h"
#include "tests/camera/FakeOscCamera.h"
#include "tests/ui/UiWindowScreen.h"

namespace fs = std::filesystem;
using namespace Editor;

namespace {

// Line break and 28 spaces found between the parameters of the expected request bodies. Most of
// those bodies are compared as whole strings, so the white space counts too.
const std::string kIndent = "\n                            ";

// What the page asked of its host, in call order, for the tests to read back. A test clears toasts
// before a step whose toasts it counts, since entries otherwise pile up over the whole test.
struct HostLog {
    std::mutex mutex;  // guards tasks: the group-download thread posts
    std::deque<std::function<void()>> tasks;
    std::vector<std::string> opens;
    // One entry per call: true asks to show the dialog, false to hide it, so a finished wait reads
    // {true, false}.
    std::vector<bool> waits;
    std::vector<float> progress;
    std::vector<std::string> toasts;
    std::vector<std::string> dialogs;
    // The answer given to each message dialog that passes a result callback.
    bool confirm = true;
};

// Builds the host the page talks to. Its callbacks hold the log by reference, so the log has to
// outlive the panel that keeps the host.
GalleryHost testHost(HostLog& log) {
    GalleryHost host;
    host.openFile = [&log](const std::string& args) { log.opens.push_back(args); };
    // The task is stored, not run, so that it executes on the test's thread when frame() next
    // empties the queue, whichever thread posted it.
    host.postToMainWindow = [&log](std::function<void()> task) {
        std::lock_guard<std::mutex> guard(log.mutex);
        log.tasks.push_back(std::move(task));
    };
    // This recorder and the ones below take no lock, unlike the task queue: they are meant to be
    // called on the thread that runs the test.
    host.showWaittingDialog = [&log](bool show) { log.waits.push_back(show); };
    host.setWaittingProgress = [&log](float p) { log.progress.push_back(p); };
    host.showToast = [&log](const char* tag, bool) { log.toasts.push_back(tag); };
    // The answer is given inside the call itself, so a method that asks for confirmation has
    // already received it by the time it returns to the test.
    host.showMessageDialog = [&log](const char*, const char* text, const char*, const char*,
                                    std::function<void(bool)> result) {
        log.dialogs.push_back(text);
        if (result) result(log.confirm);
    };
    return host;
}

// The exact body expected of one page request. An empty url stands for the first page; later pages
// name the last file of the page before.
std::string listBody(const std::string& lastUrl) {
    return "{\"name\":\"camera.listFiles\",\"parameters\":{\"sessionId\":\"SID_T\",\"entryCount\": 20," +
           kIndent + "\"maxThumbSize\": \"20\"," + kIndent + "\"order\": \"desc\"," + kIndent +
           "\"lastFileUrl\": \"" + lastUrl + "\"," + kIndent +
           "\"fileTypes\":[np,nv,itp,plv,tlv,vlv,smv,lpv,ssv,plp,btp]}}";
}

// Bodies of the commands with this name, in the order the camera returns its requests. The quotes
// are part of the search text, so "camera.listFiles" does not also match
// "_camera.listFilesInGroup".
std::vector<std::string> commandBodies(const orvex::test::FakeOscCamera& camera, const std::string& name) {
    std::vector<std::string> bodies;
    for (const auto& request : camera.requestsTo("/osc/commands/execute")) {
        if (request.body.find("\"name\":\"" + name + "\"") != std::string::npos)
            bodies.push_back(request.body);
    }
    return bodies;
}

// Names in row order, so a comparison checks the sorting as well as the content. A null list gives
// no names.
std::vector<std::string> rowNames(MediaList* list) {
    std::vector<std::string> names;
    if (!list) return names;
    for (MediaList::FileItem* row : list->fileItems()) names.push_back(row->getName());
    return names;
}

// Every file under the folder whose name ends in "_temp".
std::vector<std::string> tempFiles(const fs::path& folder) {
    std::vector<std::string> found;
    // With an error code the walk does not throw: a missing folder gives an empty result, and an
    // error on the way ends the loop.
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The length is checked first because size() - 5 is unsigned and would wrap around on a
        // shorter name.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, "_temp") == 0)
            found.push_back(it->path().string());
    }
    return found;
}

// The share of pixels of the image area that are near the colour.
double shareNear(const cv::Mat& image, const cv::Rect& area, int r, int g, int b, int tolerance) {
    // Clips the area to the image, since OpenCV refuses a region that reaches outside it. The
    // pixel reads below need an 8-bit, three-channel image.
    const cv::Mat part = image(area & cv::Rect(0, 0, image.cols, image.rows));
    int count = 0;
    for (int y = 0; y < part.rows; ++y) {
        for (int x = 0; x < part.cols; ++x)
            count += orvex::test::nearColour(part.at<cv::Vec3b>(y, x), r, g, b, tolerance);
    }
    // For example 80 matching pixels in a 10 by 10 area give 0.8. An area wholly outside the image
    // has no pixels and gives 0 instead of dividing by zero.
    return part.total() ? double(count) / double(part.total()) : 0;
}

// Fixture that gives each test a window, a data folder of its own and a host log. The test starts
// the camera if it needs one, fills the card or the "medias" tree, and then opens the gallery.
// Nothing moves by itself afterwards: posted tasks, program events and drawing advance when the
// test calls frame().
class GalleryWindow : public orvex::test::UiWindowScreen {
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 720;
    GalleryWindow() : UiWindowScreen("gallery", kWidth, kHeight) {}

    void SetUp() override {
        // The test's name keeps the folders of different tests apart, and removing the folder
        // first clears what an earlier run left behind.
        mBase = orvex::test::tempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(mBase);
        fs::create_directories(mBase / "data");
        // Has to be set before the gallery's folders are asked for below, so that they are found
        // under this test's folder and not in the user's own data.
        setenv("XDG_DATA_HOME", (mBase / "data").c_str(), 1);
        UiWindowScreen::SetUp();
        // A fatal assertion in the base SetUp() returns from that function alone, so the failure
        // has to be checked before going on without a window.
        if (HasFatalFailure()) return;
        // The tests compare visible texts such as "Selected 5 items", so the language must not
        // depend on the machine.
        setLanguage("en");
        // Favourites set by one test must not mark rows in the next.
        clearFavorites();
        mMedias = getGalleryMediaDir();
        ASSERT_FALSE(mMedias.empty());
        // The media folder lies three levels below the data folder. This proves the environment
        // variable took effect before a test writes or deletes anything there.
        ASSERT_EQ(mMedias.parent_path().parent_path().parent_path(), mBase / "data");
    }
    void TearDown() override {
        // The panel goes first, while the window, the log and the camera its rows refer to still
        // exist. Then the session is stopped, running transfers are waited for, and only after
        // that the camera they read from is stopped.
        mPanel.reset();
        OscUtil::stop();
        // Null in a test that uses the downloaded media alone.
        if (mCamera) {
            // Let queued thumbnails and files end before their peer goes.
            orvex::test::waitFor([] { return !DownloadUtil::isBusy(); }, std::chrono::seconds(20));
            mCamera->stop();
        }
        mCamera.reset();
        UiWindowScreen::TearDown();
        unsetenv("XDG_DATA_HOME");
    }

    // Starts the fake camera and opens a session with it. Call it before openGallery(): the page
    // opens on the camera's files when there is a session and on the downloaded ones when there is
    // none.
    void startCamera() {
        mCamera = std::make_unique<orvex::test::FakeOscCamera>(mBase / "card");
        ASSERT_TRUE(mCamera->start());
        OscUtil::connectTo(mCamera->address());
        // The same id is written into the request bodies the tests expect.
        OscUtil::setSessionId("SID_T");
    }
    void openGallery() { mPanel = std::make_unique<GalleryPanel>(mRoot.get(), testHost(mLog)); }

    // One turn of the main loop: the main window's tasks, program events, one frame.
    void frame() {
        // The queue is swapped out under the lock and run after the lock is released. A task may
        // thus post another one without locking the mutex twice; the new task waits for the next
        // frame.
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> guard(mLog.mutex);
            tasks.swap(mLog.tasks);
        }
        for (auto& task : tasks) task();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // Input and window events, which have lower numbers, are taken off the queue and
            // dropped, so the pointer or window manager of the X server can't disturb a test.
            if (event.type >= SDL_USEREVENT) mRoot->dispatchSDLMessage(event);
        }
        drawFrame();
    }
    // Draws frames until the condition holds, and returns false if the time runs out first. The
    // condition is tested before the first frame, so one that already holds draws nothing. The
    // frames are needed for progress, because work posted to the main window runs inside them.
    bool frameUntil(const std::function<bool()>& condition, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Source 0 is the downloaded media, source 1 the camera.
    MediaListTabs& tabs(int source) { return *mPanel->mLists[source]; }
    // Page 0 lists everything, 1 photos, 2 videos; for the downloaded media, page 3 holds the
    // favourites. The tabs keep ownership of the list.
    MediaList* list(int source, int page) { return tabs(source).mLists[page].get(); }
    // First row with this name, or null. Look a row up again after a step that may remove it,
    // instead of keeping the pointer.
    MediaList::FileItem* row(MediaList* in, const std::string& name) {
        for (MediaList::FileItem* item : in->fileItems()) {
            if (item->getName() == name) return item;
        }
        return nullptr;
    }
    // Slides the tabs of a source to a page and draws until the slide is done.
    void showPage(int source, int page) {
        SlidingTabs& sliding = tabs(source).mSlidingTabs;
        const float width = sliding.mRect.x1 - sliding.mRect.x0;
        // The distance from where the contents stand now to the wanted page. With pages 480 wide
        // and the contents at -480 (page 1), page 2 gives 480 and page 0 gives -480.
        sliding.scrollBy(sliding.mContents->mAbsoluteRect.x0 + width * page);
        // Sets the resting place to the same page, for instance -960 for page 2 at a width of 480,
        // so that the slide does not head back to the former one.
        sliding.mTargetOffset = -width * page;
        // The tab buttons are brought into line by hand, because no button was clicked.
        if (sliding.mTabButtonGroup) sliding.mTabButtonGroup->setCheckIndex(page, false);
        for (int i = 0; i < 5; ++i) frame();
        ASSERT_EQ(tabs(source).currentList(), list(source, page));
    }
    // The distance is far longer than any list here, so one call reaches the end whatever the
    // number of rows.
    void scrollToEnd(MediaList* in) { in->mScroll.scrollBy(-1.0e6f); }
    // A click on the row as the user makes it: scrolled into view first.
    void click(MediaList* in, const std::string& name) {
        MediaList::FileItem* item = row(in, name);
        ASSERT_NE(item, nullptr) << name;
        in->mScroll.scrollBy(in->mScroll.mOffset + item->mAbsoluteRect.y1);
        // A frame is drawn between scrolling and clicking so that the row has taken its new place.
        frame();
        // The handler is called directly, as frame() drops mouse events.
        item->onClick(1);
    }

    fs::path mBase;
    fs::path mMedias;
    // Declared before mPanel and so destroyed after it: the panel's host callbacks refer to this
    // log.
    HostLog mLog;
    std::unique_ptr<orvex::test::FakeOscCamera> mCamera;
    std::unique_ptr<GalleryPanel> mPanel;
};

// One long scenario whose steps build on each other: paging loads the rows that are later opened,
// downloaded and deleted, and opening the recording leaves files that the download then completes.
// Moving a step changes what the later ones find.
TEST_F(GalleryWindow, CameraCardPagesOpensDownloadsAndDeletes) {
    startCamera();
    // The card is filled before the page opens, since the page asks for its first listing right
    // away.
    const orvex::test::DemoCard card = orvex::test::makeDemoCard(*mCamera, mBase / "card");
    // The 45 entries are 12 videos, 31 photos, the recording and the photo group.
    ASSERT_EQ(card.entries.size(), 45u);
    ASSERT_EQ(card.videos.size(), 12u);
    ASSERT_EQ(card.photos.size(), 31u);
    openGallery();
    // A camera session is open: the page starts on the camera's files, its title says so.
    ASSERT_EQ(mPanel->mCurrentList, mPanel->mLists[1].get());
    EXPECT_EQ(mPanel->mMediaFromDialog.mLayout.title->mSourceText, "Camera\xEE\x80\x81");
    MediaList* all = list(1, 0);

    // Paging: 20, 20, 5, then an empty page ends it with the "all loaded" hint.
    ASSERT_TRUE(frameUntil([&] { return all->fileItems().size() == 20; }));
    // Extra frames give a list that asks too eagerly the time to send a second request.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(mCamera->listedPages().size(), 1u) << "a page was asked while the end was far below";
    // Taken before scrolling, so it shows the top rows; the pixel checks further down use it.
    const cv::Mat firstPage = shot("gallery_camera_all");
    // Each turn scrolls to the end and expects one more request. Waiting for the hint to disappear
    // as well makes sure the page has been taken in before the next scroll.
    for (size_t pages = 2; pages <= 4; ++pages) {
        scrollToEnd(all);
        ASSERT_TRUE(frameUntil(
            [&] { return mCamera->listedPages().size() == pages && !all->mLoadMoreHint.mVisible; }));
    }
    std::vector<size_t> sizes;
    for (const auto& page : mCamera->listedPages()) sizes.push_back(page.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 5, 0}));
    EXPECT_TRUE(all->mLoadEndHint.mVisible);
    EXPECT_EQ(all->fileItems().size(), 45u);
    const std::vector<std::string> bodies = commandBodies(*mCamera, "camera.listFiles");
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[0], listBody(""));
    // Each request continues after the last entry received: index 19 after 20 entries, 39 after
    // 40, 44 after 45.
    EXPECT_EQ(bodies[1], listBody(card.entries[19]["fileUrl"].get<std::string>()));
    EXPECT_EQ(bodies[2], listBody(card.entries[39]["fileUrl"].get<std::string>()));
    EXPECT_EQ(bodies[3], listBody(card.entries[44]["fileUrl"].get<std::string>()));
    // The rows: newest first, each day under its header; the first shot shows white page, the
    // top bar's title and thumbnails that are not the page's white.
    EXPECT_EQ(rowNames(all).front(), card.entries[0]["name"]);
    EXPECT_EQ(rowNames(all).back(), card.entries[44]["name"]);
    ASSERT_FALSE(firstPage.empty());
    EXPECT_GT(shareNear(firstPage, cv::Rect(0, 0, kWidth, 40), 255, 255, 255, 4), 0.8) << "top bar";
    MediaList::FileItem* first = row(all, card.entries[0]["name"]);
    ASSERT_NE(first, nullptr);
    const UIRect& cell = first->picture.mRect;
    // Interface rectangles count y upwards from the bottom, image rows downwards from the top. A
    // cell from y0 = 600 to y1 = 660 starts at image row 720 - 660 = 60. The 4 pixels taken off
    // each side keep its edges out of the count.
    const cv::Rect cellArea(int(cell.x0) + 4, kHeight - int(cell.y1) + 4, int(cell.x1 - cell.x0) - 8,
                            int(cell.y1 - cell.y0) - 8);
    EXPECT_LT(shareNear(firstPage, cellArea, 255, 255, 255, 10), 0.5) << "the first cell shows no thumbnail";

    // Opening the recording fetches only its missing companion files, with the waiting dialog,
    // then opens it with the lens files read from the camera.
    MediaList::FileItem* recording = row(all, card.recording);
    ASSERT_NE(recording, nullptr);
    // Forgets the listing and thumbnail requests so far, so the files counted below belong to this
    // opening.
    mCamera->clearRequests();
    recording->onClick(1);
    // Two entries in waits mean that the dialog was shown and hidden again.
    ASSERT_TRUE(frameUntil([&] { return mLog.opens.size() == 1 && mLog.waits.size() == 2; }));
    const std::string recordingUrl = card.entries[4]["fileUrl"];
    const fs::path recordingFolder = mMedias / card.recording;
    EXPECT_EQ(mLog.opens[0], "exe -i\"" + recordingUrl + "\" --temp_dir \"" + recordingFolder.string() +
                                 "\" --show_downlond_button -1 -v filesize=" +
                                 std::to_string(card.entries[4]["size"].get<int64_t>()));
    EXPECT_EQ(mLog.waits, (std::vector<bool>{true, false}));
    std::vector<std::string> fetched;
    for (const auto& request : mCamera->requests()) {
        // True for paths that begin with "/files/"; other requests made meanwhile are left out.
        if (request.path.rfind("/files/", 0) == 0) fetched.push_back(request.path);
    }
    EXPECT_EQ(fetched, (std::vector<std::string>{"/files/" + card.recording + "/preview.mp4",
                                                 "/files/" + card.recording + "/stabilization"}));
    EXPECT_TRUE(fs::exists(recordingFolder / "preview.mp4"));
    EXPECT_FALSE(fs::exists(recordingFolder / "0.mp4"));
    ASSERT_FALSE(mLog.progress.empty());
    EXPECT_EQ(mLog.progress.front(), 0.0f);
    EXPECT_EQ(mLog.progress.back(), 1.0f);
    // With two files to fetch, 0.5 is the step after the first one: 1 / 2. The whole run has to go
    // from 0 to 1 without ever falling back.
    EXPECT_NE(std::find(mLog.progress.begin(), mLog.progress.end(), 0.5f), mLog.progress.end());
    EXPECT_TRUE(std::is_sorted(mLog.progress.begin(), mLog.progress.end()));

    // Downloading a selection: two photos, a video (served slowly, so its bar shows), the
    // recording's lens files and the photo group through its member listing.
    orvex::test::Injection slow;
    // At most 1024 bytes every 120 ms, about 8.5 kB per second, which leaves the progress bar on
    // screen long enough to be photographed.
    slow.slowPieceBytes = 1024;
    slow.slowIntervalMs = 120;
    mCamera->inject("/files/" + card.videos[0], slow);
    // In select mode a click chooses the row; outside it, the same click opened the recording
    // above.
    tabs(1).setSelectMode(true);
    std::vector<std::string> chosen{card.photos[0], card.photos[1], card.videos[0], card.recording,
                                    card.group};
    for (const std::string& name : chosen) click(all, name);
    EXPECT_EQ(tabs(1).mLayout.selectFileTitle->mSourceText, "Selected 5 items");
    mLog.toasts.clear();
    tabs(1).mLayout.downloadButton->mOnClick();
    EXPECT_FALSE(tabs(1).mLayout.operateMenuRoot->mVisible);
    MediaList::FileItem* video = row(all, card.videos[0]);
    all->mScroll.scrollBy(all->mScroll.mOffset);  // the chosen rows at the top, in view
    ASSERT_TRUE(frameUntil([&] { return video->progress && video->progress->mVisible; }));
    all->mScroll.scrollBy(all->mScroll.mOffset);
    const cv::Mat downloading = shot("gallery_camera_downloading");
    {
        const UIRect& bar = video->progress->mRect;
        // A bar may be less than a pixel thick once rounded, so each side is kept at one pixel or
        // more.
        const cv::Rect strip(int(bar.x0), kHeight - int(bar.y1), std::max(1, int(bar.x1 - bar.x0)),
                             std::max(1, int(bar.y1 - bar.y0)));
        // How far the bar has filled by the time of the shot varies, so its white and blue parts
        // are added together. The limit of 0.6 leaves room for blended edges.
        EXPECT_GT(shareNear(downloading, strip, 255, 255, 255, 30) +
                      shareNear(downloading, strip, 26, 178, 255, 40),
                  0.6)
            << "the progress strip is not drawn";
    }
    // A status mark alone does not mean finished, since a queued row carries one too. The row has
    // to have the mark, not be queued, and have no progress bar left.
    auto downloaded = [&](const std::string& name) {
        MediaList::FileItem* item = row(all, name);
        return item && item->statusMark && !item->statusQueued && !item->progress;
    };
    ASSERT_TRUE(frameUntil([&] { return std::all_of(chosen.begin(), chosen.end(), downloaded); }, 60));
    // A second success toast would come shortly after the first, so a few more frames are drawn
    // before counting. Five chosen items have to give one toast together.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(std::count(mLog.toasts.begin(), mLog.toasts.end(), std::string("gallery_downlod_success")), 1)
        << ::testing::PrintToString(mLog.toasts);
    for (const fs::path& file : {mMedias / card.photos[0], mMedias / card.photos[1], mMedias / card.videos[0],
                                 recordingFolder / "0.mp4", recordingFolder / "1.mp4"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // The members land in a folder named after the group, and their thumbnails in a folder of the
    // same name in the thumbnail tree.
    for (const std::string& member : card.groupMembers) {
        EXPECT_TRUE(fs::is_regular_file(mMedias / card.group / member)) << member;
        EXPECT_TRUE(fs::is_regular_file(getGalleryThumbDir() / card.group / member)) << member;
    }
    // The video sent in small pieces must have arrived complete, not merely exist.
    EXPECT_EQ(fs::file_size(mMedias / card.videos[0]), fs::file_size(mBase / "card" / card.videos[0]));
    EXPECT_TRUE(tempFiles(mBase / "data").empty()) << ::testing::PrintToString(tempFiles(mBase / "data"));
    const std::vector<std::string> groupListings = commandBodies(*mCamera, "_camera.listFilesInGroup");
    ASSERT_EQ(groupListings.size(), 1u);
    EXPECT_EQ(groupListings[0],
              "{\"name\":\"_camera.listFilesInGroup\",\"parameters\":{\"sessionId\":\"SID_T\","
              "\"entryCount\": 10000," +
                  kIndent + "\"mediaType\": \"itp\"," + kIndent + "\"groupId\": \"G1\"}}");
    // Counter-check: a photo that was not chosen stays unmarked.
    EXPECT_FALSE(downloaded(card.photos[2]));
    all->mScroll.scrollBy(all->mScroll.mOffset);
    const cv::Mat done = shot("gallery_camera_downloaded");
    {
        const UIRect& mark = video->statusMark->mRect;
        const cv::Rect area(int(mark.x0), kHeight - int(mark.y1), int(mark.x1 - mark.x0),
                            int(mark.y1 - mark.y0));
        EXPECT_LT(shareNear(done, area, 255, 255, 255, 10), 0.9) << "no downloaded mark on the row";
    }

    // The photo and video tabs list the camera too.
    showPage(1, 1);
    ASSERT_TRUE(frameUntil([&] { return list(1, 1)->fileItems().size() == 20; }));
    // "nv" is the type that the plain videos and the recording carry, so it must not appear among
    // the photos.
    for (MediaList::FileItem* item : list(1, 1)->fileItems()) EXPECT_NE(item->data.fileType, "nv") << item->getName();
    shot("gallery_camera_photo");
    showPage(1, 2);
    // The camera has 12 videos and the recording: one page, then the end.
    ASSERT_TRUE(frameUntil([&] { return list(1, 2)->fileItems().size() == 13 && !list(1, 2)->mLoadMoreHint.mVisible; }));
    for (MediaList::FileItem* item : list(1, 2)->fileItems()) EXPECT_EQ(item->data.fileType, "nv") << item->getName();
    shot("gallery_camera_video");
    // The clicks below act on the first page's list, so that page has to be the current one again.
    showPage(1, 0);

    // Deleting two rows: one "camera.delete" with both urls; the rows leave all three tabs.
    const std::string gone1 = card.photos[3], gone2 = card.photos[4];
    tabs(1).setSelectMode(true);
    click(all, gone1);
    click(all, gone2);
    mLog.toasts.clear();
    // Asks through the message dialog, which the test host answers with yes before this call
    // returns.
    tabs(1).confirmDelete();
    ASSERT_EQ(mLog.dialogs.size(), 1u);
    EXPECT_EQ(mLog.dialogs[0], "Delete 2 items? This cannot be recovered.");
    // The row's disappearance and the end of the busy overlay are both awaited, so the checks
    // below see the finished deletion.
    ASSERT_TRUE(frameUntil([&] { return !row(all, gone1) && !mPanel->mBusyOverlay.mVisible; }));
    const std::vector<std::string> deletes = commandBodies(*mCamera, "camera.delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_NE(deletes[0].find("\"fileUrls\":[\"" + mCamera->fileUrl(gone1) + "\",\"" +
                              mCamera->fileUrl(gone2) + "\"]"),
              std::string::npos)
        << deletes[0];
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(row(list(1, page), gone1), nullptr) << page;
        EXPECT_EQ(row(list(1, page), gone2), nullptr) << page;
    }
    EXPECT_EQ(tabs(1).mFileNames.count(gone1), 0u);
    // Counted on the camera itself: 45 entries less the two deleted.
    EXPECT_EQ(mCamera->entryNames().size(), 43u);
    EXPECT_EQ(std::count(mLog.toasts.begin(), mLog.toasts.end(), std::string("gallery_delete_success")), 1);

    // Losing the session empties the list and shows the not-connected picture.
    OscUtil::setSessionId("");
    frame();
    EXPECT_TRUE(all->fileItems().empty());
    EXPECT_TRUE(static_cast<MediaListFromCamera*>(all)->mNotConnectedImage.mVisible);
}

// A photo group's files are queued only once its member listing comes back: a download of the
// group beside a photo toasts once, when both are done, however late the listing is; a listing
// the camera refuses ends the group's download, and a second try fetches it.
TEST_F(GalleryWindow, AGroupListedLateOrRefusedEndsItsDownloadOnce) {
    startCamera();
    const orvex::test::DemoCard card = orvex::test::makeDemoCard(*mCamera, mBase / "card");
    openGallery();
    MediaList* all = list(1, 0);
    // Loads all pages, the last one empty, so that the group's row exists wherever it stands on
    // the card. The first turn waits for the page requested at opening.
    for (size_t pages = 1; pages <= 4; ++pages) {
        scrollToEnd(all);
        ASSERT_TRUE(frameUntil(
            [&] { return mCamera->listedPages().size() == pages && !all->mLoadMoreHint.mVisible; }));
    }
    // Earlier transfers have to be over before faults are injected, so that what follows belongs
    // to the group's download.
    ASSERT_TRUE(frameUntil([] { return !DownloadUtil::isBusy() && DownloadUtil::pendingCount() == 0; }));
    auto downloadRows = [&](const std::vector<std::string>& names) {
        // Leaving select mode and entering it again drops the choice made by an earlier call.
        tabs(1).setSelectMode(false);
        tabs(1).setSelectMode(true);
        for (const std::string& name : names) click(all, name);
        mLog.toasts.clear();
        tabs(1).mLayout.downloadButton->mOnClick();
        all->mScroll.scrollBy(all->mScroll.mOffset);
    };
    // True once the row is neither loading nor queued, whether its download worked or failed. The
    // presence of the status mark tells the two outcomes apart.
    auto ended = [&](const std::string& name) {
        MediaList::FileItem* item = row(all, name);
        return item && !item->progress && !(item->statusMark && item->statusQueued);
    };
    auto successes = [&] {
        return std::count(mLog.toasts.begin(), mLog.toasts.end(), std::string("gallery_downlod_success"));
    };
    const fs::path group = mMedias / card.group;

    orvex::test::Injection refused;
    // Commands are answered with status 500 until clearInjections() is called, so the member
    // listing can't succeed.
    refused.status = 500;
    mCamera->inject("/osc/commands/execute", refused);
    downloadRows({card.group});
    ASSERT_TRUE(frameUntil([&] { return ended(card.group); }, 20)) << "the group waits for good";
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(successes(), 0);
    EXPECT_FALSE(row(all, card.group)->statusMark) << "marked downloaded with no member fetched";
    // One request after the extra frames shows that the refused listing is not repeated by itself.
    EXPECT_EQ(commandBodies(*mCamera, "_camera.listFilesInGroup").size(), 1u);

    orvex::test::Injection late;
    // The delay lets the photo finish long before the group's members are known. A toast fired as
    // soon as nothing is queued would then come too early, and another would follow.
    late.delayMs = 1500;
    mCamera->clearInjections();
    mCamera->inject("/osc/commands/execute", late);
    downloadRows({card.photos[0], card.group});
    // The group's mark is required as well, because a refused group also counts as ended.
    auto done = [&] {
        return ended(card.photos[0]) && ended(card.group) && row(all, card.group)->statusMark;
    };
    ASSERT_TRUE(frameUntil(done, 30));
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(successes(), 1) << ::testing::PrintToString(mLog.toasts);
    EXPECT_TRUE(fs::is_regular_file(mMedias / card.photos[0]));
    for (const std::string& member : card.groupMembers)
        EXPECT_TRUE(fs::is_regular_file(group / member)) << member;
    // One request from the refused attempt and one from the second.
    EXPECT_EQ(commandBodies(*mCamera, "_camera.listFilesInGroup").size(), 2u);
}

// Runs without a camera: builds a "medias" tree whose dates don't follow the names, then checks
// which entries each tab lists and in what order, how a favourite shows in the other tabs, and
// what a deletion that fails in part reports.
TEST_F(GalleryWindow, DownloadedMediaListsNewestFirstPerTabWithFavourites) {
    // The "medias" tree: photos dated by EXIF, a video and a recording dated by their container,
    // an interval group, an undated photo, and entries the list must leave out.
    auto photo = [&](const fs::path& path, const char* digitized, int index) {
        orvex::test::writeDemoPhoto(path, index);
        // A null date leaves the photo undated.
        if (digitized) {
            // -overwrite_original stops exiftool from leaving a backup copy beside the photo,
            // which would add a stray file to the tree.
            const auto r = orvex::test::run("exiftool -q -overwrite_original -ExifIFD:CreateDate='" +
                                            std::string(digitized) + "' '" + path.string() + "'");
            ASSERT_EQ(r.exitCode, 0) << r.output;
        }
    };
    photo(mMedias / "a.jpg", "2026:12:20 10:00:00", 1);
    photo(mMedias / "b.jpg", "2026:12:22 09:00:00", 2);
    photo(mMedias / "c.jpg", nullptr, 3);
    // Has the latest date in the tree, so it would stand first if the list took it; the expected
    // names below do without it.
    photo(mMedias / "UPPER.JPG", "2026:12:24 09:00:00", 4);
    fs::create_directories(mMedias / "G_20261219_itp");
    photo(mMedias / "G_20261219_itp" / "1.jpg", "2026:12:19 08:00:00", 5);
    ASSERT_TRUE(orvex::test::writeDemoVideo(mMedias / "v.mp4", "2026-12-21T08:00:00Z"));
    fs::create_directories(mMedias / "REC_1");
    ASSERT_TRUE(orvex::test::writeDemoVideo(mMedias / "REC_1" / "0.mp4", "2026-12-23T08:00:00Z"));
    // A folder with both 0.mp4 and 1.mp4 is listed as one recording. HALF below has just 0.mp4 and
    // is left out.
    fs::copy_file(mMedias / "REC_1" / "0.mp4", mMedias / "REC_1" / "1.mp4");
    fs::create_directories(mMedias / "HALF");
    fs::copy_file(mMedias / "v.mp4", mMedias / "HALF" / "0.mp4");
    std::ofstream(mMedias / "notes.txt") << "not media";
    photo(mBase / "elsewhere.jpg", "2026:12:24 11:00:00", 6);
    // Thumbnails a camera row fetched before: the downloaded rows show them.
    fs::copy_file(mMedias / "b.jpg", getGalleryThumbDir() / "b.jpg.jpg");
    // A thumbnail is named after the whole file name with ".jpg" added, hence the double ending.
    fs::copy_file(mMedias / "a.jpg", getGalleryThumbDir() / "a.jpg.jpg");

    openGallery();
    ASSERT_EQ(mPanel->mCurrentList, mPanel->mLists[0].get()) << "no session: the downloaded media come first";
    // The list takes its entries in over several frames; an empty mPending means that it has gone
    // through them.
    auto drained = [&](int page) {
        auto* app = static_cast<MediaListFromApp*>(list(0, page));
        return app->mPending.empty();
    };
    ASSERT_TRUE(frameUntil([&] { return drained(0); }));
    // By date: the 23rd, 22nd, 21st, 20th and 19th, then the undated photo last. The group takes
    // its date from the photo inside it.
    const std::vector<std::string> expectAll{"REC_1", "b.jpg", "v.mp4", "a.jpg", "G_20261219_itp", "c.jpg"};
    EXPECT_EQ(rowNames(list(0, 0)), expectAll);
    EXPECT_EQ(list(0, 0)->fileItems().front()->durationLabel.mSourceText, "00:01");
    shot("gallery_downloaded_all");
    showPage(0, 1);
    ASSERT_TRUE(frameUntil([&] { return drained(1); }));
    // The interval group counts as a photo; in the video tab below, the recording counts as a
    // video.
    EXPECT_EQ(rowNames(list(0, 1)), (std::vector<std::string>{"b.jpg", "a.jpg", "G_20261219_itp", "c.jpg"}));
    shot("gallery_downloaded_photo");
    showPage(0, 2);
    ASSERT_TRUE(frameUntil([&] { return drained(2); }));
    EXPECT_EQ(rowNames(list(0, 2)), (std::vector<std::string>{"REC_1", "v.mp4"}));
    const cv::Mat videos = shot("gallery_downloaded_video");

    // Favouriting b.jpg in "All": the favourites tab shows it, the other tabs mark it. A
    // favourite outside "medias" never shows there.
    setFavorites(true, {(mBase / "elsewhere.jpg").string()});
    showPage(0, 0);
    tabs(0).setSelectMode(true);
    click(list(0, 0), "b.jpg");
    // Checked before the click, while b.jpg is not yet a favourite.
    EXPECT_EQ(tabs(0).mLayout.collectButton->color, (std::vector<float>{0.4f, 0.4f, 0.4f, 1}));
    tabs(0).mLayout.collectButton->mOnClick();
    // Favourites are looked up by full path, not by the name shown on the row.
    EXPECT_TRUE(isFavorite((mMedias / "b.jpg").string()));
    for (int i = 0; i < 5; ++i) frame();
    showPage(0, 3);
    // An empty mPending is not enough here, as it also holds before the new favourite has reached
    // the tab.
    ASSERT_TRUE(frameUntil([&] { return drained(3) && !list(0, 3)->fileItems().empty(); }));
    EXPECT_EQ(rowNames(list(0, 3)), (std::vector<std::string>{"b.jpg"}));
    EXPECT_TRUE(row(list(0, 0), "b.jpg")->isCollected());
    EXPECT_TRUE(row(list(0, 1), "b.jpg")->isCollected());
    EXPECT_FALSE(row(list(0, 1), "a.jpg")->isCollected());
    const cv::Mat favourites = shot("gallery_downloaded_favourites");
    {
        const UIRect& mark = row(list(0, 3), "b.jpg")->collectMark->mRect;
        const cv::Rect area(int(mark.x0), kHeight - int(mark.y1), int(mark.x1 - mark.x0),
                            int(mark.y1 - mark.y0));
        EXPECT_LT(shareNear(favourites, area, 255, 255, 255, 10), 0.9) << "no favourite mark";
    }
    // Image rows 360 to 659: the lower half without the bottom 60 pixels.
    EXPECT_GT(shareNear(videos, cv::Rect(0, kHeight / 2, kWidth, kHeight / 2 - 60), 255, 255, 255, 4), 0.8)
        << "the video tab below its two rows is the page's white";

    // Deleting: a file that cannot be removed is reported, never passed off as success; its row
    // stays. A removable one leaves every tab.
    showPage(0, 0);
    // A row added by hand for a file under /proc, which can't be removed even by root. A read-only
    // file in the test's folder would not give that certainty.
    MediaList::FileItemData stuck;
    stuck.filePath = "/proc/self/status";
    stuck.name = "status";
    list(0, 0)->addFileItem(stuck);
    tabs(0).setSelectMode(true);
    click(list(0, 0), "status");
    click(list(0, 0), "a.jpg");
    mLog.toasts.clear();
    tabs(0).confirmDelete();
    // Checked without drawing a frame, as deleting local files is finished when confirmDelete()
    // returns. One failed file makes the whole result a failure, with no success toast beside it,
    // although a.jpg is gone.
    EXPECT_EQ(mLog.toasts, (std::vector<std::string>{"DeleleFailTip"}));
    EXPECT_FALSE(fs::exists(mMedias / "a.jpg"));
    EXPECT_NE(row(list(0, 0), "status"), nullptr);
    EXPECT_EQ(row(list(0, 0), "a.jpg"), nullptr);
    EXPECT_EQ(row(list(0, 1), "a.jpg"), nullptr);
}

// Feeds the page a listing with unsuitable names and far more entries than it asked for, downloads
// every row it accepts, and then looks through the data folder for files in places where none
// belong.
TEST_F(GalleryWindow, AHostileListingWritesNothingOutsideMediasAndStaysUsable) {
    startCamera();
    const orvex::test::DemoCard card = orvex::test::makeDemoCard(*mCamera, mBase / "card");
    const fs::path target = mBase / "outside.jpg";
    // Replaces the demo card's listing before the page opens and asks for it.
    mCamera->setEntries(orvex::test::hostileEntries(*mCamera, target.string(), card.photos[0], 10000));
    mCamera->setPageLimit(100000);  // everything at once, whatever was asked
    openGallery();
    MediaList* all = list(1, 0);
    ASSERT_TRUE(frameUntil([&] { return !all->fileItems().empty() && !all->mLoadMoreHint.mVisible; }));
    // Of the first 20 entries sent, the four whose names are not one path component are left out.
    const std::vector<std::string> names = rowNames(all);
    EXPECT_EQ(names.size(), 16u);
    for (const std::string& name : names) EXPECT_TRUE(isSafeEntryName(name)) << name;
    tabs(1).setSelectMode(true);
    for (const std::string& name : names) click(all, name);
    tabs(1).mLayout.downloadButton->mOnClick();
    // Rows may end in success or failure; what matters is that none stays loading or queued and
    // that the downloader is idle.
    auto settled = [&] {
        for (MediaList::FileItem* item : all->fileItems()) {
            if (item->progress || (item->statusMark && item->statusQueued)) return false;
        }
        return !DownloadUtil::isBusy();
    };
    all->mScroll.scrollBy(all->mScroll.mOffset);
    ASSERT_TRUE(frameUntil(settled, 60));
    MediaList::FileItem* liar = row(all, "LIAR_size.jpg");
    ASSERT_NE(liar, nullptr);
    EXPECT_TRUE(fs::is_regular_file(mMedias / "LIAR_size.jpg"));
    EXPECT_FALSE(fs::exists(target));
    // The place where a file named "../escaped.jpg" would land if it were joined to the media
    // folder.
    EXPECT_FALSE(fs::exists(mMedias.parent_path() / "escaped.jpg"));
    std::vector<std::string> outside;
    for (const auto& item : fs::recursive_directory_iterator(mBase / "data")) {
        // The path is taken relative to the folder that holds "medias", and its first part
        // decides. "medias/x.jpg" starts with "medias" and is accepted; a file one level higher
        // starts with ".." and is reported.
        const fs::path relative = fs::relative(item.path(), mMedias.parent_path());
        const std::string top = relative.begin()->string();
        // The two folders above "medias" are part of the walk themselves and are no stray files.
        const bool above =
            item.path() == mMedias.parent_path() || item.path() == mMedias.parent_path().parent_path();
        if (!above && top != "medias" && top != "gallerythumb") outside.push_back(item.path().string());
    }
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
    EXPECT_TRUE(tempFiles(mBase / "data").empty());
    // Still usable: the next page comes when the end is near, after the last entry taken.
    tabs(1).setSelectMode(false);
    scrollToEnd(all);
    ASSERT_TRUE(frameUntil([&] { return all->fileItems().size() > 16 && !all->mLoadMoreHint.mVisible; }));
    // A further page may follow at once when the second still leaves the end in view.
    const std::vector<std::string> bodies = commandBodies(*mCamera, "camera.listFiles");
    ASSERT_GE(bodies.size(), 2u);
    // The camera sent more than was asked, yet the next request continues after the last of the
    // twenty entries taken, not after the last one sent. The closing quote keeps "?n=14" from
    // matching a longer number such as "?n=140".
    EXPECT_NE(bodies[1].find("\"lastFileUrl\": \"" + mCamera->fileUrl(card.photos[0]) + "?n=14\""),
              std::string::npos)
        << bodies[1];
    shot("gallery_camera_hostile");
}

}  // namespace
