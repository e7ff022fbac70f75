/*
 * Finds out what the driver supports by trying it: small textures are made in each format,
 * attached to a frame buffer or filled as a 3-D table, and the GL error state or completeness
 * status gives the answer. probe() runs these trials, picks fallback formats, restores the
 * bindings it disturbed and logs the result. glCapabilities() keeps that result for the life of
 * the process.
 */
#include "gl/GlCapabilities.h"

#include <cstring>

#include "base/Log.h"

namespace gf {
namespace {

// Compares whole names from the indexed list, so an extension whose name merely begins with the
// one sought does not match.
bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (ext && std::strcmp(ext, name) == 0) return true;
    }
    return false;
}

// Whether a 4 x 4 texture of that format can be made and is a complete colour attachment.
bool targetComplete(GLint internal, GLenum format, GLenum type) {
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, 4, 4, 0, format, type, nullptr);
    // This answer is only right if no older error is pending, which is why probe() reads the error
    // state first and each trial drains it at its end.
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok) {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glDeleteFramebuffers(1, &framebuffer);
    }
    // Deleting a bound texture or frame buffer resets that binding to 0, so the caller's bindings
    // are lost here and probe() puts them back.
    glDeleteTextures(1, &texture);
    while (glGetError() != GL_NO_ERROR) {
    }
    return ok;
}

bool lookupTableFormat() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_3D, texture);
    // 2 x 2 x 2 texels of three channels make 24 half floats. A row is 2 x 6 = 12 bytes, a
    // multiple of 4, so the default unpack alignment adds no padding.
    const uint16_t half[2 * 2 * 2 * 3] = {};
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB16F, 2, 2, 2, 0, GL_RGB, GL_HALF_FLOAT, half);
    const bool ok = glGetError() == GL_NO_ERROR;
    glDeleteTextures(1, &texture);
    while (glGetError() != GL_NO_ERROR) {
    }
    return ok;
}

GlCapabilities probe() {
    GlCapabilities caps;
    GLint framebuffer = 0, texture2d = 0, texture3d = 0;
    // Saved because the trials bind their own objects to these three targets.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2d);
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &texture3d);
    // Errors pending from before belong to the caller's own checks; keep them out of ours.
    const GLenum pending = glGetError();

    caps.rgba8Target = targetComplete(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    caps.rgb8Target = targetComplete(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
    caps.r8Target = targetComplete(GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    caps.rgba16fTarget = targetComplete(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
    caps.rgba32fTarget = targetComplete(GL_RGBA32F, GL_RGBA, GL_FLOAT);
    caps.floatLinear = hasExtension("GL_OES_texture_float_linear");
    caps.rgb16f3d = lookupTableFormat();
    caps.r16fTarget = targetComplete(GL_R16F, GL_RED, GL_HALF_FLOAT);
    caps.rg16fTarget = targetComplete(GL_RG16F, GL_RG, GL_HALF_FLOAT);
    caps.rgb16fTarget = targetComplete(GL_RGB16F, GL_RGB, GL_HALF_FLOAT);
    // With RGB16F refused and RGBA16F accepted, three-channel targets get RGBA16F storage. If both
    // are refused the default GL_RGB16F stays, so the format field alone does not prove that
    // rendering works; the target flags do.
    if (!caps.rgb16fTarget && caps.rgba16fTarget) caps.rgb16fTargetFormat = GL_RGBA16F;
    if (!caps.rgba32fTarget && caps.rgba16fTarget) caps.floatTargetFormat = GL_RGBA16F;

    // The first query can come in the middle of other GL work: FboBuffer::begin binds its texture
    // and then asks for the float format. Without this restore its glTexImage2D would no longer
    // reach that texture.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture2d));
    glBindTexture(GL_TEXTURE_3D, GLuint(texture3d));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    auto yes = [](bool b) { return b ? "yes" : "no"; };
    logInfo(
        "GL formats on %s: RGBA8 %s, RGB8 %s, R8 %s, RGBA16F %s, RGBA32F %s, float linear %s, "
        "RGB16F 3-D lookup %s",
        renderer ? renderer : "?", yes(caps.rgba8Target), yes(caps.rgb8Target), yes(caps.r8Target),
        yes(caps.rgba16fTarget), yes(caps.rgba32fTarget), yes(caps.floatLinear), yes(caps.rgb16f3d));
    if (!caps.rgba8Target || !caps.rgb8Target || !caps.r8Target)
        logError("GL driver cannot render into 8-bit colour textures: pictures will be missing");
    // The filtering warning matters only when RGBA32F is in use, since ES 3.0 filters the RGBA16F
    // fallback linearly without an extension.
    if (!caps.rgba32fTarget)
        logWarning(caps.rgba16fTarget ? "GL has no float render targets: float buffers use RGBA16F"
                                      : "GL has neither float nor half-float render targets");
    else if (!caps.floatLinear)
        logWarning("GL cannot filter float textures linearly: float buffers sample unfiltered");
    logInfo("GL half-float targets: R16F %s, RG16F %s, RGB16F %s", yes(caps.r16fTarget),
            yes(caps.rg16fTarget), yes(caps.rgb16fTarget));
    if (!caps.r16fTarget || !caps.rg16fTarget)
        logError("GL cannot render into R16F or RG16F textures: seam depth is not measured");
    if (!caps.rgb16fTarget)
        logWarning(caps.rgba16fTarget ? "GL cannot render into RGB16F textures: they use RGBA16F storage"
                                      : "GL cannot render into RGB16F nor RGBA16F textures");
    if (!caps.rgb16f3d) logError("GL cannot make RGB16F 3-D textures: colour lookup tables are off");
    // Reading the error cleared it, so later checks by the caller will not see it; this message
    // keeps it from vanishing.
    if (pending != GL_NO_ERROR) logWarning("GL error 0x%x was pending before the format check", pending);
    return caps;
}

}  // namespace

// A function-local static is initialised once even when several threads arrive together; the
// others wait. The first call needs a current context, because whatever it finds is kept and
// reused for later contexts.
const GlCapabilities& glCapabilities() {
    static const GlCapabilities caps = probe();
    return caps;
}

}  // namespace gf
