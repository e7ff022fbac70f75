#pragma once
// The export job driven as the exporting panel will drive it: a GL context, the shared render
// context, the scene view with its frame-index mark pushed at known times, the end marker, and the
// outcome the finished callback reports.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "export/RecordUtil.h"
#include "render/UIPrograme.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/render/SwscaleYuv.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/SceneView.h"

namespace export_test {

using namespace media_test;

// What one export reported.
struct Outcome {
    std::atomic<bool> finished{false};
    std::atomic<bool> success{false};
    std::atomic<int64_t> cost{-1};
    std::atomic<int64_t> progressCalls{0};
    std::atomic<float> lastProgress{-1};

    Editor::RecordUtil::FinishedCallback finishedCallback() {
        return [this](bool ok, int64_t costUs) {
            success = ok;
            cost = costUs;
            finished = true;
        };
    }
    Editor::RecordUtil::ProgressCallback progressCallback() {
        return [this](float p, bool, int64_t) {
            lastProgress = p;
            ++progressCalls;
        };
    }
    // Waits for the finished callback, at most `seconds`.
    bool wait(int seconds = 120) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!finished && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return finished;
    }
};

inline StitchVideo::ExportInfo exportInfo(const std::string& name, const std::string& codec, int w, int h) {
    StitchVideo::ExportInfo info;
    info.outputPath = (orvex::test::tempDir() / name).string();
    info.width = w;
    info.height = h;
    info.fps = 30;
    info.codec = codec;
    info.hasAudio = false;
    info.useGpuEncoder = false;
    return info;
}

// Frame i of the test view as the job would draw it, as planar full-range BT.709 4:2:0 made by
// libswscale from the RGBA pixels.
inline std::vector<uint8_t> referenceYuv(orvex::test::SceneView& view, Editor::UIPrograme& ctx, int index,
                                         int w, int h) {
    FboBuffer fbo(GL_RGBA);
    const GLint previous = fbo.begin(w, h);
    glViewport(0, 0, w, h);
    view.mFrameIndex = index;
    view.draw(ctx);
    const auto rows = orvex::test::flipRows(orvex::test::readPixels(0, 0, w, h), w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    SwsContext* sws =
        sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P,
                       SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> yuv(size_t(w) * h * 3 / 2);
    uint8_t* dst[4] = {yuv.data(), yuv.data() + size_t(w) * h, yuv.data() + size_t(w) * h * 5 / 4};
    const int dstStride[4] = {w, w / 2, w / 2};
    const uint8_t* src[4] = {rows.data()};
    const int srcStride[4] = {w * 4};
    orvex::test::swscaleConvert(sws, src, srcStride, AV_PIX_FMT_RGBA, dst, dstStride, AV_PIX_FMT_YUV420P, w, h);
    sws_freeContext(sws);
    return yuv;
}

// PSNR of two planar 4:2:0 pictures over the scene, all three planes, leaving out the frame-index
// mark's cells (the grid's corner and cells are even, so they cover whole chroma samples) and the
// picture's top sixth: near the pole the scene's steep gradient costs the crf-28 encoder most
// (about 34.3 dB at 256 x 128 with it counted), and the measure has always started below it.
inline double scenePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
    const orvex::test::FrameBarcodeGrid grid = orvex::test::frameBarcodeGrid(w, h);
    const int firstRow = h / 6;
    double sum = 0;
    size_t count = 0;
    auto plane = [&](size_t offset, int pw, int ph, int scale) {
        const int left = grid.left / scale, top = grid.top / scale;
        const int right = left + 4 * grid.cell / scale, bottom = top + 5 * grid.cell / scale;
        for (int y = (firstRow + scale - 1) / scale; y < ph; ++y) {
            for (int x = 0; x < pw; ++x) {
                if (x >= left && x < right && y >= top && y < bottom) continue;
                const size_t i = offset + size_t(y) * pw + x;
                const double d = double(a[i]) - double(b[i]);
                sum += d * d;
                ++count;
            }
        }
    };
    plane(0, w, h, 1);
    plane(size_t(w) * h, w / 2, h / 2, 2);
    plane(size_t(w) * h * 5 / 4, w / 2, h / 2, 2);
    const double mse = sum / double(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Frame times of 1/30 s apart from 0, `count` of them.
inline std::vector<int64_t> evenTimes(int count) {
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i) times.push_back(int64_t(i) * 33333);
    return times;
}

// A GL test that owns the render context and the scene view and runs exports with them.
class ExportJob : public orvex::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        mCtx = std::make_unique<Editor::UIPrograme>();
        mView = std::make_unique<orvex::test::SceneView>();
    }
    void TearDown() override {
        mView.reset();
        mCtx.reset();
        GlTest::TearDown();
    }

    // Pushes frame i of the view at times[i], then the end marker and waits for the end; with
    // `stopAfter` >= 0 the job is destroyed instead once that many frames have been encoded.
    // `keyFrames` null: the program-wide key-frame manager's snapshot.
    void runExport(const StitchVideo::ExportInfo& info, const std::vector<int64_t>& times, Outcome& outcome,
                   const StitchVideo::StitchInfo* source = nullptr, int stopAfter = -1,
                   StitchVideo::AudioPacket* hub = nullptr, KeptRangeVector kept = {{0, 100000000}},
                   std::shared_ptr<const KeyFrameSnapshot> keyFrames = std::make_shared<KeyFrameSnapshot>()) {
        const StitchVideo::StitchInfo none;
        auto job = std::make_unique<Editor::RecordUtil>(info, hub, kept, outcome.finishedCallback(),
                                                        outcome.progressCallback(), keyFrames,
                                                        source ? source : &none);
        for (size_t i = 0; i < times.size(); ++i) {
            mView->mFrameIndex = int(i);
            ASSERT_TRUE(job->pushFrame(times[i], mView.get(), *mCtx)) << i;
            if (stopAfter >= 0 && int(i) + 1 == stopAfter) {
                // Let the encoder take what was pushed, then stop without the end marker.
                while (outcome.progressCalls < stopAfter)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                job.reset();
                ASSERT_TRUE(outcome.finished);
                return;
            }
        }
        ASSERT_TRUE(job->pushEndOfStream(*mCtx));
        ASSERT_TRUE(outcome.wait());
        job.reset();
    }

    std::unique_ptr<Editor::UIPrograme> mCtx;
    std::unique_ptr<orvex::test::SceneView> mView;
};

}  // namespace export_test
