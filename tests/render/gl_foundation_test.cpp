// Program base helpers, off-screen buffers and worker contexts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "gl/EglSharedContext.h"
#include "gl/FboBuffer.h"
#include "gl/GlCapabilities.h"
#include "gl/ProgramBase.h"
#include "render/InterfacePrograms.h"
#include "tests/render/RenderTestUtil.h"

using orvex::test::GlTest;

namespace {

// Passes positions through unchanged, so vertices are given directly in clip space.
const char* kVertex =
    "#version 300 es \nlayout(location = 0) in vec4 aPosition;\nvoid main() { gl_Position = aPosition; }\n";

// Fills the bound target with one colour through a trivial program.
const char* kFillFragment =
    "#version 300 es \nprecision highp float;\nuniform vec4 uColor;\nout vec4 fragColor;\n"
    "void main() { fragColor = uColor; }\n";

}  // namespace

class ProgramBaseTest : public GlTest {};

TEST_F(ProgramBaseTest, SyntaxErrorLogsTheFourLinesAndLeavesProgramZero) {
    // A derived class that compiles a broken fragment body through the ordinary path.
    struct Broken : gf::ProgramBase {
        Broken() {
            mProgram = createProgram(kVertex, "#version 300 es \nvoid main() { this is not glsl }\n");
            initUniforms();
        }
    };
    // The messages are printed inside the constructor, so capturing has to start before the object
    // is made.
    testing::internal::CaptureStdout();
    Broken broken;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(broken.mProgram, 0u);
    EXPECT_EQ(broken.mMVPMatrixLoc, -1);
    EXPECT_EQ(broken.mTexMatrixLoc, -1);
    // 35632 is the decimal value of GL_FRAGMENT_SHADER, so the message names the stage that
    // failed.
    const size_t compile = out.find("Could not compile shader [35632] #version 300 es \nvoid main()");
    const size_t create = out.find("createProgram pixelShader == 0");
    const size_t unable = out.find("Unable to create program");
    // These stop the test when a line is absent. A missing position is npos, the largest size_t,
    // and could let the order checks below pass by accident.
    ASSERT_NE(compile, std::string::npos) << out;
    ASSERT_NE(create, std::string::npos) << out;
    ASSERT_NE(unable, std::string::npos) << out;
    EXPECT_LT(compile, create);
    // The broken source is 50 characters long, so the margin of 60 asks for more than ten further
    // characters from the compiler.
    EXPECT_LT(create, unable);
    // The compiler's own log stands between the source and the createProgram line.
    EXPECT_GT(create - compile, std::string("Could not compile shader [35632] ").size() + 60);
}

TEST_F(ProgramBaseTest, ProgramWithoutMatricesHasNoLocations) {
    gf::ClearProgram clear;
    EXPECT_NE(clear.mProgram, 0u);
    EXPECT_EQ(clear.mMVPMatrixLoc, -1);
    EXPECT_EQ(clear.mTexMatrixLoc, -1);
    EXPECT_GE(clear.mColorLoc, 0);
    // Uploading to location -1 is a no-op, not an error.
    glUseProgram(clear.mProgram);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(clear.mMVPMatrixLoc, 1, GL_FALSE, identity);
    glUseProgram(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramBaseTest, CheckGlErrorReportsOnePendingErrorPerCall) {
    glBindTexture(0x1234, 1);  // GL_INVALID_ENUM
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(0);  // GL_INVALID_ENUM again
    // A second kind of error: an implementation with one flag per kind now holds two flags, and
    // one with a single flag holds only the first.
    glLineWidth(-1.0f);  // GL_INVALID_VALUE
    testing::internal::CaptureStdout();
    const GLenum first = checkGlError("first");
    const GLenum second = checkGlError("second");
    const GLenum third = checkGlError("third");
    const std::string out = testing::internal::GetCapturedStdout();
    // Each call consumes one error. GL may keep one flag per kind or (as Mesa does) only the
    // first; either way the first call reports the first error alone.
    EXPECT_EQ(first, GLenum(GL_INVALID_ENUM));
    EXPECT_NE(out.find("first : glError 0x500"), std::string::npos) << out;
    EXPECT_TRUE(second == GL_NO_ERROR || second == GL_INVALID_VALUE);
    // At most two kinds were raised, so nothing can be left for the third call. It must then print
    // nothing either.
    EXPECT_EQ(third, GLenum(GL_NO_ERROR));
    EXPECT_EQ(out.find("third"), std::string::npos);
}

TEST_F(ProgramBaseTest, TextureHelpers) {
    GLuint texture = createTextureObject(GL_NEAREST);
    ASSERT_NE(texture, 0u);
    GLint bound = 0, minFilter = 0, wrapS = 0;
    // The queries act on whatever is bound to GL_TEXTURE_2D, and createTextureObject leaves its
    // new texture bound there. makeTexture depends on the same behaviour when it uploads pixels.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(GLuint(bound), texture);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    // Takes the name by reference and sets it to 0, so a second release cannot delete a name that
    // GL has since given to another texture.
    releaseTexture(texture);
    EXPECT_EQ(texture, 0u);
    releaseTexture(texture);  // a name of 0 is accepted
    EXPECT_EQ(texture, 0u);
}

TEST(ShaderAssembly, VersionLineDefinesAndBody) {
    // A null define is skipped without leaving an empty line, and a define with a value is written
    // as name, space, value.
    EXPECT_EQ(assembleShader({"A", nullptr, "SAMPLER_TYPE sampler2D"}, "\nbody"),
              "#version 300 es \n#define A\n#define SAMPLER_TYPE sampler2D\n\nbody");
    // The length counts the space after "es" and the newline, which the expected string above
    // contains as well.
    EXPECT_EQ(std::string(kGlslVersionLine).size(), 17u);
}

class FboBufferTest : public GlTest {};

TEST_F(FboBufferTest, StorageFollowsFormatAndSize) {
    struct Case {
        GLenum format, type;
        GLint internal;
    } cases[] = {{GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA},
                 {GL_RGB, GL_UNSIGNED_BYTE, GL_RGB},
                 {GL_RED, GL_UNSIGNED_BYTE, GL_R8},
                 {GL_RED, GL_FLOAT, gf::glCapabilities().floatTargetFormat},
                 {GL_RGB, GL_FLOAT, gf::glCapabilities().floatTargetFormat},
                 {GL_RGBA, GL_HALF_FLOAT, GL_RGBA16F}};
    for (const Case& c : cases) {
        FboBuffer fbo(c.format);
        // The type is set before begin, because the storage is allocated there.
        fbo.mType = c.type;
        EXPECT_EQ(fbo.internalFormat(), c.internal);
        // begin returns the frame buffer that was bound before it, here the default one.
        EXPECT_EQ(fbo.begin(8, 4), 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE))
            << "format 0x" << std::hex << c.format << " type 0x" << c.type;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Binding 0 again lets the next case expect 0 from begin, and the buffer goes out of scope
        // unbound.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    EXPECT_EQ(gf::glCapabilities().floatTargetFormat, GL_RGBA32F);  // llvmpipe renders into float
    EXPECT_TRUE(gf::glCapabilities().rgb16f3d);
}

TEST_F(FboBufferTest, SameSizeKeepsStorageNewSizeReappliesWrap) {
    FboBuffer fbo(GL_RGBA);
    // A size of 0 differs from any real size, so the first begin has to allocate.
    EXPECT_EQ(fbo.mWidth, 0);
    EXPECT_EQ(fbo.mContentTime, -1);
    fbo.begin(4, 4);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Same size again: the storage (and its content) stays.
    fbo.begin(4, 4);
    // The red written before the second begin must still be there; new storage would have
    // undefined content.
    auto pixels = orvex::test::readPixels(0, 0, 4, 4);
    EXPECT_EQ(pixels[0], 255);
    // A new size reallocates and applies the wrap modes again.
    fbo.mWrapS = GL_MIRRORED_REPEAT;
    fbo.begin(6, 2);
    EXPECT_EQ(fbo.mWidth, 6);
    EXPECT_EQ(fbo.mHeight, 2);
    GLint wrapS = 0;
    glBindTexture(GL_TEXTURE_2D, fbo.mTexture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(wrapS, GL_MIRRORED_REPEAT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FboBufferTest, NestedPassesRestoreWhatTheyReceived) {
    FboBuffer outer(GL_RGBA), inner(GL_RGB);
    EXPECT_EQ(outer.begin(4, 4), 0);
    const GLint previous = inner.begin(2, 2);
    EXPECT_EQ(GLuint(previous), outer.mFramebuffer);
    // A nested pass does not restore anything on its own: the caller keeps the value returned by
    // begin and binds it again when the inner pass is done.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), outer.mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The constructor creates both names before any storage exists, and the destructor must delete
// them even if begin was not called.
TEST_F(FboBufferTest, DestroyWithoutBegin) {
    GLuint texture = 0, framebuffer = 0;
    {
        FboBuffer fbo(GL_RGB);
        texture = fbo.mTexture;
        framebuffer = fbo.mFramebuffer;
        EXPECT_NE(texture, 0u);
        EXPECT_NE(framebuffer, 0u);
    }
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
}

namespace {

GLuint fillProgram() {
    return createProgram(kVertex, kFillFragment);
}

// Draws a full-target triangle pair of one colour into the bound frame buffer.
void fill(GLuint program, float r, float g, float b) {
    // Two triangles with two floats per vertex; the shader's vec4 input gets z = 0 and w = 1 by
    // default.
    static const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // glUniform4f writes to the current program, so this has to come first.
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "uColor"), r, g, b, 1);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

// Reads a texture back through a frame buffer of the current context.
std::vector<uint8_t> readTexture(GLuint texture, int width, int height) {
    // Frame buffer objects are not shared between contexts, though textures are. A worker
    // therefore attaches the shared texture to a frame buffer of its own.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    auto pixels = orvex::test::readPixels(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

}  // namespace

class SharedContextTest : public GlTest {};

TEST_F(SharedContextTest, WorkerUploadsAndFencesUiSamples) {
    // Both are read on the test thread, because a current context belongs to one thread and the
    // new worker starts without one.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext ui = eglGetCurrentContext();
    std::atomic<GLuint> texture{0};
    std::atomic<GLsync> fence{nullptr};
    std::atomic<bool> workerOk{false};
    std::thread worker([&] {
        EglSharedContext shared(display, ui);
        workerOk = shared.ok();
        if (!shared.ok()) return;
        std::vector<uint8_t> pixels(4 * 4 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 10;
            pixels[i + 1] = 200;
            // The byte offset runs 0, 4, up to 60, so each of the 16 pixels has its own blue value
            // and a swapped or shifted pixel shows.
            pixels[i + 2] = uint8_t(i);
            pixels[i + 3] = 255;
        }
        texture = orvex::test::makeTexture(4, 4, pixels);
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // The fence must be flushed from the context that created it. Otherwise the wait in the
        // other context might not end.
        glFlush();
    });
    worker.join();
    ASSERT_TRUE(workerOk);
    ASSERT_NE(texture.load(), 0u);
    // Makes the GPU, not this thread, hold back later commands until the upload is complete. The
    // join alone only shows that the worker has issued its commands.
    glWaitSync(fence.load(), 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(fence.load());
    // The UI context samples the worker's texture through a program of its own.
    FboBuffer target(GL_RGBA);
    orvex::test::beginPass(target, 4, 4);
    gf::PlaneProgram plane(false, 0);
    gf::DrawableQuad quad;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    plane.draw(identity, identity, texture, 0, 0, quad);
    auto out = orvex::test::readPixels(0, 0, 4, 4);
    for (size_t i = 0; i < out.size(); i += 4) {
        // Exact equality is possible because the texture uses nearest filtering and is drawn at
        // its own size, one texel per pixel.
        EXPECT_EQ(out[i], 10);
        EXPECT_EQ(out[i + 1], 200);
        EXPECT_EQ(out[i + 2], uint8_t(i));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // releaseTexture needs a plain GLuint it can set to 0, so the name is copied out of the
    // atomic.
    GLuint name = texture;
    releaseTexture(name);
}

TEST_F(SharedContextTest, UiRendersWorkerWaitsAndReads) {
    const GLuint program = fillProgram();
    FboBuffer target(GL_RGBA);
    target.begin(4, 4);
    glViewport(0, 0, 4, 4);
    fill(program, 1.0f, 0.5f, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();

    // Plain variables are enough here: the worker writes them and this thread reads them only
    // after the join.
    std::vector<uint8_t> seen;
    bool workerOk = false;
    const EGLContext ui = eglGetCurrentContext();
    const EGLDisplay display = eglGetCurrentDisplay();
    std::thread worker([&] {
        EglSharedContext shared(display, ui);
        workerOk = shared.ok();
        if (!shared.ok()) return;
        glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
        // The worker is given the texture, not the buffer's frame buffer, whose name means nothing
        // in its context.
        seen = readTexture(target.mTexture, 4, 4);
    });
    worker.join();
    glDeleteSync(fence);
    glDeleteProgram(program);
    ASSERT_TRUE(workerOk);
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(seen[0], 255);
    // 0.5 x 255 is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(seen[1], 128, 1);
    EXPECT_EQ(seen[2], 0);
}

TEST_F(SharedContextTest, OneArgumentFormTakesTheCurrentDisplay) {
    // On a thread whose context is current the display comes from that context.
    EglSharedContext shared(mGl.context());
    EXPECT_TRUE(shared.ok());
    EXPECT_EQ(shared.mDisplay, mGl.display());
    EXPECT_NE(shared.mContext, EGL_NO_CONTEXT);
    EXPECT_EQ(eglGetCurrentContext(), shared.mContext);
    // The shared context is current on this thread at this point, so the test's own context is
    // made current again.
    mGl.makeCurrent();
}

// A plain test without the GL fixture: the constructor has to go through all its steps without a
// display and return without crashing.
TEST(SharedContextNoDisplay, LogsEachStepAndReturns) {
    std::string out;
    std::thread worker([&] {
        testing::internal::CaptureStdout();
        {
            // A worker thread has no current context, so no display is known.
            EglSharedContext shared(EGL_NO_CONTEXT);
            EXPECT_FALSE(shared.ok());
        }
        out = testing::internal::GetCapturedStdout();
    });
    worker.join();
    const char* lines[] = {"unable to get EGL display",     "unable to initialize EGL",
                           "EGL init with version 0.0",     "EGLContext created",
                           "NOTE: makeCurrent w/o display", "eglMakeCurrent failed: "};
    size_t at = 0;
    for (const char* line : lines) {
        // Each search starts at the previous match, so the messages must also appear in this
        // order.
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found;
    }
}
