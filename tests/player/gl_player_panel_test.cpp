// The player panel over the synthetic recordings, its draw driven as the window would with an
// injected pacing clock: opening (and failing to open) a media, the frames the clock shows while
// paused, stepping, playing, seeking and at the end, with and without loop.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "assets/ResourceRegistry.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "editor/EditorStateBase.h"
#include "player/PlayerPanel.h"
#include "render/UIPrograme.h"
#include "seekbar/SeekBar.h"
#include "seekbar/TimelineHost.h"
#include "tests/media/RecordingFolder.h"
#include "tests/player/PlayerHarness.h"
#include "tests/player/ThreadNames.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "ui/ImageLabel.h"
#include "ui/InputBase.h"
#include "ui/InputDispatch.h"
#include "ui/UIRoot.h"
#include "views/ExportView.h"

namespace {

using orvex::test::PlayerHarness;
using orvex::test::threadsNamed;

// Shared fixture: it loads the "h264" recording, makes a GL context and holds the pacing clock
// that the panel reads through a callback. A test opens a panel on mMedia, asks it for something
// (a key, a seek, play), then lets drawFrames or settle draw until pictures come. What was shown
// is read back from the export view's last stitched frame, as a time in microseconds or as a frame
// index.
class PlayerPanelTest : public ::testing::Test {
protected:
    // ASSERT macros return from SetUp at the first failure. gtest then skips the test body but
    // still runs TearDown, so TearDown has to cope with a half-finished SetUp.
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording("h264", mRec));
        ORVEX_REQUIRE_GL(mGl);
        // Folder and working directory are the same path here. init fills in the rest of the
        // struct, such as durationUs, which the tests read after opening.
        mMedia.url = mMedia.workDir = mRec.dir.string();
        // The panel announces play and pause, and its dialogs' answers post events.
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

    // The clock callback captures this, so a panel must not outlive the fixture. The tests keep it
    // in a local, which is also gone before TearDown calls SDL_Quit. The constructor alone already
    // registers the panel as gPlayerPanel and as the timeline's host; the decoders start with
    // init.
    std::unique_ptr<Editor::PlayerPanel> makePanel() {
        return std::make_unique<Editor::PlayerPanel>(nullptr, nullptr, [this] { return mNowNs; });
    }

    // One UI frame, the clock moving by `tickNs`, when the decoder threads have a set ready;
    // else a millisecond's wait. So the clock never runs ahead of decoding, however slow the
    // machine is: a playhead far ahead of the decoder would make it skip frames.
    bool drawWhenReady(Editor::PlayerPanel& panel, int64_t tickNs) {
        // A set whose pts is 0 or more holds a decoded picture; a negative pts marks an empty one.
        // The preview set counts as well as the pool, so a scrub or the picture after opening is
        // noticed even when the playback pool is empty. The values are loaded atomically because
        // the decoder threads write them.
        auto& decode = panel.decodeState();
        bool ready = decode.mPreviewSet.pts.load() >= 0;
        for (const auto& set : decode.mFramePool) ready = ready || set->pts.load() >= 0;
        if (!ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Nothing was drawn and the clock stood still. Anything that needs a draw without a
            // decoded set, such as the return from the background, must call drawSelf itself.
            return false;
        }
        // The one place where the pacing clock moves, so the panel's idea of elapsed time is the
        // number of draws made here times the tick, whatever the real time was.
        mNowNs += tickNs;
        panel.drawSelf(mCtx);
        return true;
    }

    // Draws (one UI frame each, the clock moving by `tickNs`) until the panel has shown `count`
    // more frames or `seconds` passed; the times of the frames shown, in order.
    std::vector<int64_t> drawFrames(Editor::PlayerPanel& panel, int count, int64_t tickNs = 34'000'000,
                                    double seconds = 20) {
        std::vector<int64_t> shown;
        // This limit is measured in real time, not on the pacing clock: if decoding stalls, mNowNs
        // stands still and would never reach a deadline of its own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // New pictures are recognised by the panel's counter, not by their time, so a frame shown
        // twice in a row counts twice.
        int64_t before = panel.shownFrames();
        // Emptied at the start of a call, so the list matches the frames returned by the latest
        // drawFrames, index for index.
        mShownAtNs.clear();
        while (int(shown.size()) < count && std::chrono::steady_clock::now() < deadline) {
            if (!drawWhenReady(panel, tickNs)) continue;
            if (panel.shownFrames() != before) {
                before = panel.shownFrames();
                // mContentTime is in nanoseconds; dividing by 1000 gives the microseconds used by
                // frameTime, requestSeek and the key frames.
                shown.push_back(panel.exportView()->stitchedFrame()->mContentTime / 1000);
                mShownAtNs.push_back(mNowNs);
            }
        }
        return shown;
    }

    // The frame-index mark of the picture the export view drew last, lens 0's half (the lenses are
    // drawn flat, unstitched, with the option "no_stitch").
    static int shownMark(Editor::PlayerPanel& panel) {
        const FboBuffer& frame = *panel.exportView()->stitchedFrame();
        const int w = frame.mWidth, h = frame.mHeight;
        glBindFramebuffer(GL_FRAMEBUFFER, frame.mFramebuffer);
        // glReadPixels delivers the bottom row first, while the mark reader gets its rows from the
        // top, hence the flip.
        const auto rgba = orvex::test::flipRows(orvex::test::readPixels(0, 0, w, h), w, h);
        // The default framebuffer is bound again so that the panel's next draw does not start with
        // the export view's buffer still bound.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<uint8_t> luma(size_t(w) * size_t(h));
        // The green channel, byte 1 of the four per pixel, stands in for luma, which is enough to
        // tell the dark and light cells of a mark apart.
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = rgba[i * 4 + 1];
        // The full width w is passed as the row stride and w / 2 as the width to search, so the
        // other lens's half, which carries a mark of its own, is not read.
        return orvex::test::readFrameBarcode(luma.data(), w, w / 2, h);
    }

    // Draws, paused, until the pictures of the open have come: the seek's and the scrub thread's
    // (both of the first kept range's start); their times. With `atLeastOne` false: until the
    // pictures already asked for have come, none perhaps.
    std::vector<int64_t> settle(Editor::PlayerPanel& panel, bool atLeastOne = true) {
        std::vector<int64_t> shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A call that brings nothing within 0.3 s of real time is taken as quiet. Together
            // with a mScrubTime of -1, meaning no scrub request is waiting, it ends the loop;
            // quiet alone is not enough, as the scrub thread may still be at work on its picture.
            const auto got = drawFrames(panel, 1, 34'000'000, 0.3);
            if (!got.empty()) {
                shown.push_back(got[0]);
            } else if ((!shown.empty() || !atLeastOne) && panel.decodeState().mScrubTime.load() == -1) {
                break;
            }
        }
        return shown;
    }

    static int64_t lastShown(Editor::PlayerPanel& panel) {
        return panel.exportView()->stitchedFrame()->mContentTime / 1000;
    }
    // Turns a shown time into a frame index, so that the tests compare whole frames and a small
    // rounding of the time doesn't matter.
    int indexOf(int64_t pts) const { return PlayerHarness::firstIndexAtOrAfter(pts, mRec.fps); }

    orvex::test::RecordingFolder mRec;
    orvex::test::GlContext mGl;
    // Declared after mGl, so it is destroyed before the GL context object is.
    Editor::UIPrograme mCtx;
    StitchVideo::StitchInfo mMedia;
    // Starts at one second rather than 0, so a time of 0 can't be mistaken for the clock's present
    // value.
    int64_t mNowNs = 1'000'000'000;
    std::vector<int64_t> mShownAtNs;  // the pacing clock at each frame drawFrames saw shown
};

}  // namespace

// Three ways for init to fail. After each one init must return 1 with no decoder thread left
// running, and destroying the panel must clear the globals it had set.
TEST_F(PlayerPanelTest, AMediaThatCannotBeOpenedFailsInitAndLeavesNoThread) {
    // A copy of the recording whose lens files end after their first kilobyte.
    const auto corrupt = orvex::test::tempDir() / "corrupt_recording";
    std::filesystem::create_directories(corrupt);
    for (const auto& entry : std::filesystem::directory_iterator(mRec.dir)) {
        if (!entry.is_regular_file()) continue;
        std::filesystem::copy_file(entry.path(), corrupt / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The files still exist under their expected names, so this case gets past the lookup that the
    // missing folder fails at, and breaks when the content is read.
    for (int lens = 0; lens < 2; ++lens)
        std::filesystem::resize_file(corrupt / mRec.lensFiles[size_t(lens)], 1024);
    // One way to fail: the folder to open, and whether a real EGL display is passed in.
    struct Case {
        const char* name;
        std::filesystem::path folder;
        bool context;  // the decoder threads can make their GL contexts
    };
    // The third case uses the good recording, so its failure can come from nothing but the missing
    // display, at the point where the threads need GL contexts.
    const Case cases[] = {{"missing folder", mRec.dir / "no such folder", true},
                          {"corrupt lens files", corrupt, true},
                          {"decoder and preview without a context", mRec.dir, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // init writes into the struct it is given, so each case works on a fresh copy of mMedia.
        StitchVideo::StitchInfo media = mMedia;
        media.url = media.workDir = c.folder.string();
        auto panel = makePanel();
        EXPECT_EQ(gPlayerPanel, panel.get());
        const EGLDisplay display = c.context ? mGl.display() : EGL_NO_DISPLAY;
        EXPECT_EQ(panel->init(media, display, mGl.context()), 1);
        // The string has to be the name that the decoder threads carry, spelled as it is here. If
        // the threads were renamed and this line not, the count would be 0 whatever init left
        // behind.
        EXPECT_EQ(threadsNamed("decorder"), 0);
        EXPECT_EQ(panel->exportView(), nullptr);
        // Destroyed explicitly, so that the two globals can be checked inside the loop and the
        // next case starts without a panel.
        panel.reset();
        EXPECT_EQ(gPlayerPanel, nullptr);
        EXPECT_EQ(gEditorState, nullptr);
    }
}

// One panel goes through all the blocks in order, and each block starts from the frame and play
// state that the one before left. Moving a block therefore changes what the later ones expect.
TEST_F(PlayerPanelTest, ShowsTheSeekTargetPausedThenStepsPlaysAndSeeks) {
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    ASSERT_NE(gExportView, nullptr);
    EXPECT_EQ(gExportView, panel->exportView());
    EXPECT_FALSE(panel->isPlaying());
    {
        SCOPED_TRACE("paused after open: the first frame, from the decoder and the scrub thread");
        // An odd viewport that the panel would hardly choose itself; if a draw changed it without
        // putting it back, the comparison below would show it.
        glViewport(3, 5, 300, 200);
        const auto first = settle(*panel);
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 5, 300, 200}))
            << "the widgets after the panel draw in the window's viewport";
        ASSERT_FALSE(first.empty());
        // Two threads answer the opening, the decoder's seek and the scrub thread. Their pictures
        // may be drawn one after the other or merge into one, so one or two are accepted, both of
        // the same frame.
        EXPECT_LE(first.size(), 2u);
        // The first frame that can be shown is number lens1FrameOffset, which need not be 0;
        // playback that starts over comes back to the same index.
        for (const int64_t t : first) EXPECT_EQ(indexOf(t), mRec.lens1FrameOffset);
        // Half a second of further draws while paused must bring no picture.
        EXPECT_TRUE(drawFrames(*panel, 1, 34'000'000, 0.5).empty());
    }
    {
        SCOPED_TRACE("F steps one frame although paused");
        // The step is checked relative to the frame on screen, so the block doesn't depend on
        // which frame that is.
        const int64_t before = lastShown(*panel);
        EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_F));
        const auto step = drawFrames(*panel, 1);
        ASSERT_EQ(step.size(), 1u);
        EXPECT_EQ(indexOf(step[0]), indexOf(before) + 1);
    }
    {
        SCOPED_TRACE("Space plays: one frame per nominal frame of the clock, in order");
        EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_SPACE));
        EXPECT_TRUE(panel->isPlaying());
        const int64_t before = lastShown(*panel);
        // A tick of 34 ms is a little longer than a frame at 30 fps (33.3 ms), so at that rate a
        // new frame is due at each draw and none has to be skipped.
        const auto played = drawFrames(*panel, 10);
        ASSERT_EQ(played.size(), 10u);
        for (size_t i = 0; i < played.size(); ++i)
            EXPECT_EQ(indexOf(played[i]), indexOf(before) + 1 + int(i)) << i;
        // Space is a toggle: the second press pauses again, which the next block needs as its
        // starting point.
        EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_SPACE));
        EXPECT_FALSE(panel->isPlaying());
    }
    {
        SCOPED_TRACE("clock ticks shorter than a frame hold the frame");
        panel->setPlayState(true);
        // With 8 ms per draw, a frame at 30 fps spans more than four draws. A panel that took a
        // new set at each draw would run through the clip about four times too fast, which the
        // times recorded in mShownAtNs reveal.
        const auto held = drawFrames(*panel, 8, 8'000'000);
        panel->setPlayState(false);
        ASSERT_EQ(held.size(), 8u);
        for (size_t i = 1; i < held.size(); ++i) EXPECT_EQ(indexOf(held[i]), indexOf(held[i - 1]) + 1);
        // Play restarts the pacing, which moves the clock on at once: the first two frames come
        // together. From the second on, frame k comes no earlier than k - 1 nominal frames later,
        // less the draw tick by which the clock sees a due time late.
        const int64_t nominalNs = 1'000'000'000 / mRec.fps, tickNs = 8'000'000;
        // For 30 fps, nominalNs is 33,333,333. Frame 2 must then come at least 25.3 ms after frame
        // 1 (33.3 - 8), frame 3 at least 58.7 ms after it (66.7 - 8). Measuring from frame 1, not
        // from the previous frame, lets single gaps vary by a tick while a drift would add up and
        // fail.
        for (size_t k = 2; k < mShownAtNs.size(); ++k)
            EXPECT_GE(mShownAtNs[k] - mShownAtNs[1], int64_t(k - 1) * nominalNs - tickNs) << k;
    }
    {
        SCOPED_TRACE("a seek while paused shows the frame asked for");
        const int target = 40;
        panel->requestSeek(PlayerHarness::frameTime(target, mRec.fps));
        // The seek's set, waited for as long as a loaded sanitizer run may need.
        const auto seek = drawFrames(*panel, 1, 34'000'000, 90);
        ASSERT_EQ(seek.size(), 1u);
        EXPECT_EQ(indexOf(seek[0]), target);
        // The play head holds the time that was asked for, to the microsecond, not a time
        // recomputed from the decoded frame.
        EXPECT_EQ(currentPlayTime.load(), PlayerHarness::frameTime(target, mRec.fps));
    }
}

// Runs playback into the end of the file twice, first with loop off, where it pauses on the last
// frame, then with loop on, where it carries on from the start.
TEST_F(PlayerPanelTest, TheEndPausesOrLoopsWithL) {
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    std::vector<std::string> toasts;
    panel->setToast([&](const char* tag, bool icon) {
        toasts.push_back(tag);
        EXPECT_FALSE(icon);
    });
    const bool loopAtStart = panel->loops();
    // The rest of the test counts on loop being off at first, so it stops here if that isn't so.
    ASSERT_FALSE(loopAtStart);
    EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_L));
    EXPECT_NE(panel->loops(), loopAtStart);
    // The second press undoes the first, and the pair must have produced the two toasts in this
    // order.
    EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_L));
    EXPECT_EQ(panel->loops(), loopAtStart);
    EXPECT_EQ(toasts, (std::vector<std::string>{"LoopPlaybackTip", "LoopPlaybackOffTip"}));
    // A key without a function returns false, so the caller can tell that the panel did not use
    // it.
    EXPECT_FALSE(panel->onKeyDown(SDL_SCANCODE_Q));
    ASSERT_FALSE(panel->loops());
    ASSERT_FALSE(settle(*panel).empty());

    // The playable duration ends before the last frame of the file; the whole clip still plays
    // to that frame, the file's last.
    const int last = mRec.frames - 1;
    // durationUs was filled in by init. This confirms the situation the test is about: the last
    // frame lies beyond the duration, so stopping at durationUs would lose it.
    EXPECT_GT(PlayerHarness::frameTime(last, mRec.fps), mMedia.durationUs);
    // Keeps last - 2 above 0, so the seek below goes to a real frame with two more after it.
    ASSERT_GT(last, 2);
    panel->requestSeek(PlayerHarness::frameTime(last - 2, mRec.fps));
    ASSERT_EQ(drawFrames(*panel, 1).size(), 1u);
    panel->setPlayState(true);
    // Asks for more frames than are left. With 60 frames, last is 59, the seek shows 57, and
    // playing adds 58 and 59; then the panel pauses and the call runs out its 5 seconds. A third
    // frame would mean playback went past the end.
    const auto toEnd = drawFrames(*panel, 5, 34'000'000, 5);
    ASSERT_EQ(toEnd.size(), 2u);
    EXPECT_EQ(indexOf(toEnd.back()), last);
    EXPECT_FALSE(panel->isPlaying());
    {
        SCOPED_TRACE("play after the end starts over at the first kept range");
        // Play at the end can't go on from the last frame, so the panel first goes back to the
        // start of the kept ranges.
        panel->togglePlay();
        EXPECT_TRUE(panel->isPlaying());
        const auto again = drawFrames(*panel, 1);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(indexOf(again[0]), mRec.lens1FrameOffset);
    }
    {
        SCOPED_TRACE("with loop the end returns to the start and keeps playing");
        // Loop was off after the two presses at the top, so this one press turns it on.
        panel->onKeyDown(SDL_SCANCODE_L);
        // The panel is still playing, so the seek is followed by frames without another play: last
        // - 1, last, then the first frame again, with no pause between.
        panel->requestSeek(PlayerHarness::frameTime(last - 1, mRec.fps));
        const auto around = drawFrames(*panel, 3);
        ASSERT_EQ(around.size(), 3u);
        EXPECT_EQ(indexOf(around[1]), last);
        EXPECT_EQ(indexOf(around[2]), mRec.lens1FrameOffset);
        EXPECT_TRUE(panel->isPlaying());
    }
}

// Playback over a key-frame file that keeps two ranges with a gap between them and plays part of
// the second at twice the speed, read back from the frame-index marks of the pictures drawn.
class PlayerPanelTraceTest : public PlayerPanelTest {
protected:
    void SetUp() override {
        PlayerPanelTest::SetUp();
        // An ASSERT or a skip in the base SetUp returns from that function alone, not from this
        // one, so the outcome has to be asked for before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // Without stitching, the lens pictures are drawn flat and their marks keep the shape that
        // shownMark can read.
        setOptions({"--no_stitch"});
    }
    void TearDown() override {
        // gCommandLine is global, so options left set would reach the tests that run later in this
        // process.
        setOptions({});
        PlayerPanelTest::TearDown();
    }

    static void setOptions(std::vector<const char*> args) {
        // Command-line parsers take the first entry as the program's name, so a placeholder goes
        // in front of the options. Without it the first option would be in that place.
        args.insert(args.begin(), "Orvex");
        // The cast drops const because parse wants char**. The strings are literals, so parse must
        // not write to them. The pointer array itself is freed when this function returns; the
        // literals stay.
        gCommandLine.parse(int(args.size()), const_cast<char**>(args.data()));
    }

    // Frame k's time moved by `deltaUs`, so that a range boundary falls between two frames.
    int64_t at(int k, int64_t deltaUs = 0) const { return PlayerHarness::frameTime(k, mRec.fps) + deltaUs; }

    // Draws until `count` more pictures were drawn, or playback stopped after it ran, or
    // `seconds` passed; the marks of the pictures, in order.
    std::vector<int> playMarks(Editor::PlayerPanel& panel, int count, double seconds = 30) {
        std::vector<int> marks;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int64_t before = panel.shownFrames();
        // Remembers that playback ran at some time during this call. A panel that stays paused, as
        // in the scrub and seek checks, is therefore waited for instead of being taken as finished
        // at once.
        bool played = false;
        while (int(marks.size()) < count && std::chrono::steady_clock::now() < deadline) {
            // Sampled before the draw, because the draw that shows the last frame may also pause
            // the panel. That picture is still recorded, and the loop ends in a later round that
            // brings none.
            const bool playing = panel.isPlaying();
            played = played || playing;
            // The order matters: the counter is compared after the draw has been made, and a round
            // without a ready set counts as one without a picture.
            if (drawWhenReady(panel, 34'000'000) && panel.shownFrames() != before) {
                before = panel.shownFrames();
                marks.push_back(shownMark(panel));
            } else if (played && !playing) {
                break;
            }
        }
        return marks;
    }
};

// Compares the complete sequence of pictures with the one computed from the key frames, so a frame
// from the gap, a repeated one or a missing one fails the comparison.
TEST_F(PlayerPanelTraceTest, TheGapIsNeverShownTheFastRangeEverySecondFrameAndTheEndRestarts) {
    // Kept: frames 3..15 and 30..55; frames 36..47 at twice the speed.
    const auto keyFrames = orvex::test::tempDir() / "trace_key_frames";
    {
        // The inner block closes the stream, and so writes the file out, before init reads it.
        std::ofstream out(keyFrames);
        out << "type=head;desc=\n"
            << "type=ctvd;wid=0;t0=" << at(3, -10'000) << ";t1=" << at(15, 10'000) << "\n"
            << "type=ctvd;wid=0;t0=" << at(30, -10'000) << ";t1=" << at(55, 10'000) << "\n"
            << "type=chsp;wid=0;t0=" << at(36, -10'000) << ";t1=" << at(48, -10'000) << ";speed=2\n";
    }
    mMedia.keyFramePath = keyFrames.string();
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    // Confirms that the file was read and gave two ranges, before its effect on playback is
    // judged.
    ASSERT_EQ(keptRanges.load()->size(), 2u);
    // The expected list has 13 + 6 + 6 + 8 = 33 pictures. At double speed 36, 38 and so on up to
    // 46 remain; the speed range ends 10 ms before frame 48, so from 48 on each frame is shown
    // again.
    std::vector<int> expected;
    for (int k = 3; k <= 15; ++k) expected.push_back(k);
    for (int k = 30; k <= 35; ++k) expected.push_back(k);
    for (int k = 36; k <= 46; k += 2) expected.push_back(k);
    for (int k = 48; k <= 55; ++k) expected.push_back(k);
    {
        SCOPED_TRACE("from the open to the end of the last kept range");
        ASSERT_FALSE(settle(*panel).empty());
        // Frame 3 is already on screen before play starts, so its mark is read here and put in
        // front of the list; playMarks reports new pictures and would not include it.
        const int first = shownMark(*panel);
        panel->togglePlay();
        // 100 is more than the 32 pictures still to come, so the call ends by playback stopping at
        // the end of the second range, not by the count.
        auto marks = playMarks(*panel, 100);
        marks.insert(marks.begin(), first);
        EXPECT_EQ(marks, expected);
        EXPECT_FALSE(panel->isPlaying());
    }
    {
        SCOPED_TRACE("play after the end starts at the first kept range");
        panel->togglePlay();
        const auto again = playMarks(*panel, 2);
        EXPECT_EQ(again, (std::vector<int>{3, 4}));
    }
    {
        SCOPED_TRACE("with loop the end returns to the first kept range");
        panel->onKeyDown(SDL_SCANCODE_L);
        // Frames 53, 54 and 55 are the last of the second range. With loop on, frame 3 has to
        // follow 55 directly, not frame 56 and not frame 0.
        panel->requestSeek(at(53));
        const auto around = playMarks(*panel, 5);
        EXPECT_EQ(around, (std::vector<int>{53, 54, 55, 3, 4}));
        EXPECT_TRUE(panel->isPlaying());
    }
}

// What the panel takes from the options and the key frames when it opens, and what it leaves
// installed while it lives.
TEST_F(PlayerPanelTraceTest, OpeningTakesTheTemplateHudAndAspectAndInstallsTheTimeline) {
    // The same records as in a key-frame file; in a template text they are joined by | instead of
    // line ends.
    const std::string cut = "type=ctvd;wid=0;t0=" + std::to_string(at(5)) + ";t1=" + std::to_string(at(20));
    const std::string hud = "type=hud;wid=0;t0=0;t1=" + std::to_string(at(10));
    // What a panel is opened with (options and template) and what must be in force afterwards. An
    // empty ranges list stands for the whole media.
    struct Case {
        const char* name;
        std::vector<const char*> options;
        std::string templateText;
        KeptRangeVector ranges;
        bool hudLeft;
        int aspect;
    };
    // The order counts: the last case has no template and no aspect option, and gets its cut and
    // its aspect 3 from the file that the case before it saved. None of the cases expects a HUD
    // key frame to be left.
    const Case cases[] = {
        // Without a key-frame file the re-read at the mode switch would empty the list.
        {"the option's aspect without a key frame", {"--no_stitch", "--aspect", "2"}, "", {}, false, 2},
        {"player mode keeps its start-up template",
         {"--no_stitch", "--player_mode"},
         "type=head;desc=|" + cut,
         {{at(5), at(20)}},
         false,
         1},
        {"a template's HUD at 0 goes, its aspect wins over the option",
         {"--no_stitch", "--aspect", "2"},
         "type=head;desc=|" + cut + "|" + hud + "|type=aspect;wid=0;t0=0;t1=1001;value=3",
         {{at(5), at(20)}},
         false,
         3},
        {"the next open reads the file that template was saved to",
         {"--no_stitch"},
         "",
         {{at(5), at(20)}},
         false,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOptions(c.options);
        // A fresh copy, as init fills in the struct and the template text differs from case to
        // case.
        StitchVideo::StitchInfo media = mMedia;
        media.templateText = c.templateText;
        auto panel = makePanel();
        // Already installed by the constructor, before init has opened anything.
        EXPECT_EQ(Editor::TimelineHost::installed(), panel.get());
        ASSERT_EQ(panel->init(media, mGl.display(), mGl.context()), 0);
        // Worked out after init, because durationUs is unknown until the media has been opened.
        const KeptRangeVector expected = c.ranges.empty() ? KeptRangeVector{{0, media.durationUs}} : c.ranges;
        EXPECT_EQ(*keptRanges.load(), expected);
        EXPECT_EQ(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_HUD), c.hudLeft);
        EXPECT_EQ(panel->exportView()->mAspectIndex, c.aspect);
        ASSERT_NE(panel->seekBar(), nullptr);
        EXPECT_EQ(gSeekBar, panel->seekBar());
        EXPECT_EQ(panel->seekBar()->mParent, panel.get());
        EXPECT_FLOAT_EQ(panel->frameRate(), float(mRec.fps));
        // The host and the seek bar are reached through globals, so closing the panel must clear
        // both; otherwise they would point at destroyed objects.
        panel.reset();
        EXPECT_EQ(Editor::TimelineHost::installed(), nullptr);
        EXPECT_EQ(gSeekBar, nullptr);
    }
}

// A template dropped on the open panel applies to its media: saved to the media's key-frame file,
// and playback keeps to the template's ranges from then on.
TEST_F(PlayerPanelTraceTest, ATemplateDroppedOnTheOpenPanelCutsItsMedia) {
    const auto keyFrames = orvex::test::tempDir() / "dropped_key_frames";
    mMedia.keyFramePath = keyFrames.string();
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    ASSERT_FALSE(settle(*panel).empty());
    const std::string cut = "type=ctvd;wid=0;t0=" + std::to_string(at(30, -10'000)) +
                            ";t1=" + std::to_string(at(40, 10'000));
    // The panel is open and its decoders are running, so the new ranges have to be published to
    // them while they work. The next line expects that to have happened by the time the call
    // returns.
    panel->applyTemplate("type=head;desc=|" + cut);
    EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{at(30, -10'000), at(40, 10'000)}}));
    std::ifstream saved(keyFrames);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // The record must come back letter for letter, so this relies on the writer using the same
    // field order and the same microsecond values as the text built above.
    EXPECT_NE(text.find(cut), std::string::npos) << text;
    panel->setPlayState(true);
    const auto marks = playMarks(*panel, 4);
    // Asks for four pictures but insists on one; what counts is that those that came lie between
    // frames 30 and 40.
    ASSERT_FALSE(marks.empty());
    for (const int mark : marks) {
        EXPECT_GE(mark, 30);
        EXPECT_LE(mark, 40);
    }
}

// The seek bar's drag: it pauses playback, and its release lands on the frame under the play
// head; while it moves, the scrub thread shows the frame at the new position.
TEST_F(PlayerPanelTraceTest, TheSeekBarsDragPausesScrubsAndLandsOnTheFrameAsked) {
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    ASSERT_FALSE(settle(*panel).empty());
    Editor::SeekBar& bar = *panel->seekBar();
    panel->setPlayState(true);
    // Makes sure that playback really runs, so that the pause on pressing the bar is a change.
    ASSERT_FALSE(playMarks(*panel, 2).empty());
    // Coordinates inside the bar; true means that the bar took the press and the drag has begun.
    EXPECT_TRUE(bar.onDown(10, 10));
    EXPECT_FALSE(panel->isPlaying());
    settle(*panel, false);  // the sets decoded before the pause
    {
        SCOPED_TRACE("a scrub shows the preview's frame at once");
        // Calls the handler that the bar uses while it is dragged, so the position is exact and
        // needs no conversion from pixels.
        panel->onSeekBar(Editor::SEEK_BAR_SCRUB, at(20));
        // Each wait as long as a loaded sanitizer run may need; it ends with the frame.
        const auto scrub = playMarks(*panel, 1, 90);
        EXPECT_EQ(scrub, std::vector<int>{20});
    }
    {
        SCOPED_TRACE("the release seeks to the play head's frame and stays paused");
        // Puts the play head where a drag would have left it. The release takes its target from
        // this value, so it has to be set before onUp.
        currentPlayTime = at(41);
        EXPECT_TRUE(bar.onUp());
        const auto landed = playMarks(*panel, 1, 90);
        EXPECT_EQ(landed, std::vector<int>{41});
        EXPECT_FALSE(panel->isPlaying());
    }
    {
        SCOPED_TRACE("a seek request from the timeline's host lands too");
        // Goes through the installed host instead of the panel's own method, which shows that the
        // two lead to the same seek.
        Editor::TimelineHost::current().requestSeek(at(12));
        EXPECT_EQ(playMarks(*panel, 1, 90), std::vector<int>{12});
    }
}

// A still picture goes through the same panel as a recording; the values that a video file would
// supply are written into the struct by init.
TEST_F(PlayerPanelTest, APhotoOpensWithOneSetThirtySecondsAtThirtyFramesAndIsDrawn) {
    const auto path = orvex::test::tempDir() / "photo_pano.jpg";
    // OpenCV orders the channels blue, green, red, so this is blue 90, green 40, red 200. The 2:1
    // size suits a full panorama, and a single colour makes the check independent of where in the
    // picture the pixel is read.
    ASSERT_TRUE(cv::imwrite(path.string(), cv::Mat(128, 256, CV_8UC3, cv::Scalar(90, 40, 200))));
    StitchVideo::StitchInfo photo;
    // For a photo the path names the file itself, not a folder.
    photo.url = photo.workDir = path.string();
    auto panel = makePanel();
    ASSERT_EQ(panel->init(photo, mGl.display(), mGl.context()), 0);
    // One set is enough, since there are no further frames to decode ahead.
    EXPECT_EQ(panel->decodeState().mFramePool.size(), 1u);
    EXPECT_EQ(photo.durationUs, 30'000'000);
    EXPECT_FLOAT_EQ(photo.fps, 30.0f);
    EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, 30'000'000}}));
    ASSERT_FALSE(drawFrames(*panel, 1).empty());
    const FboBuffer& frame = *panel->exportView()->stitchedFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, frame.mFramebuffer);
    const auto px = orvex::test::readPixels(frame.mWidth / 2, frame.mHeight / 2, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Read back as red, green, blue, the reverse of the order written. The tolerance of 4 allows
    // for the losses of JPEG and of the colour conversion.
    EXPECT_NEAR(px[0], 200, 4);
    EXPECT_NEAR(px[1], 40, 4);
    EXPECT_NEAR(px[2], 90, 4);
}

TEST_F(PlayerPanelTraceTest, PlayerModeHidesTheControlsWhilePlayingAndAMouseMoveShowsThem) {
    // Replaces the options set by SetUp, so --no_stitch has to be given again.
    setOptions({"--no_stitch", "--player_mode"});
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    ASSERT_FALSE(settle(*panel).empty());
    const int64_t frameTime = gFrameTimeUs;
    // Pretends that a frame takes 1.5 s, so two draws make 3 s without input. While playing, the
    // controls must outlast the first draw and be gone after the second, with no real waiting.
    gFrameTimeUs = 1'500'000;
    // Drawn directly, without waiting for a decoded set, because the time since the last input
    // must run on whether or not a picture is ready.
    panel->drawSelf(mCtx);
    panel->drawSelf(mCtx);
    EXPECT_TRUE(panel->controlsVisible()) << "paused: the controls stay";
    panel->setPlayState(true);
    panel->drawSelf(mCtx);
    EXPECT_TRUE(panel->controlsVisible());
    panel->drawSelf(mCtx);
    EXPECT_FALSE(panel->controlsVisible());
    EXPECT_FALSE(panel->seekBar()->mVisible);
    // A mouse move brings back the controls and the seek bar together.
    panel->onHover(5, 5);
    EXPECT_TRUE(panel->controlsVisible());
    EXPECT_TRUE(panel->seekBar()->mVisible);
    // The frame time is global. The checks since it was changed are EXPECTs, which don't return
    // early, so this line is reached even when one of them fails.
    gFrameTimeUs = frameTime;
}

namespace {

// What the panel asks of the main window: its dialogs (answered by the test), toasts and the way
// back; and what it tells the host.
struct MainWindowCalls {
    struct Dialog {
        std::string title, text, confirm, cancel, optionKey;
        std::function<void(bool)> result;
        // The callback is left out of the comparison, as std::function objects can't be compared
        // with one another.
        bool operator==(const Dialog& o) const {
            return title == o.title && text == o.text && confirm == o.confirm && cancel == o.cancel &&
                   optionKey == o.optionKey;
        }
    };
    std::vector<Dialog> dialogs;
    std::vector<std::string> toasts;
    int backs = 0;

    // The callbacks keep a pointer to this object, so it must stay where it is for as long as the
    // panel may call them.
    void attach(Editor::PlayerPanel& panel) {
        // Building a std::string from a null pointer is undefined, so a null text is stored as an
        // empty one; the tests treat the two alike.
        const auto text = [](const char* t) { return std::string(t ? t : ""); };
        panel.setMessageDialog([this, text](const char* title, const char* body,
                                            std::function<void(bool)> result, const char* confirm,
                                            const char* cancel, const char* optionKey) {
            // The answer callback is stored, not called, so a test can look at the state before
            // the answer and then give either one, even after the panel is gone.
            dialogs.push_back(
                {text(title), text(body), text(confirm), text(cancel), text(optionKey), std::move(result)});
        });
        panel.setToast([this](const char* tag, bool) { toasts.push_back(tag); });
        panel.mBackRequest = [this] { ++backs; };
    }
    void clear() {
        dialogs.clear();
        toasts.clear();
        backs = 0;
    }
};

// The host callback is a plain function with no object behind it, so the codes it receives are
// collected in a global.
std::vector<int> gHostCodes;
void recordHostCode(int code, float, const char*, int) {
    gHostCodes.push_back(code);
}

SDL_Event event(Uint32 type, int code = 0) {
    SDL_Event e;
    // Clears the whole union, so the fields that are not set below read as 0 and not as leftovers
    // from the stack.
    SDL_zero(e);
    e.type = type;
    e.user.code = code;
    return e;
}

// Takes the program events of `type` out of SDL's queue; how many there were.
int takeEvents(Uint32 type) {
    // Passing the same type as lower and upper bound takes out that type alone and leaves other
    // events queued. SDL_PeepEvents does not pump, so just what has already been posted is
    // counted.
    SDL_Event e;
    int n = 0;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, type, type) == 1) ++n;
    return n;
}

}  // namespace

TEST_F(PlayerPanelTest, ProgramEventsAskTheMainWindowAndActOnTheAnswer) {
    gAppPreferences.init("");
    auto panel = makePanel();
    MainWindowCalls calls;
    calls.attach(*panel);
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    // Put back however the test ends.
    struct Restore {
        // The members copy the globals when the object is made, and the destructor writes them
        // back, also when an ASSERT leaves the test early.
        HostCallback host = hostCallback;
        DeviceInfo* device = gDeviceInfo;
        ~Restore() {
            hostCallback = host;
            gDeviceInfo = device;
        }
    } restore;
    hostCallback = recordHostCode;
    using Dialog = MainWindowCalls::Dialog;
    {
        SCOPED_TRACE("the screen tip only while a second view is on screen");
        panel->onSDLMessage(event(ON_SCREEN_TIP));
        EXPECT_TRUE(calls.toasts.empty()) << "a single view";
        // The key frame is put straight into the list, so the steps an edit would bring have to be
        // made by hand: publishSnapshot for the readers of the key frames, then arrangeWindows so
        // that the export view lays out a second view.
        Editor::KeyFrame& split = gKeyFrameManager.mKeyFrames.emplace_back();
        split.type = KEYFRAME_SPLIT_SCREEN;
        split.wid = -1;
        split.t0 = 0;
        split.t1 = KEYFRAME_POINT_SPAN;
        split.params[0] = 2;
        gKeyFrameManager.publishSnapshot();
        panel->exportView()->arrangeWindows();
        panel->onSDLMessage(event(ON_SCREEN_TIP));
        EXPECT_EQ(calls.toasts, std::vector<std::string>{"ScreenTip"});
        // Takes off the split again, relying on it still being the last entry, and republishes, so
        // that the cases below run with a single view.
        gKeyFrameManager.mKeyFrames.pop_back();
        gKeyFrameManager.publishSnapshot();
        panel->exportView()->arrangeWindows();
    }
    // An event, the dialog it must open, the answer given, and the effects expected from that
    // answer.
    struct Case {
        const char* name;
        Uint32 event;
        Dialog asked;
        bool answer;
        int backs;
        std::vector<int> host;
        int screenTips;  // ON_SCREEN_TIP events posted
    };
    const Case cases[] = {
        {"open failed, confirmed",
         ON_OPEN_FILE_FAILED,
         {"notifiInfo", "OpenFileFailedTip", "ConfirmOption", "", ""},
         true,
         1,
         {HOST_PLAYER_CLOSED},
         0},
        {"open failed, dismissed",
         ON_OPEN_FILE_FAILED,
         {"notifiInfo", "OpenFileFailedTip", "ConfirmOption", "", ""},
         false,
         0,
         {},
         0},
        {"high-speed lag, confirmed",
         ON_HIGH_SPEED_LAG,
         {"", "userOptionInfo", "getInfo", "", "high_speed_lag"},
         true,
         0,
         {},
         1},
        {"high-speed lag, dismissed",
         ON_HIGH_SPEED_LAG,
         {"", "userOptionInfo", "getInfo", "", "high_speed_lag"},
         false,
         0,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        gHostCodes.clear();
        // Empties the queue of tips left by earlier steps, so the count at the end belongs to this
        // case.
        takeEvents(ON_SCREEN_TIP);
        panel->onSDLMessage(event(c.event));
        ASSERT_EQ(calls.dialogs.size(), 1u);
        EXPECT_EQ(calls.dialogs[0], c.asked);
        EXPECT_EQ(calls.backs, 0) << "nothing before the answer";
        // Plays the main window's part: the effects must come from this call, and the check before
        // it makes sure that none came earlier.
        calls.dialogs[0].result(c.answer);
        EXPECT_EQ(calls.backs, c.backs);
        EXPECT_EQ(gHostCodes, c.host);
        EXPECT_EQ(takeEvents(ON_SCREEN_TIP), c.screenTips);
    }
    {
        SCOPED_TRACE("the host's back request goes back at once");
        calls.clear();
        gHostCodes.clear();
        panel->onSDLMessage(event(ON_BACK_REQUEST));
        EXPECT_TRUE(calls.dialogs.empty());
        EXPECT_EQ(calls.backs, 1);
        EXPECT_EQ(gHostCodes, std::vector<int>{HOST_PLAYER_CLOSED});
    }
    {
        SCOPED_TRACE("the photo and tracking notices belong to the camera's screen");
        calls.clear();
        panel->onSDLMessage(event(ON_JPG_TIP));
        panel->onSDLMessage(event(ON_TRACK_TIP));
        EXPECT_TRUE(calls.dialogs.empty()) << "desktop";
        DeviceInfo camera;
        camera.form = FORM_CAMERA_SCREEN;
        // The global now points at a local of this block, so it has to be set back before the
        // block ends.
        gDeviceInfo = &camera;
        panel->onSDLMessage(event(ON_JPG_TIP));
        EXPECT_TRUE(calls.dialogs.empty()) << "a recording is no photo";
        panel->onSDLMessage(event(ON_TRACK_TIP));
        panel->onSDLMessage(event(ON_TRACK_TIP));
        ASSERT_EQ(calls.dialogs.size(), 1u) << "the tracking notice is shown once";
        EXPECT_EQ(calls.dialogs[0], (Dialog{"AiTrackingOption", "AiTrackingTip", "StartExpInfo", "", ""}));
        // The default asked for is 1, so getting 0 proves that the value was stored and is not
        // merely missing.
        EXPECT_EQ(gAppPreferences.getInt("track_tip", 1), 0);
        gDeviceInfo = restore.device;
    }
    {
        SCOPED_TRACE("an answer that comes after the panel went does nothing");
        calls.clear();
        gHostCodes.clear();
        panel->onSDLMessage(event(ON_OPEN_FILE_FAILED));
        ASSERT_EQ(calls.dialogs.size(), 1u);
        // The callback is kept beyond the panel's life, as an open dialog would keep it. After the
        // reset it must notice that the panel is gone and leave its members and the host alone.
        auto late = calls.dialogs[0].result;
        panel.reset();
        late(true);
        EXPECT_EQ(calls.backs, 0);
        EXPECT_TRUE(gHostCodes.empty());
    }
}

// Walks through one dialog with both answers. The first must change nothing, so that the second
// still finds the key frames, their file and the preference to clear.
TEST_F(PlayerPanelTest, ClearingAllEditsDropsTheKeyFramesTheirFileAndTheMediaPreferences) {
    const auto keyFrames = orvex::test::tempDir() / "clear_key_frames";
    const int64_t cut0 = PlayerHarness::frameTime(10, mRec.fps),
                  cut1 = PlayerHarness::frameTime(30, mRec.fps);
    {
        std::ofstream out(keyFrames);
        out << "type=head;desc=\ntype=ctvd;wid=0;t0=" << cut0 << ";t1=" << cut1 << "\n";
    }
    mMedia.keyFramePath = keyFrames.string();
    auto panel = makePanel();
    MainWindowCalls calls;
    calls.attach(*panel);
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    ASSERT_EQ(*keptRanges.load(), (KeptRangeVector{{cut0, cut1}}));
    // Set after init, when the preferences belong to the opened media, to have something that
    // clearing must remove.
    ASSERT_TRUE(gMediaPreferences.setString("Export_count", "3"));
    ASSERT_FALSE(settle(*panel).empty());

    panel->onSDLMessage(event(ON_CLEAR_ALL_EDITS));
    ASSERT_EQ(calls.dialogs.size(), 1u);
    EXPECT_EQ(calls.dialogs[0],
              (MainWindowCalls::Dialog{"", "ClearAllEditsTip", "ConfirmOption", "cancelOption", ""}));
    {
        SCOPED_TRACE("cancelled: everything stays");
        calls.dialogs[0].result(false);
        EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{cut0, cut1}}));
        EXPECT_TRUE(std::filesystem::exists(keyFrames));
        EXPECT_EQ(gMediaPreferences.getInt("Export_count", 0), 3);
    }
    {
        SCOPED_TRACE("confirmed: no key frame, no file, no preference, the whole media from its start");
        // The same stored callback is called a second time, now with yes; the state it acts on is
        // what the cancelled answer left untouched.
        calls.dialogs[0].result(true);
        EXPECT_TRUE(gKeyFrameManager.mKeyFrames.empty());
        EXPECT_FALSE(std::filesystem::exists(keyFrames));
        EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, mMedia.durationUs}}));
        // The two files are treated differently: the key-frame file is removed, while the
        // preferences file stays and is emptied.
        ASSERT_TRUE(std::filesystem::exists(gMediaPreferences.path()));
        EXPECT_EQ(std::filesystem::file_size(gMediaPreferences.path()), 0u);
        EXPECT_EQ(gMediaPreferences.getInt("Export_count", 0), 0);
        ASSERT_NE(gEditorState, nullptr);
        // Clearing moves playback to the start of the whole media, so a picture comes although the
        // panel is paused.
        const auto shown = drawFrames(*panel, 1);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(indexOf(shown[0]), mRec.lens1FrameOffset);
    }
    {
        SCOPED_TRACE("again, with no file left to remove");
        // Called directly with the confirming answer. The file is already gone, so its absence
        // must not disturb the rest of the clearing.
        panel->clearAllEdits(true);
        EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, mMedia.durationUs}}));
    }
}

TEST_F(PlayerPanelTest, TheBackgroundPausesAndTheForegroundRestoresThePlayState) {
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    ASSERT_FALSE(settle(*panel).empty());
    // Both rounds use the same panel: first the return must resume playing, then it must leave a
    // paused panel paused.
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        panel->setPlayState(playing);
        // Two frames show that playback is under way before it is interrupted.
        if (playing) ASSERT_EQ(drawFrames(*panel, 2).size(), 2u);
        panel->onSDLMessage(event(SDL_APP_DIDENTERBACKGROUND));
        EXPECT_FALSE(panel->isPlaying());
        EXPECT_TRUE(panel->inBackground());
        // The sets decoded before the pause are shown; then nothing comes.
        settle(*panel, false);
        EXPECT_TRUE(drawFrames(*panel, 1, 34'000'000, 0.5).empty());
        EXPECT_FALSE(panel->isPlaying());

        panel->onSDLMessage(event(SDL_APP_WILLENTERFOREGROUND));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The window draws every frame, whether a set is ready or not.
        while (panel->inBackground() && std::chrono::steady_clock::now() < deadline) {
            if (!drawWhenReady(*panel, 34'000'000)) panel->drawSelf(mCtx);
        }
        ASSERT_FALSE(panel->inBackground()) << "the decoder took the resync";
        EXPECT_EQ(panel->isPlaying(), playing);
        if (playing) {
            const int64_t before = lastShown(*panel);
            const auto after = drawFrames(*panel, 3);
            ASSERT_EQ(after.size(), 3u);
            for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(indexOf(after[i]), indexOf(after[i - 1]) + 1);
            // The slack of 40,000 microseconds is a little more than a frame at 30 fps (33,333),
            // so showing the last frame once more is accepted, but a restart from the beginning is
            // not, once playback is further in than that.
            EXPECT_GE(after[0], before - 40'000) << "it goes on from where it was";
        }
    }
}

// The play/pause image over the view: shown by the switch to a mode (the editing states that would
// show it are not built), flashing at every play or pause, and in player mode a button that stays
// with the controls.
TEST_F(PlayerPanelTraceTest, ThePlayPauseImageFlashesAtPlayAndPauseAndIsTheButtonOfPlayerMode) {
    const unsigned playImage = gTextureNames.at("menu_play_button");
    const unsigned stopImage = gTextureNames.at("menu_stop_button");
    {
        SCOPED_TRACE("editing: a flash of 400 ms");
        auto panel = makePanel();
        ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
        Editor::ImageLabelPlayPause* image = panel->playPauseImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->mParent, panel->viewArea());
        EXPECT_TRUE(image->mVisible);
        EXPECT_TRUE(image->mClickCallback == nullptr) << "a click on the view plays and pauses";
        // Moves the start of the flash into the past instead of sleeping. A tick is 100 ns, so
        // 4,100,000 ticks are 410 ms, just over the limit of 400.
        image->shownAt = Editor::systemNowTicks() - 4'100'000;  // 410 ms ago
        image->drawSelf(mCtx);
        EXPECT_FALSE(image->mVisible);
        takeEvents(ON_PLAY_STATE_CHANGED);
        panel->togglePlay();
        SDL_Event e;
        ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, ON_PLAY_STATE_CHANGED, ON_PLAY_STATE_CHANGED), 1);
        EXPECT_EQ(e.user.code, 1);
        // No event loop runs in the test, so the announcement is taken from the queue and handed
        // to the panel by hand. This is what makes the image visible again.
        panel->dispatchSDLMessage(e);
        EXPECT_TRUE(image->mVisible);
        image->drawSelf(mCtx);
        EXPECT_EQ(image->textureId, stopImage) << "playing";
        EXPECT_TRUE(image->mVisible);
        panel->togglePlay();
        EXPECT_EQ(takeEvents(ON_PLAY_STATE_CHANGED), 1);
        // The announcement was taken but not dispatched, so the changed picture comes from the
        // draw itself, which looks at the play state.
        image->drawSelf(mCtx);
        EXPECT_EQ(image->textureId, playImage) << "paused";
        panel->setPlayState(false);
        EXPECT_EQ(takeEvents(ON_PLAY_STATE_CHANGED), 0) << "no change, no announcement";
    }
    {
        SCOPED_TRACE("player mode: it stays, a click on it plays and pauses, it goes with the controls");
        setOptions({"--no_stitch", "--player_mode"});
        auto panel = makePanel();
        ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
        ASSERT_FALSE(settle(*panel).empty());
        // Gives the panel a size of 640 by 360, with the rectangle's x pair first and its y pair
        // second, so that the image has a place on screen that can be clicked.
        panel->setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, 640, 0, 360));
        Editor::ImageLabelPlayPause* image = panel->playPauseImage();
        ASSERT_NE(image, nullptr);
        // Ten seconds, far beyond the flash of the editing mode, yet the image must stay.
        image->shownAt = Editor::systemNowTicks() - 100'000'000;  // 10 s ago
        image->drawSelf(mCtx);
        EXPECT_TRUE(image->mVisible);
        const Editor::UIRect r = image->mRect;
        // The clicks below aim at the middle of the image, which means something only if the
        // layout gave it a width.
        ASSERT_GT(r.x1 - r.x0, 10);
        // In the middle of the view, which the timeline below leaves free.
        const Editor::UIRect view = panel->viewArea()->mRect;
        EXPECT_NEAR((r.x0 + r.x1) / 2, 320, 1);
        EXPECT_NEAR((r.y0 + r.y1) / 2, (view.y0 + view.y1) / 2, 1);
        EXPECT_GT(view.y0, 0);
        const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        // Sent through the input dispatch from the panel down, not to the image directly, so it
        // also tests which widget is found at that point.
        EXPECT_TRUE(dispatchInput(panel.get(), INPUT_CLICK, cx, cy, 1, 0));
        EXPECT_TRUE(panel->isPlaying());
        EXPECT_TRUE(panel->controlsVisible()) << "the click went to the image, not the view";
        EXPECT_TRUE(dispatchInput(panel.get(), INPUT_CLICK, cx, cy, 1, 0));
        EXPECT_FALSE(panel->isPlaying());
        // Beside the image the click goes to the panel: it hides the controls, the image with them.
        dispatchInput(panel.get(), INPUT_CLICK, 20, 340, 1, 0);
        EXPECT_FALSE(panel->controlsVisible());
        EXPECT_FALSE(image->mVisible);
        // The same click a second time: beside the image it toggles the controls and does not
        // touch the play state.
        dispatchInput(panel.get(), INPUT_CLICK, 20, 340, 1, 0);
        EXPECT_TRUE(panel->controlsVisible());
        EXPECT_TRUE(image->mVisible);
    }
}
