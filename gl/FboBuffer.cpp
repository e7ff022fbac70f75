/*
 * Keeps one texture and one frame buffer as an off-screen target. Storage is allocated only when
 * begin() sees a new size, so repeated draws at one size cost just a bind. Both begin() and
 * makeCurrent() hand back the earlier binding, which the caller restores after drawing.
 */
#include "gl/FboBuffer.h"

#include "gl/GlCapabilities.h"
#include "gl/ProgramBase.h"

FboBuffer::FboBuffer(GLenum format) : mFormat(format) {
    mTexture = createTextureObject(GL_LINEAR);
    glGenFramebuffers(1, &mFramebuffer);
    checkGlError("FboBuffer glGenFramebuffers");
}

FboBuffer::~FboBuffer() {
    if (mFramebuffer != 0) glDeleteFramebuffers(1, &mFramebuffer);
    releaseTexture(mTexture);
}

// Sized GL_R8 stands in for GL_RED, which ES 3.0 does not accept as an internal format. Types
// other than byte and half float take the float format that the driver probe chose.
GLint FboBuffer::internalFormat() const {
    if (mType == GL_HALF_FLOAT) return GL_RGBA16F;
    if (mType != GL_UNSIGNED_BYTE) return gf::glCapabilities().floatTargetFormat;
    if (mFormat == GL_RED) return GL_R8;
    return GLint(mFormat);
}

GLint FboBuffer::begin(int width, int height) {
    // Only the size is compared: a change to mFormat, mType or the wrap modes takes effect at the
    // next size change, so set them before the first call.
    if (width != mWidth || height != mHeight) {
        mWidth = width;
        mHeight = height;
        glBindTexture(GL_TEXTURE_2D, mTexture);
        const GLint internal = internalFormat();
        // Float storage is always four channels; GL accepts it only with GL_RGBA data.
        const GLenum uploadFormat = (mType == GL_UNSIGNED_BYTE) ? mFormat : GL_RGBA;
        // A GL_FLOAT buffer uploads as GL_FLOAT with RGBA32F storage, but as GL_HALF_FLOAT where
        // the probe fell back to RGBA16F.
        const GLenum uploadType = (internal == GL_RGBA16F) ? GL_HALF_FLOAT : mType;
        glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, uploadFormat, uploadType, nullptr);
        checkGlError("FboBuffer glTexImage2D");
        // 32-bit float textures are incomplete under linear filtering where the driver lacks it.
        const GLint filter =
            (internal == GL_RGBA32F && !gf::glCapabilities().floatLinear) ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(mWrapS));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(mWrapT));
        checkGlError("createFBO glTexParameter");
    }
    return makeCurrent();
}

GLint FboBuffer::makeCurrent() {
    GLint previous = 0;
    // Read before the bind below, which would otherwise overwrite the value to be returned.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
    checkGlError("FboBuffer makeCurrent glFramebufferTexture2D");
    return previous;
}
