#pragma once
// Helpers of the decoding tests: one decoder-thread turn loop and the luma read-back of a set.
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "media/DecodeToStitch.h"
#include "media/FrameExtractorFFmpeg.h"

namespace orvex::test {

// Turns of the decoder thread until pickAndUpload gives something other than -1 (or 20 seconds
// pass).
inline int nextPick(StitchVideo::FrameExtractorFFmpeg& e, int64_t target, StitchVideo::DecodeToStitch* set) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int64_t t = -1;
        e.decodePacket(t);
        const int r = e.pickAndUpload(target, set);
        if (r != -1) return r;
    }
    return -1;
}

// The luma stripe of lens `lens` in a set, rows top first, `stride` bytes a row; empty when the
// texture cannot be read. Needs a current GL context.
inline std::vector<uint8_t> readLuma(const StitchVideo::DecodeToStitch& set, int stride, int lensHeight,
                                     int lens) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, set.textures[0], 0);
    std::vector<uint8_t> luma;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        std::vector<uint8_t> rgba(size_t(stride) * lensHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, lens * lensHeight, stride, lensHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        luma.resize(size_t(stride) * lensHeight);
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = rgba[i * 4];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return luma;
}

}  // namespace orvex::test
