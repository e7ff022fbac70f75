#pragma once
// The base of every GL ES 3.0 program and the helpers that compile, link and check GL work.
// Everything here issues GL calls: call it on the thread whose context is current (the UI
// thread, or a worker with its own EglSharedContext).
#include <GLES3/gl3.h>

#include <initializer_list>
#include <string>

// The first line of every assembled shader source (a blank stands before the newline).
constexpr const char* kGlslVersionLine = "#version 300 es \n";

// Reads one pending GL error; logs "<label> : glError 0x<code>" when there is one and returns it.
GLenum checkGlError(const char* label);
// One compiled shader of type GL_VERTEX_SHADER or GL_FRAGMENT_SHADER, 0 on failure (logged with
// the source text and the compiler's log).
GLuint loadShader(GLenum type, const char* source);
// Compiles both sources and links them; 0 on any failure. The shaders are flagged for deletion
// once attached, so they go away with the program.
GLuint createProgram(const char* vertexSource, const char* fragmentSource);
// A new 2D texture with both filters set to filter and clamped wrapping, no storage; it is left
// bound to GL_TEXTURE_2D on the active unit.
GLuint createTextureObject(GLint filter);
// A new linear-filtered 2D texture holding tightly packed 8-bit RGB rows, first row first; it is
// left unbound.
GLuint createRgbTexture(int width, int height, const void* rgb);
// Deletes the texture when the name is non-zero and sets the name to 0.
void releaseTexture(GLuint& texture);

// Blending as every draw that enables it sets it: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
void enableAlphaBlending();

// The end of every draw: vertex array 0, texture 0 on textureTarget of the active unit (nothing
// for a target of 0), program 0.
void unbindAfterDraw(GLenum textureTarget);
// The chroma planes of a YUV source: textureU on unit 1 and textureV on unit 2 (GL_TEXTURE_2D),
// each only when non-zero, its sampler set to that unit, then checkGlError with its label.
void bindChromaPlanes(GLuint textureU, GLuint textureV, GLint textureULoc, GLint textureVLoc,
                      const char* labelU, const char* labelV);

// Assembles a shader text: the version line, "#define NAME\n" for each name, then the body
// (which starts with its own newline). Null names are skipped.
std::string assembleShader(std::initializer_list<const char*> defines, const char* body);

namespace gf {

// The steps every draw of a program takes around its own uniforms and the draw call, in this
// order: check startLabel; use the program; check useLabel; unit 0, bind texture to
// textureTarget (nothing when the target is 0), check bindLabel; blending; uMVPMatrix and
// uTexMatrix (each only when given), each followed by a check of matrixLabel; the caller's
// body; check drawLabel; unbindAfterDraw(unbindTarget); check endLabel. A null label is not
// checked.
struct DrawSteps {
    enum class Blending { Off, Alpha };
    const char* startLabel = nullptr;
    const char* useLabel = "glUseProgram";
    GLenum textureTarget = 0;
    GLuint texture = 0;
    const char* bindLabel = "glBindTexture";
    Blending blending = Blending::Alpha;
    const float* mvp = nullptr;
    const float* texMatrix = nullptr;
    const char* matrixLabel = "glUniformMatrix4fv";
    const char* drawLabel = nullptr;
    GLenum unbindTarget = 0;
    const char* endLabel = nullptr;
};

// One linked program with the locations every draw uses. Derived classes add their uniforms and
// the GL objects they own; the program object is deleted with this base. Never copied.
class ProgramBase {
public:
    virtual ~ProgramBase();
    ProgramBase(const ProgramBase&) = delete;
    ProgramBase& operator=(const ProgramBase&) = delete;

    GLuint program() const { return mProgram; }

    // The target the draw binds its main texture to (GL_TEXTURE_2D, or 0 when the draw names
    // the target itself or binds none).
    GLenum mTextureTarget = 0;
    GLuint mProgram = 0;
    GLint mMVPMatrixLoc = 0;
    GLint mTexMatrixLoc = 0;

protected:
    ProgramBase() = default;
    // Logs "Unable to create program" for a failed program and looks up the two matrices.
    void initUniforms();
    // One draw: the steps before body, body (the program's own uniforms and textures on other
    // units, then the draw call), the steps after it.
    template <typename Body>
    void drawWith(const DrawSteps& steps, Body&& body) {
        beginDraw(steps);
        body();
        endDraw(steps);
    }

private:
    void beginDraw(const DrawSteps& steps);
    void endDraw(const DrawSteps& steps);
};

}  // namespace gf
