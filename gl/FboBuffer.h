#pragma once
// An off-screen colour target: one 2D texture on colour attachment 0 of one frame buffer, given
// storage lazily by begin(). Used only on the thread whose context is current; other shared
// contexts may read the texture after the owner's own fence.
#include <GLES3/gl3.h>

#include <cstdint>

class FboBuffer {
public:
    // format: GL_RGBA, GL_RGB or GL_RED. Makes the texture and frame buffer names, no storage.
    explicit FboBuffer(GLenum format);
    ~FboBuffer();
    FboBuffer(const FboBuffer&) = delete;
    FboBuffer& operator=(const FboBuffer&) = delete;

    // Gives the texture storage of that size when the size changed, binds the buffer as the
    // target and returns the frame buffer bound before. The caller sets the viewport, draws and
    // binds the returned frame buffer again.
    GLint begin(int width, int height);
    // Binds the buffer and attaches its texture without touching the storage; returns the
    // previous binding.
    GLint makeCurrent();

    // The sized internal format begin() allocates for the current format and type.
    GLint internalFormat() const;

    GLuint mTexture = 0;
    GLuint mFramebuffer = 0;
    int32_t mWidth = 0;  // storage size in pixels, 0 until the first begin()
    int32_t mHeight = 0;
    GLenum mFormat = GL_RGBA;
    GLenum mType = GL_UNSIGNED_BYTE;
    GLenum mWrapS = GL_REPEAT;
    GLenum mWrapT = GL_CLAMP_TO_EDGE;
    // Time stamp in microseconds of the frame drawn into the buffer, -1 when none.
    int64_t mContentTime = -1;
};
