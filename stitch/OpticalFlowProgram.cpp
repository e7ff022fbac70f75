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

const float kPositions[8] = {1, -1, 1, 1, -1, 1, -1, -1};
const float kTextureCoords[8] = {1, 0, 1, 1, 0, 1, 0, 0};
const GLuint kIndices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

GLuint loadShader(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    checkGlError("glCreateShader");
    if (shader == 0) {
        logError("loadShader shader == 0");
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;

    logError("Could not compile shader [%d] %s", int(type), source);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 0) + 1, '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    logError("%s", log.c_str());
    glDeleteShader(shader);
    return 0;
}

GLuint createProgram(const char* vertexSource, const char* fragmentSource) {
    const GLuint vertexShader = loadShader(GL_VERTEX_SHADER, vertexSource);
    if (vertexShader == 0) {
        logError("createProgram vertexShader == 0");
        return 0;
    }
    const GLuint pixelShader = loadShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (pixelShader == 0) {
        logError("createProgram pixelShader == 0");
        glDeleteShader(vertexShader);
        return 0;
    }
    GLuint program = glCreateProgram();
    checkGlError("glCreateProgram");
    if (program == 0) logError("Could not create program");
    glAttachShader(program, vertexShader);
    checkGlError("glAttachShader");
    glAttachShader(program, pixelShader);
    checkGlError("glAttachShader");
    // Flagged now, the attached shaders go away with the program instead of leaking.
    glDeleteShader(vertexShader);
    glDeleteShader(pixelShader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    logError("Could not link program: ");
    if (program != 0) glDeleteProgram(program);
    return 0;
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
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    checkGlError("DrawableBase initVAO");

    const std::string vertex = std::string(kVersion) + kVertexBody;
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
