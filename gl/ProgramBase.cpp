/*
 * Compiles, links and checks GL programs and wraps each draw in a fixed sequence of state changes.
 * createProgram builds a program from two loadShader results, and assembleShader can prepare their
 * text. For a draw, beginDraw sets program, texture, blending and matrices, the caller's body
 * runs, and endDraw checks and unbinds. Failures are logged and come back as 0, and the labelled
 * error checks show between which two steps an error arose.
 */
#include "gl/ProgramBase.h"

#include <vector>

#include "base/Log.h"

GLenum checkGlError(const char* label) {
    // glGetError also clears the error it returns, so a label covers what happened since the
    // previous check.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) logError("%s : glError 0x%x", label, error);
    return error;
}

GLuint loadShader(GLenum type, const char* source) {
    checkGlError("glCreateShader start");
    GLuint shader = glCreateShader(type);
    if (shader == 0) {
        logError("loadShader shader == 0");
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;

    logError("Could not compile shader [%d] %s", int(type), source);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra byte keeps the text terminated and the buffer non-empty: a log length of 0 gives
    // one '\0' and prints as an empty line.
    std::vector<char> log(size_t(length > 0 ? length : 0) + 1, '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    logError("%s", log.data());
    glDeleteShader(shader);
    return 0;
}

GLuint createProgram(const char* vertexSource, const char* fragmentSource) {
    GLuint vertexShader = loadShader(GL_VERTEX_SHADER, vertexSource);
    if (vertexShader == 0) {
        logError("createProgram vertexShader == 0");
        return 0;
    }
    GLuint pixelShader = loadShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (pixelShader == 0) {
        logError("createProgram pixelShader == 0");
        // Not yet attached to any program, so nothing else would free it.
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
    // Attached shaders live as long as the program; flagged now, they are freed with it.
    glDeleteShader(vertexShader);
    glDeleteShader(pixelShader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    logError("Could not link program: ");
    // Deleting the program detaches both shaders, and as they are already flagged for deletion
    // they go with it.
    glDeleteProgram(program);
    return 0;
}

GLuint createTextureObject(GLint filter) {
    checkGlError("createTextureObject begin");
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    checkGlError("createTextureObject end");
    return texture;
}

GLuint createRgbTexture(int width, int height, const void* rgb) {
    const GLuint texture = createTextureObject(GL_LINEAR);
    // Rows are packed without padding: at width 5 a row is 15 bytes, but the default alignment of
    // 4 would make GL step 16 and skew every row after the first.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // Goes back to GL's default of 4, not to whatever value was set before the call.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void releaseTexture(GLuint& texture) {
    // Returns before any GL call, so releasing an already released name does nothing.
    if (texture == 0) return;
    glDeleteTextures(1, &texture);
    texture = 0;
}

void enableAlphaBlending() {
    glEnable(GL_BLEND);
    // The factors apply to alpha too: a source alpha of 0.5 over an opaque target leaves 0.5 x 0.5
    // + 1 x 0.5 = 0.75.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void unbindAfterDraw(GLenum textureTarget) {
    glBindVertexArray(0);
    if (textureTarget != 0) glBindTexture(textureTarget, 0);
    glUseProgram(0);
}

// Sets uniforms of the program in use, so call it after glUseProgram, for instance in a drawWith
// body. The last unit bound stays active, so a later glBindTexture acts on unit 2, or on unit 1
// when only textureU is given.
void bindChromaPlanes(GLuint textureU, GLuint textureV, GLint textureULoc, GLint textureVLoc,
                      const char* labelU, const char* labelV) {
    if (textureU != 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, textureU);
        glUniform1i(textureULoc, 1);
        checkGlError(labelU);
    }
    if (textureV != 0) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, textureV);
        glUniform1i(textureVLoc, 2);
        checkGlError(labelV);
    }
}

std::string assembleShader(std::initializer_list<const char*> defines, const char* body) {
    // GLSL requires the version line first, so the defines follow it. Names "A", null and "B" give
    // "#define A" and "#define B" lines before the body.
    std::string text = kGlslVersionLine;
    for (const char* name : defines) {
        if (!name) continue;
        text += "#define ";
        text += name;
        text += '\n';
    }
    text += body;
    return text;
}

namespace gf {

ProgramBase::~ProgramBase() {
    if (mProgram != 0) {
        glDeleteProgram(mProgram);
        mProgram = 0;
    }
}

// Needs mProgram set beforehand. A location of -1, also returned for a uniform the shader does not
// use, is silently ignored by the glUniform calls.
void ProgramBase::initUniforms() {
    if (mProgram == 0) {
        // Asking program 0 for locations is itself a GL error; its answer is -1 anyway.
        logError("Unable to create program");
        mMVPMatrixLoc = -1;
        mTexMatrixLoc = -1;
        return;
    }
    mMVPMatrixLoc = glGetUniformLocation(mProgram, "uMVPMatrix");
    mTexMatrixLoc = glGetUniformLocation(mProgram, "uTexMatrix");
}

namespace {

void checkIfLabelled(const char* label) {
    // Without a label a pending error is left for the next check.
    if (label) checkGlError(label);
}

}  // namespace

void ProgramBase::beginDraw(const DrawSteps& steps) {
    checkIfLabelled(steps.startLabel);
    glUseProgram(mProgram);
    checkIfLabelled(steps.useLabel);
    if (steps.textureTarget != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(steps.textureTarget, steps.texture);
        checkIfLabelled(steps.bindLabel);
    }
    // Set either way, because endDraw leaves blending as it is and the previous draw's choice
    // would carry over.
    if (steps.blending == DrawSteps::Blending::Alpha)
        enableAlphaBlending();
    else
        glDisable(GL_BLEND);
    // A null matrix leaves the uniform at the value this program last received.
    if (steps.mvp) {
        glUniformMatrix4fv(mMVPMatrixLoc, 1, GL_FALSE, steps.mvp);
        checkIfLabelled(steps.matrixLabel);
    }
    if (steps.texMatrix) {
        glUniformMatrix4fv(mTexMatrixLoc, 1, GL_FALSE, steps.texMatrix);
        checkIfLabelled(steps.matrixLabel);
    }
}

void ProgramBase::endDraw(const DrawSteps& steps) {
    // Checked before unbinding so that errors from the body are not put down to the cleanup.
    checkIfLabelled(steps.drawLabel);
    unbindAfterDraw(steps.unbindTarget);
    checkIfLabelled(steps.endLabel);
}

}  // namespace gf
