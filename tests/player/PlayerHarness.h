#pragma once
// The UI side of the player for the decode-side tests: owns the surfaceless UI context and a
// decode state, starts its threads, stores requests as the panel will, and consumes frame sets
// as the playback clock does, unpaced: the smallest ready time first, the upload fence waited
// on, the stripes read back and their frame-index marks read, the render fence placed, the set
// given back. The test thread is the UI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "media/DecodeToStitch.h"
#include "player/PlayerDecodeState.h"
#include "tests/media/DecodeTestUtil.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/PlaybackClock.h"

namespace orvex::test {

struct ShownSet {
    int64_t pts = -1;
    int index[2] = {-1, -1};  // frame-index mark per lens stripe (-1 unreadable)
    int width = 0, height = 0, yuvType = -1, lensCount = 0;
    bool isPano = false, isPreview = false;
    std::vector<uint8_t> rgb;  // first pixel of a photo set (R, G, B)
};

class PlayerHarness {
public:
    PlayerHarness() {
        keptRanges.store({{0, 1}});
        currentPlayTime = 0;
    }
    ~PlayerHarness() { state.stop(); }

    bool ok() const { return gl.ok(); }

    void start(const StitchVideo::StitchInfo& info, size_t poolSize, bool withPreview = false) {
        media = info;
        state.mMedia = &media;
        state.resizePool(poolSize);
        state.mPostEventHook = [this](int type, int) {
            std::lock_guard<std::mutex> lock(mEventMutex);
            mEvents.push_back(type);
        };
        state.start(gl.display(), gl.context(), withPreview);
    }

    // The kept ranges change as the key-frame manager would tell the decoder.
    void setRanges(const KeptRangeVector& ranges) {
        keptRanges.store(ranges);
        state.mRangesChanged = true;
    }

    // Asks for a seek as the panel does: the sets filled before it are given back at once and
    // again once the decoder thread took the target (a set being filled at the ask may still
    // come from the old position); the sets filled for the seek stay.
    void seek(int64_t t) {
        state.askSeek(t);
        state.giveBackSetsBeforeSeek();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state.mSeekTarget.load() != -1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.giveBackSetsBeforeSeek();
    }

    // The ready set with the smallest time, as the clock chooses it; null when none.
    StitchVideo::DecodeToStitch* smallestReady() {
        return Editor::chooseFrameSet(static_cast<StitchVideo::DecodeToStitch*>(nullptr), state.mFramePool);
    }

    // The next pool set as the renderer sees it (the clock's play time follows it); false when
    // none comes within `seconds`. An end marker is returned with pts INT64_MAX.
    bool next(ShownSet& shown, int lensSize, double seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        StitchVideo::DecodeToStitch* set = nullptr;
        while (!(set = smallestReady())) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        read(*set, shown, lensSize);
        if (shown.pts != StitchVideo::DecodeToStitch::kEndOfStream) currentPlayTime = shown.pts;
        return true;
    }

    // Waits for the preview set; false when it does not come within `seconds`.
    bool nextPreview(ShownSet& shown, int regionWidth, int regionHeight, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (state.mPreviewSet.pts.load(std::memory_order_acquire) < 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        auto& set = state.mPreviewSet;
        EXPECT_TRUE(set.beginDraw());
        fill(set, shown);
        const auto luma = readLuma(set, set.stride(), regionHeight, 0);
        shown.index[0] =
            luma.empty() ? -2 : readFrameBarcode(luma.data(), set.stride(), regionWidth, regionHeight);
        set.finishDraw();
        return true;
    }

    // Plays until the end marker (or a long wait); the sets in the order shown.
    std::vector<ShownSet> playToEnd(int lensSize) {
        std::vector<ShownSet> shown;
        state.mPlaying = true;
        ShownSet s;
        while (next(s, lensSize)) {
            if (s.pts == StitchVideo::DecodeToStitch::kEndOfStream) break;
            shown.push_back(s);
        }
        state.mPlaying = false;
        return shown;
    }

    // The index of the first frame time at or after t of a recording whose frame n lies at
    // n / fps (rounded to the microsecond).
    static int64_t frameTime(int index, int fps) { return (int64_t(index) * 1000000 + fps / 2) / fps; }
    static int firstIndexAtOrAfter(int64_t t, int fps) {
        int k = 0;
        while (frameTime(k, fps) < t) ++k;
        return k;
    }

    GlContext gl;
    StitchVideo::StitchInfo media;
    Editor::PlayerDecodeState state;
    // How often the threads posted a program event of this type.
    int eventCount(int type) {
        std::lock_guard<std::mutex> lock(mEventMutex);
        return int(std::count(mEvents.begin(), mEvents.end(), type));
    }

private:
    std::mutex mEventMutex;
    std::vector<int> mEvents;

    static void fill(const StitchVideo::DecodeToStitch& set, ShownSet& shown) {
        shown.pts = set.pts.load(std::memory_order_acquire);
        shown.width = set.width;
        shown.height = set.height;
        shown.yuvType = set.yuvType;
        shown.lensCount = set.lensCount;
        shown.isPano = set.isPano;
        shown.isPreview = set.isPreview;
    }

    void read(StitchVideo::DecodeToStitch& set, ShownSet& shown, int lensSize) {
        EXPECT_TRUE(set.beginDraw());
        fill(set, shown);
        if (shown.pts != StitchVideo::DecodeToStitch::kEndOfStream) {
            if (set.yuvType == StitchVideo::kYuvRgb) {
                readFirstPixel(set, shown);
            } else {
                for (int lens = 0; lens < set.lensCount && lens < 2; ++lens) {
                    const auto luma = readLuma(set, set.stride(), lensSize, lens);
                    shown.index[lens] =
                        luma.empty() ? -2 : readFrameBarcode(luma.data(), set.stride(), lensSize, lensSize);
                }
            }
        }
        set.finishDraw();
    }

    static void readFirstPixel(const StitchVideo::DecodeToStitch& set, ShownSet& shown) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, set.textures[0], 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            uint8_t px[4] = {0, 0, 0, 0};
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            shown.rgb = {px[0], px[1], px[2]};
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
    }
};

}  // namespace orvex::test
