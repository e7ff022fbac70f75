// The export view against a decoder stand-in: a worker thread with its own shared context fills
// RGBA, I420 and NV12 frame sets of a small pool, each made from the true panorama with the frame
// index painted once in each lens's own part of the sphere; the test thread, playing the player,
// hands every due set to drawLensCorrectionFrame and reads both marks back from the stitched
// frame. A mark of another frame is a stale or torn set (a lens or a plane of the wrong frame);
// the worker waits on the view's fence before it refills a set. Also the refused set's fences.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "FrameBarcode.h"
#include "base/PlatformUtils.h"
#include "gl/EglSharedContext.h"
#include "tests/support/FrameBarcode.h"
#include "tests/views/ExportViewTestSupport.h"

using StitchVideo::DecodeToStitch;

namespace {

constexpr int kLens = 256, kPanoW = 512, kPanoH = 256;
// The marks sit well inside each lens's single-lens zone: lens 0 looks at longitude 180, lens 1
// at longitude 0; the overlap is near longitudes 90 and 270.
const cv::Rect kMarks[2] = {cv::Rect(208, 80, 96, 96), cv::Rect(9, 80, 96, 96)};

cv::Mat markedPanorama(const cv::Mat& scene, int index) {
    cv::Mat p = scene.clone();
    for (const cv::Rect& r : kMarks) synthcam::paintFrameBarcode(p, r, index);
    return p;
}

int readMark(const cv::Mat& stitchedBgr, int lens) {
    cv::Mat gray;
    cv::cvtColor(stitchedBgr(kMarks[lens]), gray, cv::COLOR_BGR2GRAY);
    cv::Mat packed = gray.clone();
    return orvex::test::readFrameBarcode(packed.data, int(packed.step[0]), packed.cols, packed.rows);
}

class ExportViewHandOver : public exportview_test::ExportViewTest {};

}  // namespace

TEST_F(ExportViewHandOver, ThousandSetsOfEveryLayoutArriveWholeAndInOrder) {
    constexpr int kFrames = 1000, kPool = 6;
    // OpenCV's own worker pool (TBB, not instrumented) would hand the lens pictures between its
    // threads in ways ThreadSanitizer cannot see; the pictures are made on the filling thread.
    cv::setNumThreads(1);
    const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, kPanoW, kPanoH, 1);
    const exportview_test::LensMaps maps(mCamera, kLens, kPanoW, kPanoH);

    Editor::UIPrograme ctx;
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(-1);

    // Two sets of each layout: 0, 1 RGBA, 2, 3 I420, 4, 5 NV12.
    DecodeToStitch sets[kPool];
    std::atomic<bool> stop{false};
    std::atomic<int> layoutsFilled[3] = {0, 0, 0};
    const EGLDisplay display = mGl.display();
    const EGLContext ui = mGl.context();
    std::thread worker([&] {
        setThreadName("set filler");
        EglSharedContext shared(display, ui);
        ASSERT_TRUE(shared.ok());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        int next = 0;
        while (next <= kFrames && !stop.load()) {
            bool filled = false;
            // Frame k goes to a set of layout k % 3, so every layout takes a third of the frames.
            const int layout = next % 3;
            for (int i = 2 * layout; i < 2 * layout + 2 && !filled; ++i) {
                DecodeToStitch& s = sets[i];
                if (!s.beginFill()) continue;
                if (next == kFrames) {
                    s.publish(DecodeToStitch::kEndOfStream);
                } else {
                    exportview_test::fillSet(s, i / 2, maps.render(markedPanorama(scene, next)));
                    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "upload of frame " << next;
                    ++layoutsFilled[i / 2];
                    s.publish(int64_t(next) * 33333);
                }
                ++next;
                filled = true;
            }
            if (!filled) std::this_thread::yield();
        }
        // The sets' textures belong to the share group; the test thread deletes them.
        glFinish();
    });
    struct StopWorker {
        std::atomic<bool>& stop;
        std::thread& worker;
        ~StopWorker() {
            stop = true;
            if (worker.joinable()) worker.join();
        }
    } stopWorker{stop, worker};

    int expected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(400);
    while (std::chrono::steady_clock::now() < deadline) {
        const int64_t due = expected == kFrames ? DecodeToStitch::kEndOfStream : int64_t(expected) * 33333;
        DecodeToStitch* pick = nullptr;
        for (auto& s : sets) {
            const int64_t t = s.pts.load(std::memory_order_acquire);
            ASSERT_FALSE(t >= 0 && t < due) << "stale set " << t << " while " << due << " is due";
            if (t == due) pick = &s;
        }
        if (!pick) {
            std::this_thread::yield();
            continue;
        }
        if (due == DecodeToStitch::kEndOfStream) {
            pick->pts.store(DecodeToStitch::kFree, std::memory_order_release);
            break;
        }
        view.drawLensCorrectionFrame(pick, ctx);
        ASSERT_EQ(pick->uploadDoneSync, nullptr);
        ASSERT_NE(pick->renderDoneSync, nullptr);
        ASSERT_EQ(view.mStitchedFrame.mContentTime, due * 1000);
        const cv::Mat stitched = exportview_test::readStitched(view);
        ASSERT_EQ(stitched.cols, kPanoW);
        ASSERT_EQ(stitched.rows, kPanoH);
        // The player gives the set back after the draw.
        pick->pts.store(DecodeToStitch::kFree, std::memory_order_release);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << expected;
        for (int lens = 0; lens < 2; ++lens)
            ASSERT_EQ(readMark(stitched, lens), expected)
                << "lens " << lens << " of layout " << pick->yuvType << ", frame " << expected;
        ++expected;
    }
    EXPECT_EQ(expected, kFrames);
    stop = true;
    worker.join();
    for (const auto& n : layoutsFilled) EXPECT_GE(n.load(), kFrames / 3);
}

// The player gives a set back as soon as it is drawn, and the decoder or the scrub preview's
// decoder refills it at once. A folded set's planes are copied on the GPU; the copy must be done
// with them before the set goes back, or the refill races it (the next frame or a torn one shown,
// or the driver crashing). A paused scrub alternates the preview's sets (one picture, the lenses
// side by side, at another size) with the player's (the lenses stacked): each is refilled by its
// own thread the moment it is free, and each shows its own frame. After the last one the picture
// stays on it.
TEST_F(ExportViewHandOver, ScrubAndPlayerSetsGivenBackAtOnceStillShowTheirOwnFrame) {
    constexpr int kFrames = 300;
    cv::setNumThreads(1);
    const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, kPanoW, kPanoH, 1);
    const exportview_test::LensMaps maps(mCamera, kLens, kPanoW, kPanoH);

    Editor::UIPrograme ctx;
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(-1);
    // The view drawn flat at the panorama's size, as the window would show it.
    view.setFlatView(true);
    view.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, kPanoW, 0, kPanoH));
    FboBuffer target(GL_RGBA);
    const auto shown = [&] {
        const GLint previous = target.begin(kPanoW, kPanoH);
        glViewport(0, 0, kPanoW, kPanoH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        view.draw(ctx);
        cv::Mat bgr = exportview_test::readBgr(kPanoW, kPanoH);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        return bgr;
    };

    // sets[0] the player's (even frames), sets[1] the scrub preview's (odd frames).
    DecodeToStitch sets[2];
    std::atomic<bool> stop{false};
    const EGLDisplay display = mGl.display();
    const EGLContext ui = mGl.context();
    const auto refill = [&](int which) {
        setThreadName(which == 0 ? "player sets" : "preview sets");
        EglSharedContext shared(display, ui);
        ASSERT_TRUE(shared.ok());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        DecodeToStitch& s = sets[which];
        for (int next = which; next < kFrames && !stop.load(); next += 2) {
            // The pictures are made first, so the upload follows the hand-back closely.
            const std::array<cv::Mat, 2> lenses = maps.render(markedPanorama(scene, next));
            cv::Mat sideBySide;
            cv::hconcat(lenses[0], lenses[1], sideBySide);
            const auto frame = exportview_test::yuvFrame(sideBySide, true);
            while (!s.beginFill()) {
                if (stop.load()) return;
            }
            if (which == 0) {
                exportview_test::fillSet(s, 2, lenses);
            } else {
                s.lensCount = 1;
                s.upload(0, sideBySide.cols, sideBySide.rows, frame->linesize[0], frame.get());
            }
            s.publish(int64_t(next) * 33333);
        }
        glFinish();
    };
    std::thread player(refill, 0), preview(refill, 1);
    struct StopWorkers {
        std::atomic<bool>& stop;
        std::thread& a;
        std::thread& b;
        ~StopWorkers() {
            stop = true;
            if (a.joinable()) a.join();
            if (b.joinable()) b.join();
        }
    } stopWorkers{stop, player, preview};

    int expected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (expected < kFrames && std::chrono::steady_clock::now() < deadline) {
        DecodeToStitch& pick = sets[expected % 2];
        if (pick.pts.load(std::memory_order_acquire) != int64_t(expected) * 33333) {
            std::this_thread::yield();
            continue;
        }
        view.drawLensCorrectionFrame(&pick, ctx);
        ASSERT_NE(view.foldedLenses(), nullptr) << "frame " << expected << " is folded";
        // Given back before anything waits on the GPU, as the player does.
        pick.pts.store(DecodeToStitch::kFree, std::memory_order_release);
        const cv::Mat picture = shown();
        for (int lens = 0; lens < 2; ++lens)
            ASSERT_EQ(readMark(picture, lens), expected) << "lens " << lens << ", frame " << expected;
        ++expected;
    }
    EXPECT_EQ(expected, kFrames);
    stop = true;
    player.join();
    preview.join();
    // Nothing new arrives: the picture stays on the last frame however often it is asked for.
    for (int again = 0; again < 3; ++again) {
        const cv::Mat picture = shown();
        EXPECT_EQ(readMark(picture, 0), kFrames - 1);
        EXPECT_EQ(readMark(picture, 1), kFrames - 1);
    }
    const cv::Mat stitched = exportview_test::readStitched(view);
    EXPECT_EQ(readMark(stitched, 0), kFrames - 1);
    EXPECT_EQ(readMark(stitched, 1), kFrames - 1);
}

TEST_F(ExportViewHandOver, RefusedSetStillConsumesItsFenceAndGetsOne) {
    const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, kPanoW, kPanoH, 1);
    const exportview_test::LensMaps maps(mCamera, kLens, kPanoW, kPanoH);
    Editor::UIPrograme ctx;
    Editor::ExportView view(nullptr, mMedia);

    DecodeToStitch set;
    ASSERT_TRUE(set.beginFill());
    exportview_test::fillSet(set, 1, maps.render(markedPanorama(scene, 7)));
    set.publish(1000);
    view.drawLensCorrectionFrame(&set, ctx);
    set.pts.store(DecodeToStitch::kFree);
    const cv::Mat before = exportview_test::readStitched(view);
    ASSERT_EQ(readMark(before, 0), 7);

    // A layout the view has no program for: nothing drawn, the stitched frame keeps frame 7.
    ASSERT_TRUE(set.beginFill());
    exportview_test::fillSet(set, 1, maps.render(markedPanorama(scene, 8)));
    set.publish(2000);
    set.yuvType = 3;
    testing::internal::CaptureStdout();
    view.drawLensCorrectionFrame(&set, ctx);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ExportView::drawLensCorrectionFrame decodeToStitch->yuvType[3] > 2"),
              std::string::npos)
        << log;
    EXPECT_EQ(set.uploadDoneSync, nullptr) << "the decoder's fence leaks";
    ASSERT_NE(set.renderDoneSync, nullptr) << "the decoder would overwrite the set unfenced";
    const GLenum waited = glClientWaitSync(set.renderDoneSync, GL_SYNC_FLUSH_COMMANDS_BIT, 5000000000ull);
    EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << waited;
    EXPECT_EQ(view.mStitchedFrame.mContentTime, 1000 * 1000);
    EXPECT_EQ(readMark(exportview_test::readStitched(view), 0), 7);
}
