/*
 * Puts decoded frames into GL textures and passes the filled set between the context that fills it
 * and the context that draws it. A filling thread calls beginFill, then upload once per lens, then
 * publish; the renderer calls beginDraw, draws with the matrices upload has set, and calls
 * finishDraw. lensCount has to be set before upload, because it sizes the shared textures and
 * bounds the lens index. The atomic time orders the CPU side and the two fences order the GPU
 * side, so neither is enough alone. copyPlanesFrom duplicates a filled set, which lets the source
 * return to its producer early.
 */
#include "media/DecodeToStitch.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "base/FrameRequest.h"
#include "base/Log.h"
#include "base/StageCounters.h"
#include "gl/ProgramBase.h"

namespace StitchVideo {

namespace {

// Maps x to a * x + b and y to c * y + d. The scales sit on the diagonal and the offsets in the
// fourth column, elements 12 and 13 in column-major order.
TexMatrix matrix(float a, float b, float c, float d) {
    TexMatrix m{};
    m[0] = a;
    m[5] = c;
    m[10] = 1.0f;
    m[12] = b;
    m[13] = d;
    m[15] = 1.0f;
    return m;
}

// Whether the frame's planes can go to the textures as they are.
bool uploadsAsIs(const AVFrame* f) {
    // NV12 chroma holds two bytes for every two luma pixels, so its lines must be at least as long
    // as the luma lines for upload to read a full texture row.
    if (f->format == AV_PIX_FMT_NV12) return f->linesize[1] >= f->linesize[0];
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P)
        return f->linesize[1] >= f->linesize[0] / 2 && f->linesize[2] >= f->linesize[0] / 2;
    return false;
}

}  // namespace

DecodeToStitch::~DecodeToStitch() {
    releaseTextures();
    if (renderDoneSync) glDeleteSync(renderDoneSync);
    if (uploadDoneSync) glDeleteSync(uploadDoneSync);
    releaseConversion();
}

void DecodeToStitch::releaseTextures() {
    for (GLuint& t : textures) releaseTexture(t);
    texMatrices.clear();
}

void DecodeToStitch::releaseConversion() {
    // sws_freeContext leaves the pointer as it was, so it is cleared by hand; av_frame_free clears
    // its own.
    sws_freeContext(mSws);
    mSws = nullptr;
    av_frame_free(&mConverted);
}

std::vector<TexMatrix> DecodeToStitch::computeTexMatrices(int lensCount, int width, int height, int stride,
                                                          bool& pano) {
    // The textures are as wide as the line size, padding included, so x is scaled to stop at the
    // picture's edge: width 1920 in a stride of 2048 gives 0.9375.
    const float sx = float(width) / float(stride);
    pano = false;
    if (lensCount == 1) {
        // The negative y scale flips the picture, whose first row lies at texture y 0. For the
        // first lens y 0..1 maps to 0.5..0, the upper half of the rows; for the second it maps to
        // 1..0.5.
        if (height == 2 * width)  // two fisheyes stacked
            return {matrix(sx, 0, -0.5f, 0.5f), matrix(sx, 0, -0.5f, 1.0f)};
        // Each lens takes half the used width, and the second starts at sx / 2. A wider 2:1
        // picture, such as 2048 x 1024, falls through and is treated as a panorama.
        if (width == 2 * height && width <= 1024)  // two fisheyes side by side
            return {matrix(sx / 2, 0, -1, 1), matrix(sx / 2, sx / 2, -1, 1)};
        pano = true;
        return {matrix(sx, 0, -1, 1)};
    }
    if (lensCount == 2) {
        float dx = 0, dy = 0;
        // These widths carry a two-pixel border around each lens picture.
        if (width == 1932 || width == 3868) {
            // Shifts both lenses by two texels in x and y. `height` is one lens's here, so the y
            // step is divided by the height of both stacked lenses.
            dx = -2.0f / float(stride);
            dy = -2.0f / float(height * 2);
        }
        return {matrix(sx, dx, -0.5f, 0.5f + dy), matrix(sx, dx, -0.5f, 1.0f + dy)};
    }
    return {};
}

void DecodeToStitch::uploadPlane(int index, GLint internalFormat, GLenum format, int texWidth,
                                 int planeHeight, int lensIndex, const uint8_t* data, int rowLength) {
    GLuint& texture = textures[size_t(index)];
    // Storage is made once for all lenses, and later calls fill their own stripe. An existing
    // texture is not checked for size, so upload must release it first when the size changes.
    if (texture == 0) {
        texture = createTextureObject(GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, texWidth, planeHeight * lensCount, 0, format,
                     GL_UNSIGNED_BYTE, nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    // The row length counts texels, not bytes. It is set back to 0 so that later uploads in this
    // context are read as tightly packed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, lensIndex * planeHeight, texWidth, planeHeight, format,
                    GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

int32_t yuvColourOf(const AVFrame* frame, bool untaggedFullRange) {
    const AVPixelFormat format = AVPixelFormat(frame->format);
    const bool jpegFormat = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                            format == AV_PIX_FMT_YUVJ444P;
    bool full = untaggedFullRange;
    if (frame->color_range == AVCOL_RANGE_JPEG || jpegFormat) full = true;
    // Tested last, so an explicit limited-range tag wins over both a JPEG pixel format and
    // `untaggedFullRange`.
    if (frame->color_range == AVCOL_RANGE_MPEG) full = false;
    // The default for a frame without a matrix tag: 480 rows give BT.601, 1080 rows give BT.709. A
    // tagged frame overrides it below.
    bool bt601 = frame->height < 720;
    switch (frame->colorspace) {
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_FCC:
            bt601 = true;
            break;
        case AVCOL_SPC_UNSPECIFIED:
        case AVCOL_SPC_RESERVED:
            // The camera's files are BT.709 whatever their size.
            if (untaggedFullRange) bt601 = false;
            break;
        default:
            bt601 = false;
            break;
    }
    if (full) return bt601 ? kYuvFull601 : kYuvFull709;
    return bt601 ? kYuvLimited601 : kYuvLimited709;
}

bool DecodeToStitch::upload(int lensIndex, int w, int h, int stride, const AVFrame* frame,
                            bool untaggedFullRange) {
    // Read before a conversion below, which keeps the values but not the tags.
    const int32_t colour = yuvColourOf(frame, untaggedFullRange);
    if (!frame || lensIndex < 0 || lensIndex >= lensCount || w <= 0 || h <= 0) return false;
    StageCounters::Lap counted;
    if (!uploadsAsIs(frame)) {
        // 10-bit pictures, 4:2:2 and packed YUYV from a capture device would upload as garbage.
        mSws = sws_getCachedContext(mSws, frame->width, frame->height, AVPixelFormat(frame->format),
                                    frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                    nullptr, nullptr);
        // The pixel format is the same for every converted frame, so the buffer is kept until the
        // size changes.
        if (!mConverted || mConverted->width != frame->width || mConverted->height != frame->height) {
            av_frame_free(&mConverted);
            mConverted = av_frame_alloc();
            if (mConverted) {
                mConverted->format = AV_PIX_FMT_YUV420P;
                mConverted->width = frame->width;
                mConverted->height = frame->height;
                // A failed allocation leaves mConverted null, which the check below turns into a
                // failed upload before the textures or sizes are touched.
                if (av_frame_get_buffer(mConverted, 32) < 0) av_frame_free(&mConverted);
            }
        }
        if (!mSws || !mConverted) {
            const char* name = av_get_pix_fmt_name(AVPixelFormat(frame->format));
            logError("DecodeToStitch::upload cannot convert %s", name ? name : "?");
            return false;
        }
        sws_scale(mSws, frame->data, frame->linesize, 0, frame->height, mConverted->data,
                  mConverted->linesize);
        frame = mConverted;
        // The caller's stride described the source frame. Packed 4:2:2, for instance, has two
        // bytes per pixel in a line, while the converted luma plane has one.
        stride = frame->linesize[0];
    }

    // Planar chroma goes up interleaved, as NV12: the renderer then reads a texel's colour with
    // two lookups instead of three, with the same filtered values per channel.
    yuvType = kYuvNv12;
    yuvColour = colour;
    // All lenses of one picture must share size and stride: a difference on the second lens would
    // drop the textures already holding the first.
    if (width != w || height != h * lensCount || mStride != stride) {
        for (GLuint& t : textures) releaseTexture(t);
        width = w;
        height = h * lensCount;
        mStride = stride;
        bool pano = false;
        texMatrices = computeTexMatrices(lensCount, w, h, stride, pano);
        isPano = pano;
    }
    if (frame->data[0])
        uploadPlane(0, GL_R8, GL_RED, stride, h, lensIndex, frame->data[0], frame->linesize[0]);
    // Half the stride, not half the width, so that chroma has the same share of padding as luma
    // and one matrix fits both planes.
    const int chromaWidth = stride / 2;
    const int chromaRows = h / 2;
    if (frame->data[1] && frame->data[2]) {
        mChroma.resize(size_t(chromaWidth) * 2 * size_t(chromaRows));
        for (int y = 0; y < chromaRows; ++y) {
            const uint8_t* u = frame->data[1] + size_t(y) * size_t(frame->linesize[1]);
            const uint8_t* v = frame->data[2] + size_t(y) * size_t(frame->linesize[2]);
            uint8_t* uv = mChroma.data() + size_t(y) * size_t(chromaWidth) * 2;
            for (int x = 0; x < chromaWidth; ++x) {
                uv[2 * x] = u[x];
                uv[2 * x + 1] = v[x];
            }
        }
        uploadPlane(1, GL_RG8, GL_RG, chromaWidth, chromaRows, lensIndex, mChroma.data(), chromaWidth);
    } else if (frame->data[1]) {
        // The line size is in bytes and a texel holds a U and V pair, hence the division by two.
        uploadPlane(1, GL_RG8, GL_RG, chromaWidth, chromaRows, lensIndex, frame->data[1], frame->linesize[1] / 2);
    }
    // Waits for the GPU, so that the lap taken next includes the upload's GPU work.
    if (StageCounters::serialised()) glFinish();
    counted.lap(StageCounters::kUpload);
    return true;
}

bool DecodeToStitch::copyPlanesFrom(const DecodeToStitch& other) {
    // Checked before anything is written, so a refused copy leaves this set as it was.
    if (other.yuvType != kYuvNv12 || other.mStride <= 0 || other.height <= 0 || other.textures.size() < 2 ||
        other.textures[0] == 0 || other.textures[1] == 0)
        return false;
    if (width != other.width || height != other.height || mStride != other.mStride || yuvType != other.yuvType)
        releaseTextures();
    textures.resize(3, 0);
    yuvType = other.yuvType;
    yuvColour = other.yuvColour;
    width = other.width;
    height = other.height;
    mStride = other.mStride;
    lensCount = other.lensCount;
    isPano = other.isPano;
    texMatrices = other.texMatrices;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLuint read = 0;
    glGenFramebuffers(1, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    const int lenses = std::max(lensCount, 1);
    // Halved per lens before stacking, as upload does. Two lenses of 961 rows give 480 * 2 = 960
    // chroma rows, where halving the total of 1922 would give 961.
    const int chromaHeight = height / lenses / 2 * lenses;  // each lens's chroma rows, stacked
    const struct {
        GLint internalFormat;
        GLenum format;
        int width, height;
    } planes[2] = {{GL_R8, GL_RED, mStride, height}, {GL_RG8, GL_RG, mStride / 2, chromaHeight}};
    for (size_t i = 0; i < 2; ++i) {
        if (textures[i] == 0) {
            textures[i] = createTextureObject(GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, planes[i].internalFormat, planes[i].width, planes[i].height, 0,
                         planes[i].format, GL_UNSIGNED_BYTE, nullptr);
        }
        // The source plane is read through the framebuffer and copied into the texture bound next,
        // so the pixels do not pass through client memory.
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, other.textures[i], 0);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, planes[i].width, planes[i].height);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glDeleteFramebuffers(1, &read);
    // The caller gives `other` back to its decoder right after this, and the decoder's thread
    // refills it at once. Its wait on the render fence did not hold the refill back from the
    // queued copy on the software renderer: the scrub decoder's upload crashed in the driver
    // while the window drew. So the copy is finished here, before `other` is let go.
    GLsync copied = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClientWaitSync(copied, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(copied);
    return true;
}

bool DecodeToStitch::beginFill() {
    int64_t current = pts.load(std::memory_order_acquire);
    // The exchange claims the set before its fence is touched; a set holding a ready picture is
    // left alone.
    if (current >= 0 || !pts.compare_exchange_strong(current, kFilling, std::memory_order_acq_rel))
        return false;
    if (renderDoneSync) {
        // Queues the wait on the GPU without blocking this thread. Deleting the fence straight
        // after is allowed, since GL keeps it until the pending wait is over.
        glWaitSync(renderDoneSync, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(renderDoneSync);
        renderDoneSync = nullptr;
    }
    return true;
}

void DecodeToStitch::publish(int64_t time) {
    // A fence is still here when the last published picture was never drawn.
    if (uploadDoneSync) glDeleteSync(uploadDoneSync);
    uploadDoneSync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    // Stored last: once the renderer sees a time of 0 or more, it may use the fence and the other
    // fields at once.
    pts.store(time, std::memory_order_release);
    // The window shows it at its next frame, which a paused, idle window must be woken for.
    Editor::requestRedraw();
}

bool DecodeToStitch::beginDraw() {
    // kEndOfStream is also not negative, so a set carrying that mark passes as ready.
    if (pts.load(std::memory_order_acquire) < 0) return false;
    if (uploadDoneSync) {
        glWaitSync(uploadDoneSync, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(uploadDoneSync);
        // Cleared so that drawing the same picture again before finishDraw does not wait a second
        // time.
        uploadDoneSync = nullptr;
    }
    return true;
}

void DecodeToStitch::finishDraw() {
    if (renderDoneSync) glDeleteSync(renderDoneSync);
    renderDoneSync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The filling context waits on this fence; it must reach the GPU's queue first.
    glFlush();
    // From here the filling thread may claim the set, so nothing in it may be touched after this
    // store.
    pts.store(kFree, std::memory_order_release);
}

}  // namespace StitchVideo
