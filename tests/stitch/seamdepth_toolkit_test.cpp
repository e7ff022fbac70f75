// The seam-depth GL toolkit: the ping-pong pair's order, what a draw binds, programs without a
// size uniform, and how a broken program fails.
#include <gtest/gtest.h>

#include <string>

#include "stitch/OpticalFlowProgram.h"
#include "stitch/OpticalFlowTexture.h"
#include "tests/stitch/seamdepth_support.h"
#include "tests/support/GlTestContext.h"

using seamdepth::makeTexture;
using seamdepth::readTexture;

namespace {

// The sum of the first two inputs; no uSize.
const char* kSumBody = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
void main() { fragColor = texture(uTexture0, vTextureCoord) + texture(uTexture1, vTextureCoord); }
)";

// uSize itself.
const char* kSizeBody = R"(precision highp float;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform vec4 uSize;
void main() { fragColor = uSize; }
)";

// For draws whose program reports no uSize location, so these zeros are never meant to show in a
// result.
const float kNoSize[4] = {0, 0, 0, 0};

// Adds to the GL fixture the two helpers that the draw tests lean on: inputs whose value does not
// depend on where they are sampled, and a look at a texture unit that leaves the GL state as it
// was.
class SeamDepthToolkit : public seamdepth::GlFixture {
protected:
    // One constant-valued 2 x 2 RED texture.
    static std::unique_ptr<algo::OpticalFlowTexture> constant(float v) {
        // All four texels are equal, so filtering and wrapping cannot change what a shader
        // samples, and a drawn sum can be compared at one texel.
        return makeTexture(GL_RED, 2, 2, {v, v, v, v});
    }
    // GL reports the 2D binding of the active unit only, so the unit is selected for the query and
    // the former one restored; a check therefore does not disturb the state that the next check
    // looks at.
    static GLint boundOn(int unit) {
        GLint active = 0, bound = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glActiveTexture(GLenum(active));
        return bound;
    }
};

TEST_F(SeamDepthToolkit, PingPongStartsAtTheFirstTextureAndAlternates) {
    // Width and height differ so that swapping them would fail the size and viewport checks.
    algo::OpticalFlowPingPong pair(6, 4, GL_RG);
    EXPECT_EQ(pair.index, 0);
    EXPECT_EQ(pair.width, 6);
    EXPECT_EQ(pair.height, 4);
    EXPECT_NE(pair.tex[0].id, pair.tex[1].id);
    // Asks GL which texture is attached, so that the pair's own bookkeeping is compared with the
    // real frame buffer state.
    auto attached = [] {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        return GLuint(name);
    };
    // Three rounds expect the targets 0, 1, 0: the third proves that the pair returns to its first
    // texture.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int target = round % 2;
        pair.attach();
        EXPECT_EQ(attached(), pair.tex[target].id);
        EXPECT_EQ(pair.written().id, pair.tex[target].id);
        EXPECT_EQ(pair.other().id, pair.tex[1 - target].id);
        // The index moves on during attach(), so afterwards it names the next target, not the one
        // being drawn into: round 0 attaches tex[0] and leaves index at 1.
        EXPECT_EQ(pair.index, 1 - target);
    }
    // attach() is also expected to have fitted the viewport to the pair's size; nothing else here
    // sets it.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 6);
    EXPECT_EQ(viewport[3], 4);
}

// Unit 1 holds a texture of 0.25, unit 5 one of 0.5, and the program's uTexture1 names unit 5
// before each draw: what the draw binds and sets shows in the sum it writes.
TEST_F(SeamDepthToolkit, ADrawBindsOnlyTheTexturesItIsGiven) {
    algo::OpticalFlowProgram sum(kSumBody, "");
    ASSERT_NE(sum.program(), 0u);
    // Asserted, not just expected, because the cases below set the uniform through this location.
    ASSERT_NE(sum.samplerLocation(1), -1);
    EXPECT_EQ(sum.samplerLocation(2), -1);
    // The values are distinct powers of two, so each sum tells which unit was sampled: with 0.125
    // on unit 0, unit 1 would give 0.375, unit 5 gives 0.625 and the second texture 1.125.
    auto first = constant(0.125f), onUnit1 = constant(0.25f), onUnit5 = constant(0.5f),
         second = constant(1.0f);
    algo::OpticalFlowTexture target(GL_RED, 2, 2);

    struct Case {
        const char* name;
        std::vector<GLuint> textures;
        float expected;     // the sum written
        GLint sampler;      // uTexture1 afterwards
        GLuint unit1Bound;  // texture on unit 1 afterwards
    };
    const Case cases[] = {
        {"one texture", {first->id}, 0.125f + 0.5f, 5, onUnit1->id},
        {"zero second texture", {first->id, 0}, 0.125f + 0.5f, 5, onUnit1->id},
        // Unit 1 was the last one bound, so the draw leaves it unbound.
        {"two textures", {first->id, second->id}, 0.125f + 1.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up anew for each case, since a draw with two textures changes both the binding of
        // unit 1 and the sampler uniform.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, onUnit1->id);
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, onUnit5->id);
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(sum.program());
        // glUniform1i acts on the current program, hence the glUseProgram before it; the program
        // is released again so that the draw has to bind it itself.
        glUniform1i(sum.samplerLocation(1), 5);
        glUseProgram(0);

        algo::attachTarget(target);
        sum.draw(kNoSize, c.textures);
        // The read-back touches frame buffer and pack state but no texture unit or program, so the
        // checks after it still see what the draw left behind.
        EXPECT_NEAR(readTexture(target)[0], c.expected, 1e-3);
        GLint sampler = -1;
        glGetUniformiv(sum.program(), sum.samplerLocation(1), &sampler);
        EXPECT_EQ(sampler, c.sampler);
        EXPECT_EQ(GLuint(boundOn(1)), c.unit1Bound);
        EXPECT_EQ(GLuint(boundOn(5)), onUnit5->id);
        // Unit 0 is left unbound whenever it was the last unit bound.
        if (c.textures.size() < 2 || c.textures[1] == 0) {
            EXPECT_EQ(boundOn(0), 0);
        }
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0);
    }
}

TEST_F(SeamDepthToolkit, SizeIsSetWhenTheProgramHasItAndSkippedWhenNot) {
    algo::OpticalFlowProgram sized(kSizeBody, "");
    algo::OpticalFlowProgram sum(kSumBody, "");
    ASSERT_NE(sized.sizeLocation(), -1);
    EXPECT_EQ(sum.sizeLocation(), -1);
    // Three channels are needed to bring back the first three components of uSize.
    algo::OpticalFlowTexture target(GL_RGB, 2, 2);
    algo::attachTarget(target);
    // These values are exact in half floats, which allows the strict comparisons below, and 2.0
    // would reveal a target that clamps to 1.
    const float size[4] = {0.5f, 0.25f, 2.0f, 0};
    sized.draw(size, {0});
    std::vector<float> out = readTexture(target);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    EXPECT_FLOAT_EQ(out[2], 2.0f);
    // Without uSize the program still draws its inputs.
    auto a = constant(0.75f);
    // One texture serves as both inputs, so the expected result is 0.75 + 0.75 = 1.5.
    sum.draw(size, {a->id, a->id});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_NEAR(readTexture(target)[0], 1.5f, 1e-3);
}

TEST_F(SeamDepthToolkit, ABrokenFragmentBodyLogsTheSourceTheCompilerAndTheFailure) {
    // The capture has to start before the constructor, which is where compiling and logging
    // happen.
    testing::internal::CaptureStdout();
    algo::OpticalFlowProgram broken("out vec4 fragColor;\nvoid main() { this is not glsl }\n",
                                    "#define X 1\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(broken.program(), 0u);
    EXPECT_EQ(broken.sizeLocation(), -1);
    EXPECT_EQ(broken.samplerLocation(1), -1);
    // The expected text also fixes the order in which the source is put together: version line,
    // then the second constructor argument, then the body.
    const size_t compile =
        out.find("Could not compile shader [35632] #version 300 es \n#define X 1\nout vec4");
    const size_t failed = out.find("createProgram pixelShader == 0");
    ASSERT_NE(compile, std::string::npos) << out;
    ASSERT_NE(failed, std::string::npos) << out;
    // Searching from one past the first hit proves that only a single shader failure is reported.
    EXPECT_EQ(out.find("Could not compile shader", compile + 1), std::string::npos) << out;
    // The compiler's own log stands between the source's last line and the failure line.
    const size_t sourceEnd = out.find("this is not glsl }\n", compile);
    // If the source line were not found, sourceEnd would be npos, the largest size_t, so this
    // assertion also catches that and guards the substr below.
    ASSERT_LT(sourceEnd, failed);
    // 19 is the length of the searched text with its newline, so the slice starts just after the
    // source.
    const std::string between = out.substr(sourceEnd + 19, failed - sourceEnd - 19);
    EXPECT_NE(between.find("error"), std::string::npos) << between;

    // Drawing with it draws nothing and only reports.
    algo::OpticalFlowTexture target(GL_RED, 2, 2);
    algo::attachTarget(target);
    // The target gets a value that an empty or black draw would not produce; finding 0.5
    // afterwards shows that it was left alone.
    glClearColor(0.5f, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    testing::internal::CaptureStdout();
    broken.draw(kNoSize, {0});
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(readTexture(target)[0], 0.5f, 1e-3);
    // glGetError hands out one recorded error at a time, so loop until none is left; otherwise the
    // fixture's TearDown would fail the test.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(SeamDepthToolkit, AValidProgramLogsNothing) {
    testing::internal::CaptureStdout();
    algo::OpticalFlowProgram sum(kSumBody, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Silence alone could also come from a failure that is not logged, so the program must exist
    // too.
    EXPECT_NE(sum.program(), 0u);
}

}  // namespace
