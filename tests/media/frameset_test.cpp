// StitchVideo::DecodeToStitch between a worker thread with its own shared EGL context and the
// test thread playing the UI thread: every uploaded stripe is read back from the textures and
// compared with the frame it came from.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "gl/EglSharedContext.h"
#include "media/DecodeToStitch.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"

using StitchVideo::DecodeToStitch;
using StitchVideo::TexMatrix;

namespace {

using FramePtr = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;

// Builds a picture whose bytes follow from seed, plane, row and column, so the same call on
// another thread gives the same picture to compare with. Returns null if the buffer cannot be
// allocated; callers that may meet this check it. Patterns repeat for seeds 256 apart, since the
// sum is cut to one byte.
FramePtr makeFrame(AVPixelFormat format, int width, int height, int seed) {
    FramePtr f(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
    f->format = format;
    f->width = width;
    f->height = height;
    // An alignment of 64 gives line sizes longer than the picture, as decoders do.
    if (av_frame_get_buffer(f.get(), 64) < 0) return FramePtr(nullptr, [](AVFrame*) {});
    // Only the planes the format has are filled, up to the first null pointer. Chroma planes have
    // half the rows, except in 4:2:2. The padding is filled too, because the comparison runs over
    // whole lines. Seed 1, plane 0, row 1, column 2 gives 7 + 0 + 6 + 11 + 2 = 26.
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        const int rows =
            p == 0 ? height
                   : (format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUYV422 ? height : height / 2);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < f->linesize[p]; ++x)
                f->data[p][size_t(y) * f->linesize[p] + x] =
                    uint8_t(seed * 7 + p * 61 + x * 3 + y * 11 + (x * y) % 5);
    }
    return f;
}

// The bytes of a texture level as the UI context sees them: `channels` bytes a texel, rows top
// first (row 0 of the texture first).
std::vector<uint8_t> readTexture(GLuint texture, int width, int height, int channels) {
    // A texture cannot be read directly in GLES, so it is attached to a temporary framebuffer and
    // read as RGBA; the first `channels` bytes of each texel are then kept. If the framebuffer is
    // incomplete the result is empty, which callers must tell apart from a picture.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    std::vector<uint8_t> out;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        out.resize(size_t(width) * height * channels);
        for (size_t i = 0; i < size_t(width) * height; ++i)
            for (int c = 0; c < channels; ++c) out[i * channels + c] = rgba[i * 4 + c];
    }
    // Leaves the default framebuffer bound, not the one that was bound before the call.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return out;
}

// Byte x of row y of the frame's plane as the set holds it: luma as it is, chroma interleaved
// (U at even, V at odd bytes) whether the frame is planar or NV12.
uint8_t frameByte(const AVFrame* frame, int plane, int y, int x) {
    // A third plane marks a planar frame. Byte 5 of a chroma row is then V sample 2, taken from
    // plane 2; byte 4 is U sample 2 from plane 1. NV12 has no third plane and is read as it lies.
    if (plane == 1 && frame->data[2])
        return frame->data[1 + x % 2][size_t(y) * size_t(frame->linesize[1 + x % 2]) + size_t(x / 2)];
    return frame->data[plane][size_t(y) * size_t(frame->linesize[plane]) + size_t(x)];
}

// Whether lens `lens`'s stripe of plane `plane` (0 luma, 1 the two-channel chroma) in the set
// equals the frame's plane, byte for byte over the whole line size (padding included).
::testing::AssertionResult stripeEquals(const DecodeToStitch& set, int plane, int lens, const AVFrame* frame,
                                        int lensHeight) {
    // The textures are as wide as the line size, not the picture. A stride of 256 gives 256
    // one-byte luma texels or 128 two-byte chroma texels, so a row has 256 bytes in both.
    const int stride = frame->linesize[0];
    const int texWidth = plane == 0 ? stride : stride / 2;
    const int planeHeight = plane == 0 ? lensHeight : lensHeight / 2;
    const int channels = plane == 0 ? 1 : 2;
    const auto bytes =
        readTexture(set.textures[size_t(plane)], texWidth, planeHeight * set.lensCount, channels);
    if (bytes.empty()) return ::testing::AssertionFailure() << "plane " << plane << " cannot be read";
    for (int y = 0; y < planeHeight; ++y) {
        // The lenses lie one below the other in a texture. With a lens height of 100, lens 1
        // starts at row 100 in luma and at row 50 in chroma.
        const uint8_t* got = bytes.data() + (size_t(lens * planeHeight + y) * texWidth) * channels;
        for (int x = 0; x < texWidth * channels; ++x) {
            const uint8_t want = frameByte(frame, plane, y, x);
            if (want != got[x])
                return ::testing::AssertionFailure()
                       << "plane " << plane << " lens " << lens << " row " << y << " byte " << x << ": "
                       << int(got[x]) << " for " << int(want);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult setEquals(const DecodeToStitch& set, const std::vector<const AVFrame*>& lenses,
                                     int lensHeight) {
    // Two planes are enough, since the set keeps both chroma channels in one texture. The first
    // difference ends the comparison and its message names the place.
    for (int lens = 0; lens < int(lenses.size()); ++lens)
        for (int plane = 0; plane < 2 && lenses[size_t(lens)]->data[plane]; ++plane) {
            auto r = stripeEquals(set, plane, lens, lenses[size_t(lens)], lensHeight);
            if (!r) return r;
        }
    return ::testing::AssertionSuccess();
}

// Gives a test its own GL context and at most one worker at a time. A worker's body usually
// captures the test's locals by reference, so it has to be joined before they go out of scope.
class FrameSet : public ::testing::Test {
protected:
    void SetUp() override { ORVEX_REQUIRE_GL(mGl); }

    // Runs `body` on a worker thread with a context shared with the test's own.
    void onWorker(std::function<void()> body) {
        // The handles are read here and copied into the thread, so the worker does not touch mGl
        // itself.
        const EGLDisplay display = mGl.display();
        const EGLContext ui = mGl.context();
        std::thread worker([display, ui, body = std::move(body)] {
            // Lives as long as the thread function, so the context is current for the whole body.
            // If it cannot be made, the ASSERT leaves only the thread function and the body does
            // not run.
            EglSharedContext shared(display, ui);
            ASSERT_TRUE(shared.ok());
            // Pixel-store state belongs to a context and is not shared, so the worker has to set
            // it for its own uploads.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            body();
        });
        // Assigning to a std::thread that is still joinable ends the program, so a test that
        // starts a second worker must call joinWorker() first.
        mWorker = std::move(worker);
    }
    void joinWorker() {
        if (mWorker.joinable()) mWorker.join();
    }
    // Joins before the members are destroyed, so the UI context outlives a worker that shares it.
    void TearDown() override { joinWorker(); }

    // Waits for the set to be ready; false after a few seconds.
    static bool waitReady(const DecodeToStitch& set) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Any negative time counts as not ready, which covers free sets and sets being filled. The
        // acquire load keeps later reads of the set's other fields from moving ahead of this
        // check.
        while (set.pts.load(std::memory_order_acquire) < 0)
            if (std::chrono::steady_clock::now() > deadline) return false;
        return true;
    }

    orvex::test::GlContext mGl;
    std::thread mWorker;
};

// Follows one set through its whole round: the worker takes it, uploads both lenses and publishes
// a time; the UI thread waits for that time, takes the set, compares it and gives it back.
TEST_F(FrameSet, WorkerUploadsTwoLensesUiReadsThemBack) {
    struct Case {
        const char* name;
        AVPixelFormat format;
        int width, height;
        int32_t yuvType;
    };
    const Case cases[] = {
        // Planar chroma is interleaved on upload: both layouts reach the renderer as NV12.
        {"I420", AV_PIX_FMT_YUV420P, 200, 100, StitchVideo::kYuvNv12},
        {"NV12", AV_PIX_FMT_NV12, 200, 100, StitchVideo::kYuvNv12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lens0 = makeFrame(c.format, c.width, c.height, 1);
        auto lens1 = makeFrame(c.format, c.width, c.height, 2);
        ASSERT_TRUE(lens0 && lens1);
        // Without padding, an upload that mistook the width for the stride would pass unseen. A
        // width of 200 at an alignment of 64 gives lines of 256 bytes.
        ASSERT_GT(lens0->linesize[0], c.width);  // padded
        DecodeToStitch set;
        set.lensCount = 2;
        onWorker([&] {
            ASSERT_TRUE(set.beginFill());
            // While the set is filling its time is negative, so waitReady() on the other thread
            // keeps waiting.
            EXPECT_EQ(set.pts.load(), DecodeToStitch::kFilling);
            ASSERT_TRUE(set.upload(0, c.width, c.height, lens0->linesize[0], lens0.get()));
            ASSERT_TRUE(set.upload(1, c.width, c.height, lens1->linesize[0], lens1.get()));
            // Publishing comes after both uploads, because the UI thread may take the set as soon
            // as the time is there.
            set.publish(41000);
        });
        ASSERT_TRUE(waitReady(set));
        ASSERT_TRUE(set.beginDraw());
        // Taking the set for drawing must not clear its time, which the UI still needs;
        // finishDraw() below sets it to free.
        EXPECT_EQ(set.pts.load(), 41000);
        EXPECT_EQ(set.yuvType, c.yuvType);
        EXPECT_EQ(set.width, c.width);
        // The height covers both lenses: 200 for two pictures of 100.
        EXPECT_EQ(set.height, 2 * c.height);
        EXPECT_FALSE(set.isPano);
        EXPECT_EQ(set.texMatrices.size(), 2u);
        // Both chroma channels share textures[1], so no third texture is made, for I420 either.
        EXPECT_EQ(set.textures[2], 0u);
        EXPECT_TRUE(setEquals(set, {lens0.get(), lens1.get()}, c.height));
        set.finishDraw();
        EXPECT_EQ(set.pts.load(), DecodeToStitch::kFree);
        EXPECT_NE(set.renderDoneSync, nullptr);
        // The worker's body refers to this round's set and frames, and the next round assigns a
        // new thread, so it has to end here.
        joinWorker();
        // GL errors are kept per context: this sees those of the test thread, not those of the
        // worker.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Three sets go round between the threads a thousand times. Torn sets show up in the bytes and
// stale ones in the time, since frames 128 apart have the same pattern.
TEST_F(FrameSet, ThousandHandOversShowNoTornOrStaleSet) {
    constexpr int kFrames = 1000, kSets = 3, kW = 48, kH = 24;
    DecodeToStitch sets[kSets];
    for (auto& s : sets) s.lensCount = 2;
    std::atomic<bool> stop{false};
    onWorker([&] {
        int next = 0;
        // Runs one step past the last frame: number kFrames stands for the end mark, which needs a
        // free set like any frame.
        while (next <= kFrames && !stop.load()) {
            bool filled = false;
            for (auto& s : sets) {
                // A set that is still ready or being drawn is refused, so the worker goes on to
                // the next one and yields when none is free.
                if (!s.beginFill()) continue;
                if (next == kFrames) {
                    s.publish(DecodeToStitch::kEndOfStream);
                } else {
                    // Seeds 2n and 2n + 1 give the two lenses, and neighbouring frames, different
                    // pictures, so swapped lenses or a half-replaced set would not match.
                    auto a = makeFrame(AV_PIX_FMT_YUV420P, kW, kH, next * 2);
                    auto b = makeFrame(AV_PIX_FMT_YUV420P, kW, kH, next * 2 + 1);
                    s.upload(0, kW, kH, a->linesize[0], a.get());
                    s.upload(1, kW, kH, b->linesize[0], b.get());
                    s.publish(next * 33333);
                }
                // Counted only when a set was filled, so a pass that finds none free retries the
                // same frame and none is skipped.
                ++next;
                filled = true;
                break;
            }
            if (!filled) std::this_thread::yield();
        }
    });
    // Whatever ends this loop, the worker must not wait for sets that are never given back.
    struct StopWorker {
        std::atomic<bool>& stop;
        // Runs on a failed ASSERT as well, which returns from the test early. The worker then sees
        // the flag and leaves its loop, so the join in TearDown can finish.
        ~StopWorker() { stop = true; }
    } stopWorker{stop};
    int expected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        // The sets are published in frame order, but a scan can meet a later one first: take
        // the frame that is due, and fail on any ready set older than it (a stale set).
        const int64_t due = expected == kFrames ? DecodeToStitch::kEndOfStream : expected * 33333;
        DecodeToStitch* pick = nullptr;
        for (auto& s : sets) {
            const int64_t t = s.pts.load(std::memory_order_acquire);
            // Once frame n has been taken, nothing older may appear: a ready set with an earlier
            // time was published twice or overwritten. Later times are allowed and left for a
            // later pass.
            ASSERT_FALSE(t >= 0 && t < due) << "stale set " << t << " while " << due << " is due";
            if (t == due) pick = &s;
        }
        if (!pick) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_TRUE(pick->beginDraw());
        // The end mark was published without an upload, so there is no picture to compare. The set
        // is still given back before leaving.
        if (due == DecodeToStitch::kEndOfStream) {
            pick->finishDraw();
            break;
        }
        // The expected pictures are made again from the frame number, so the threads share nothing
        // but the sets.
        auto a = makeFrame(AV_PIX_FMT_YUV420P, kW, kH, expected * 2);
        auto b = makeFrame(AV_PIX_FMT_YUV420P, kW, kH, expected * 2 + 1);
        ASSERT_TRUE(setEquals(*pick, {a.get(), b.get()}, kH)) << "frame " << expected;
        // Given back only after the comparison, because from here on the worker may overwrite the
        // textures.
        pick->finishDraw();
        ++expected;
    }
    // Also catches a loop that ran into its deadline: the count would then be below 1000.
    EXPECT_EQ(expected, kFrames);
}

// One thread plays both parts here, so the uploads go without beginFill() and publish().
TEST_F(FrameSet, SizeChangeRecreatesTheTextures) {
    DecodeToStitch set;
    set.lensCount = 2;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    auto small = makeFrame(AV_PIX_FMT_YUV420P, 64, 32, 3);
    ASSERT_TRUE(set.upload(0, 64, 32, small->linesize[0], small.get()));
    ASSERT_TRUE(set.upload(1, 64, 32, small->linesize[0], small.get()));
    EXPECT_TRUE(setEquals(set, {small.get(), small.get()}, 32));
    // A copy, since the next uploads replace the matrices in the set.
    const TexMatrix before = set.texMatrices[0];

    auto large0 = makeFrame(AV_PIX_FMT_YUV420P, 200, 100, 4);
    auto large1 = makeFrame(AV_PIX_FMT_YUV420P, 200, 100, 5);
    // The first lens of the new size has to replace the textures and the second has to find them
    // right, so both stripes are compared afterwards.
    ASSERT_TRUE(set.upload(0, 200, 100, large0->linesize[0], large0.get()));
    ASSERT_TRUE(set.upload(1, 200, 100, large1->linesize[0], large1.get()));
    EXPECT_EQ(set.width, 200);
    EXPECT_EQ(set.height, 200);
    EXPECT_NE(set.texMatrices[0][0], before[0]);
    // The horizontal scale is picture width over stride, which hides the padding: 200 / 256 =
    // 0.78125, against 1 for the small frame with its stride of 64.
    EXPECT_FLOAT_EQ(set.texMatrices[0][0], 200.0f / float(large0->linesize[0]));
    EXPECT_TRUE(setEquals(set, {large0.get(), large1.get()}, 100));
    // With two lenses the valid indexes are 0 and 1. Index 2 has to be refused without raising a
    // GL error, which the next line checks.
    EXPECT_FALSE(set.upload(2, 200, 100, large0->linesize[0], large0.get()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Called while the context is current. The names must go back to 0, so the set looks as if
    // nothing had been uploaded.
    set.releaseTextures();
    EXPECT_EQ(set.textures, (std::vector<GLuint>{0, 0, 0}));
}

// Covers ten-bit, planar 4:2:2 and packed 4:2:2 input, which have to be converted before they fit
// the NV12 textures.
TEST_F(FrameSet, OtherPixelFormatsReadBackAsSwscaleI420) {
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUYV422};
    for (AVPixelFormat format : formats) {
        SCOPED_TRACE(format);
        // 96 is a multiple of the judge's alignment of 32, so its luma lines have no padding.
        // setEquals() compares whole lines, and padding bytes would have no defined value.
        constexpr int kW = 96, kH = 48;
        auto source = makeFrame(format, kW, kH, 9);
        ASSERT_TRUE(source);
        // The judge: libswscale's I420 of the same frame.
        FramePtr judge(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
        judge->format = AV_PIX_FMT_YUV420P;
        judge->width = kW;
        judge->height = kH;
        ASSERT_GE(av_frame_get_buffer(judge.get(), 32), 0);
        // The comparison is byte for byte, so the set's own conversion has to agree exactly with
        // this one, made at the same size with SWS_POINT.
        SwsContext* sws =
            sws_getContext(kW, kH, format, kW, kH, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        sws_scale(sws, source->data, source->linesize, 0, kH, judge->data, judge->linesize);
        sws_freeContext(sws);

        DecodeToStitch set;
        set.lensCount = 2;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ASSERT_TRUE(set.upload(0, kW, kH, source->linesize[0], source.get()));
        ASSERT_TRUE(set.upload(1, kW, kH, source->linesize[0], source.get()));
        EXPECT_EQ(set.yuvType, StitchVideo::kYuvNv12);
        // Compared with the judge and not with the source, whose layout is no longer the one in
        // the textures.
        EXPECT_TRUE(setEquals(set, {judge.get(), judge.get()}, kH));
        // The scale must use the stride of the converted picture. That is 96 here, giving 1; the
        // ten-bit source has 192 bytes a line and would give 0.5.
        EXPECT_FLOAT_EQ(set.texMatrices[0][0], float(kW) / float(judge->linesize[0]));
    }
}

// The decoded pictures of a video file, in order, as libavcodec gives them.
class VideoDecoder {
public:
    // An early return leaves mCodec null, and next() then gives null at once, so a file that
    // cannot be opened looks like one without pictures.
    explicit VideoDecoder(const std::string& path) {
        if (avformat_open_input(&mInput, path.c_str(), nullptr, nullptr) < 0) return;
        if (avformat_find_stream_info(mInput, nullptr) < 0) return;
        const AVCodec* codec = nullptr;
        mStream = av_find_best_stream(mInput, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (mStream < 0) return;
        mCodec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(mCodec, mInput->streams[mStream]->codecpar);
        // Freeing also sets the pointer to null, so a decoder that failed to open is treated like
        // one that was not found.
        if (avcodec_open2(mCodec, codec, nullptr) < 0) avcodec_free_context(&mCodec);
    }
    // Both calls accept pointers that are still null, so this also works after a constructor that
    // stopped early.
    ~VideoDecoder() {
        avcodec_free_context(&mCodec);
        avformat_close_input(&mInput);
    }
    // The next picture, or null at the end.
    const AVFrame* next() {
        if (!mCodec) return nullptr;
        // The one frame is used again for each picture, so a returned pointer holds its picture
        // only until the next call on the same decoder.
        av_frame_unref(mFrame.get());
        for (;;) {
            // Asks for a picture first and feeds a packet only when the decoder wants more, since
            // one packet may give no picture or several. A result other than EAGAIN, the end or an
            // error, finishes the sequence.
            const int got = avcodec_receive_frame(mCodec, mFrame.get());
            if (got == 0) return mFrame.get();
            if (got != AVERROR(EAGAIN)) return nullptr;
            AVPacket* packet = av_packet_alloc();
            int read;
            // Packets of other streams are dropped, and each is unreferenced before the next read
            // fills the same packet.
            while ((read = av_read_frame(mInput, packet)) >= 0 && packet->stream_index != mStream)
                av_packet_unref(packet);
            // A null packet at the end of the file starts the drain: the decoder then gives out
            // the pictures it held back for reordering, and after them the end.
            avcodec_send_packet(mCodec, read >= 0 ? packet : nullptr);
            av_packet_free(&packet);
        }
    }

private:
    AVFormatContext* mInput = nullptr;
    AVCodecContext* mCodec = nullptr;
    int mStream = -1;
    FramePtr mFrame{av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); }};
};

TEST_F(FrameSet, RecordedTenBitLensesKeepTheirFrameIndex) {
    // The HEVC Main 10 recording: decoded, converted on upload and read back from the luma
    // texture, every stripe shows its lens's frame-index mark.
    orvex::test::RecordingFolder rec;
    ASSERT_TRUE(orvex::test::loadRecording("hevc", rec));
    // Each lens has its own file and decoder, and so its own frame: f0 stays valid while lens1
    // moves on.
    VideoDecoder lens0(rec.lensPath(0)), lens1(rec.lensPath(1));
    DecodeToStitch set;
    set.lensCount = 2;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int n = 0; n < rec.frames; ++n) {
        SCOPED_TRACE(n);
        const AVFrame* f0 = lens0.next();
        ASSERT_NE(f0, nullptr);
        ASSERT_EQ(f0->format, AV_PIX_FMT_YUV420P10LE);
        ASSERT_TRUE(set.upload(0, f0->width, f0->height, f0->linesize[0], f0));
        const AVFrame* f1 = lens1.next();
        ASSERT_NE(f1, nullptr);
        ASSERT_TRUE(set.upload(1, f1->width, f1->height, f1->linesize[0], f1));
        ASSERT_EQ(set.yuvType, StitchVideo::kYuvNv12);
        // The set does not give the luma stride directly, so it is worked back from the scale,
        // size / stride. With a size of 200 and a scale of 0.78125 this is 256; rounding removes
        // the float error.
        const int stride = int(std::lround(float(rec.size) / set.texMatrices[0][0]));
        const auto luma = readTexture(set.textures[0], stride, 2 * rec.size, 1);
        ASSERT_EQ(luma.size(), size_t(stride) * 2 * rec.size);
        EXPECT_EQ(orvex::test::readFrameBarcode(luma.data(), stride, rec.size, rec.size), n);
        // Lens 1's stripe starts `size` rows down. Its recording is shifted by a known number of
        // frames, so its mark differs from n by that offset.
        EXPECT_EQ(orvex::test::readFrameBarcode(luma.data() + size_t(stride) * rec.size, stride, rec.size,
                                                rec.size),
                  n + rec.lens1FrameOffset);
    }
}

// A pure calculation that needs no GL context. With two lenses t runs from 0.5 down to 0 for the
// first and from 1 down to 0.5 for the second, so each matrix picks its own half of the texture,
// turned over.
TEST(FrameSetMatrices, Table) {
    struct Case {
        const char* name;
        int lensCount, width, height, stride;
        bool pano;
        std::vector<std::array<float, 4>> abcd;  // s = a u + b, t = c v + d per matrix
    };
    // The 1932 row has a shift of two texels on both axes: 2 of the 1984 in a line, and 2 of the
    // 3864 rows that two lenses make. The 1440 row has none.
    const float wide = 1932.0f / 1984.0f, shift = -2.0f / 1984.0f, dy = -2.0f / 3864.0f;
    const Case cases[] = {
        {"one lens, two fisheyes stacked",
         1,
         2048,
         4096,
         2048,
         false,
         {{1, 0, -0.5f, 0.5f}, {1, 0, -0.5f, 1.0f}}},
        {"one lens, side by side", 1, 1024, 512, 1024, false, {{0.5f, 0, -1, 1}, {0.5f, 0.5f, -1, 1}}},
        {"one lens, side by side with padding",
         1,
         1000,
         500,
         1024,
         false,
         {{1000.0f / 2048, 0, -1, 1}, {1000.0f / 2048, 1000.0f / 2048, -1, 1}}},
        {"one lens, panorama", 1, 2048, 1024, 2048, true, {{1, 0, -1, 1}}},
        {"one lens, flat", 1, 1920, 1080, 1920, true, {{1, 0, -1, 1}}},
        {"two lenses",
         2,
         1440,
         1440,
         1472,
         false,
         {{1440.0f / 1472, 0, -0.5f, 0.5f}, {1440.0f / 1472, 0, -0.5f, 1.0f}}},
        {"two lenses of 1932 with a stride of 1984",
         2,
         1932,
         1932,
         1984,
         false,
         {{wide, shift, -0.5f, 0.5f + dy}, {wide, shift, -0.5f, 1.0f + dy}}},
        {"three lenses", 3, 1024, 1024, 1024, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the call has to write it in every row.
        bool pano = !c.pano;
        const auto m = DecodeToStitch::computeTexMatrices(c.lensCount, c.width, c.height, c.stride, pano);
        EXPECT_EQ(pano, c.pano);
        // Has to stop the test on a mismatch, because the loop indexes both lists. Three lenses
        // have no layout and give an empty list.
        ASSERT_EQ(m.size(), c.abcd.size());
        for (size_t i = 0; i < m.size(); ++i) {
            // The matrices are stored by column, as GL takes them: 0 and 5 are the scales of s and
            // t, 12 and 13 their offsets.
            EXPECT_FLOAT_EQ(m[i][0], c.abcd[i][0]);
            EXPECT_FLOAT_EQ(m[i][12], c.abcd[i][1]);
            EXPECT_FLOAT_EQ(m[i][5], c.abcd[i][2]);
            EXPECT_FLOAT_EQ(m[i][13], c.abcd[i][3]);
            EXPECT_LT(m[i][5], 0.0f);  // every matrix flips the picture
            EXPECT_EQ(m[i][10], 1.0f);
            EXPECT_EQ(m[i][15], 1.0f);
        }
    }
}

// Made and destroyed without a GL context, so a set that was never filled must not need one. The
// lens count starts at 0, which is why the other tests set it before uploading.
TEST(FrameSetRecord, NewSetIsEmpty) {
    DecodeToStitch set;
    EXPECT_EQ(set.textures, (std::vector<GLuint>{0, 0, 0}));
    EXPECT_EQ(set.pts.load(), -1);
    EXPECT_EQ(set.sequence, 0);
    EXPECT_EQ(set.renderDoneSync, nullptr);
    EXPECT_EQ(set.uploadDoneSync, nullptr);
    EXPECT_EQ(set.yuvType, 0);
    EXPECT_EQ(set.width, 0);
    EXPECT_EQ(set.height, 0);
    EXPECT_FALSE(set.isPano);
    EXPECT_FALSE(set.isPreview);
    EXPECT_FALSE(set.skipDepth);
    EXPECT_EQ(set.lensCount, 0);
    EXPECT_TRUE(set.texMatrices.empty());
}

}  // namespace
