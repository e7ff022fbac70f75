/*
 * Wraps one fragment shader with the quad geometry and uniform locations it needs to run as a
 * full-target pass. The constructor uploads the quad, then builds the program and looks up its
 * uniforms once; draw binds the inputs, sets uSize and issues the two triangles. The target,
 * viewport and any scissor box are whatever the caller has set, since nothing here touches them.
 */
#include "stitch/OpticalFlowProgram.h"

#include <string>

#include "base/Log.h"
#include "gl/ProgramBase.h"

namespace algo {
namespace {

constexpr const char* kVersion = "#version 300 es \n";

constexpr const char* kVertexBody = R"(layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
out vec2 vTextureCoord;
void main() {
    gl_Position = aPosition;
    vTextureCoord = aTextureCoord.xy;
}
)";

// Corners run bottom right, top right, top left, bottom left, in step with the texture
// coordinates: (-1, -1) reads (0, 0), so a pass keeps its input's orientation.
const float kPositions[8] = {1, -1, 1, 1, -1, 1, -1, -1};
const float kTextureCoords[8] = {1, 0, 1, 1, 0, 1, 0, 0};
const GLuint kIndices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

// The toolkit keeps its own names inside the library's namespace; the work is the GL layer's.
GLuint loadShader(GLenum type, const char* source) {
    // The leading :: is needed: without it the name would resolve to this function and recurse.
    return ::loadShader(type, source);
}

GLuint createProgram(const char* vertexSource, const char* fragmentSource) {
    return ::createProgram(vertexSource, fragmentSource);
}

OpticalFlowProgram::OpticalFlowProgram(const char* fragmentBody, const char* defines) {
    glGenBuffers(3, mBuffers);
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kPositions), kPositions, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kTextureCoords), kTextureCoords, GL_STATIC_DRAW);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    // The vertex array goes first: it records the element buffer binding, so unbinding that buffer
    // while it is still bound would leave the quad without indices.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    checkGlError("DrawableBase initVAO");

    const std::string vertex = std::string(kVersion) + kVertexBody;
    // The version line must come first in GLSL. The defines need their own trailing newline,
    // because a body may start with a #define.
    const std::string fragment = std::string(kVersion) + (defines ? defines : "") + fragmentBody;
    mProgram = createProgram(vertex.c_str(), fragment.c_str());
    if (mProgram == 0) return;
    for (int i = 0; i < 4; ++i)
        mSamplerLocations[i] = glGetUniformLocation(mProgram, ("uTexture" + std::to_string(i + 1)).c_str());
    mSizeLocation = glGetUniformLocation(mProgram, "uSize");
}

OpticalFlowProgram::~OpticalFlowProgram() {
    if (mProgram != 0) glDeleteProgram(mProgram);
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteBuffers(3, mBuffers);
}

void OpticalFlowProgram::draw(const float size[4], const std::vector<GLuint>& textures) const {
    checkGlError("draw start");
    glUseProgram(mProgram);
    checkGlError("glUseProgram");
    glActiveTexture(GL_TEXTURE0);
    // Sampler uniforms start at 0 after linking, so uTexture0 reads unit 0 without being set.
    glBindTexture(GL_TEXTURE_2D, textures.empty() ? 0 : textures[0]);
    checkGlError("glBindTexture");
    // Beyond unit 4 the program has no sampler to take the texture.
    for (size_t i = 1; i < textures.size() && i <= 4; ++i) {
        if (textures[i] == 0 || mSamplerLocations[i - 1] == -1) continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glUniform1i(mSamplerLocations[i - 1], GLint(i));
        checkGlError("OpticalFlowProgram glBindTexture");
    }
    // The outputs are data and their alpha is often 0, so blending could alter or lose them.
    glDisable(GL_BLEND);
    if (mSizeLocation != -1) glUniform4f(mSizeLocation, size[0], size[1], size[2], size[3]);
    glBindVertexArray(mVertexArray);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    checkGlError("PlaneProgram glDrawArrays");
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace algo
