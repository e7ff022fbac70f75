#pragma once
// What the GL driver offers of the texture formats the renderer relies on, checked once per
// process on the first thread that asks (it needs a current context) and logged then.
#include <GLES3/gl3.h>

namespace gf {

struct GlCapabilities {
    bool rgba8Target = false;    // GL_RGBA8 colour attachment complete
    bool rgb8Target = false;     // GL_RGB8
    bool r8Target = false;       // GL_R8
    bool rgba16fTarget = false;  // half-float colour attachment complete
    bool rgba32fTarget = false;  // float colour attachment complete
    bool floatLinear = false;    // 32-bit float textures may be filtered linearly
    bool rgb16f3d = false;       // GL_RGB16F 3-D textures (lookup tables) can be made
    // Half-float colour attachments the seam-depth passes render into.
    bool r16fTarget = false;
    bool rg16fTarget = false;
    bool rgb16fTarget = false;
    // Storage of a three-channel half-float target: GL_RGB16F, or GL_RGBA16F when the driver
    // cannot render into RGB16F.
    GLint rgb16fTargetFormat = GL_RGB16F;
    // Storage of a float off-screen buffer: GL_RGBA32F, or GL_RGBA16F when the driver cannot
    // render into 32-bit float textures.
    GLint floatTargetFormat = GL_RGBA32F;
};

// The result of the one check.
const GlCapabilities& glCapabilities();

}  // namespace gf
