#pragma once
// The half-float textures of the seam-depth passes: one texture record, a ping-pong pair of them
// and the call that makes one the render target of the bound frame buffer. Everything here issues
// GL calls: create, use and destroy on the thread whose context is current.
#include <GLES3/gl3.h>

#include <cstdint>

namespace algo {

// One half-float (or float) GL texture, owned: linear filtering (nearest for float), S repeats,
// T clamps to the edge, no data.
// Left bound to GL_TEXTURE_2D of the active unit after construction.
class OpticalFlowTexture {
public:
    // format: GL_RED, GL_RG, GL_RGB or GL_RGBA (stored as R16F, RG16F, RGB16F, RGBA16F; RGB16F
    // becomes RGBA16F where the driver cannot render into it), or GL_RGBA32F (stored as it is:
    // only where the driver can render into it). Any other format throws std::out_of_range: a
    // programming error.
    OpticalFlowTexture(GLenum format, int32_t width, int32_t height);
    ~OpticalFlowTexture();
    OpticalFlowTexture(const OpticalFlowTexture&) = delete;
    OpticalFlowTexture& operator=(const OpticalFlowTexture&) = delete;

    GLuint id = 0;
    int32_t width = 0;
    int32_t height = 0;
    GLenum format = GL_RED;  // as asked for, whatever the storage
};

// Attaches the texture as colour attachment 0 of the bound frame buffer and sets the viewport to
// its size.
void attachTarget(const OpticalFlowTexture& texture);

// Two textures of one size, one the target while the other holds the previous result.
class OpticalFlowPingPong {
public:
    OpticalFlowPingPong(int32_t width, int32_t height, GLenum format);
    OpticalFlowPingPong(const OpticalFlowPingPong&) = delete;
    OpticalFlowPingPong& operator=(const OpticalFlowPingPong&) = delete;

    // Makes tex[index] the target of the bound frame buffer, sets the viewport, flips index.
    void attach();
    // Right after attach the texture being drawn into; after the draw the newest result.
    const OpticalFlowTexture& written() const { return tex[1 - index]; }
    // Right after attach the texture that is not the target: the previous result.
    const OpticalFlowTexture& other() const { return tex[index]; }

    int32_t index = 0;  // the texture the next attach makes the target
    OpticalFlowTexture tex[2];
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace algo
