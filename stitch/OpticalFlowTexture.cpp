#include "stitch/OpticalFlowTexture.h"

#include <map>

#include "gl/GlCapabilities.h"
#include "gl/ProgramBase.h"

namespace algo {
namespace {

struct Storage {
    GLint internal;
    GLenum format;  // the pixel-transfer format matching internal
    GLenum type = GL_HALF_FLOAT;
    // 32-bit float textures are filtered only where the driver offers it (else they are
    // incomplete and read as zero); the one float texture here is fetched, never filtered.
    GLint filter = GL_LINEAR;
};

// Built once; the capability check behind it logs which half-float targets the driver lacks.
const Storage& storageOf(GLenum format) {
    static const std::map<GLenum, Storage> table = [] {
        const GLint rgb = gf::glCapabilities().rgb16fTargetFormat;
        return std::map<GLenum, Storage>{
            {GL_RGBA, {GL_RGBA16F, GL_RGBA}},
            {GL_RGB, {rgb, rgb == GL_RGB16F ? GLenum(GL_RGB) : GLenum(GL_RGBA)}},
            {GL_RG, {GL_RG16F, GL_RG}},
            {GL_RED, {GL_R16F, GL_RED}},
            {GL_RGBA32F, {GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_NEAREST}},
        };
    }();
    return table.at(format);
}

}  // namespace

OpticalFlowTexture::OpticalFlowTexture(GLenum format_, int32_t width_, int32_t height_)
    : width(width_), height(height_), format(format_) {
    const Storage& storage = storageOf(format);
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, storage.filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, storage.filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, storage.internal, width, height, 0, storage.format, storage.type, nullptr);
    checkGlError("OpticalFlow Texture glTexImage2D");
}

OpticalFlowTexture::~OpticalFlowTexture() {
    releaseTexture(id);
}

void attachTarget(const OpticalFlowTexture& texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    glViewport(0, 0, texture.width, texture.height);
}

OpticalFlowPingPong::OpticalFlowPingPong(int32_t width_, int32_t height_, GLenum format)
    : tex{{format, width_, height_}, {format, width_, height_}}, width(width_), height(height_) {}

void OpticalFlowPingPong::attach() {
    attachTarget(tex[index]);
    index = 1 - index;
}

}  // namespace algo
