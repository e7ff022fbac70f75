#pragma once
// The seam-depth passes' program: one fragment program drawn over its own full-screen quad with
// up to five input textures, and the compile and link helpers it builds with. The helpers live in
// this namespace so they stay apart from the renderer's own pair of the same names in the one
// program. GL thread only.
#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace algo {

// Compiles both sources and links them; 0 on any failure, logged. The shaders stay attached.
GLuint createProgram(const char* vertexSource, const char* fragmentSource);
// One compiled shader, 0 on failure (logged with the whole source and the compiler's log).
GLuint loadShader(GLenum type, const char* source);

class OpticalFlowProgram {
public:
    // fragmentBody follows the version line and the defines; it declares vTextureCoord,
    // fragColor, uTexture0 and up and optionally uniform vec4 uSize.
    OpticalFlowProgram(const char* fragmentBody, const char* defines);
    ~OpticalFlowProgram();
    OpticalFlowProgram(const OpticalFlowProgram&) = delete;
    OpticalFlowProgram& operator=(const OpticalFlowProgram&) = delete;

    // Draws the quad into the current target. textures[0] always goes to unit 0; textures[i]
    // (i = 1 to 4) goes to unit i only when it is not 0 and the program has uTexture<i>.
    // Leaves blending off and the last unit bound unbound.
    void draw(const float size[4], const std::vector<GLuint>& textures) const;

    GLuint program() const { return mProgram; }
    GLint samplerLocation(int unit) const { return mSamplerLocations[unit - 1]; }  // unit 1 to 4
    GLint sizeLocation() const { return mSizeLocation; }

private:
    GLuint mBuffers[3] = {};  // positions, texture coordinates, indices
    GLuint mVertexArray = 0;
    GLint mSamplerLocations[4] = {-1, -1, -1, -1};  // uTexture1 to uTexture4
    GLint mSizeLocation = -1;
    GLuint mProgram = 0;
};

}  // namespace algo
