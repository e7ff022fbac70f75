/*
 * Draws a synthetic panorama with a frame-number mark over the current viewport. The constructor
 * does the costly work once: it builds the shader program, renders the scene on the CPU and
 * uploads it as a texture. Each draw then only sets uniforms, so the value in mFrameIndex at that
 * moment decides both the turn of the scene and the bits of the mark.
 */
#include "tests/support/SceneView.h"

#include <opencv2/imgproc.hpp>

#include "SynthScene.h"
#include "gl/ProgramBase.h"
#include "tests/support/FrameBarcode.h"

namespace orvex::test {

namespace {

// A triangle over the whole viewport; uv (0, 0) at the bottom left.
const char* const kVertex = R"(#version 300 es
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Cells are numbered along the rows, four to a row, so column 1 of row 2 is cell 9 and shows bit
// 10 of uBits. Pixels inside the grid return early, so the mark replaces the scene there.
const char* const kFragment = R"(#version 300 es
precision highp float;
precision highp int;
uniform sampler2D uScene;
uniform int uFrame;
// The viewport's lower-left corner and height, for picture rows counted from the top.
uniform ivec3 uViewport;
// The mark's grid (left, top, cell) in picture pixels, and its 20 bits, row 0's first cell highest.
uniform ivec3 uGrid;
uniform int uBits;
in vec2 vUv;
out vec4 fragColor;
void main() {
    int x = int(gl_FragCoord.x) - uViewport.x;
    int y = uViewport.z - 1 - (int(gl_FragCoord.y) - uViewport.y);
    int col = x - uGrid.x, row = y - uGrid.y;
    if (col >= 0 && row >= 0 && col < 4 * uGrid.z && row < 5 * uGrid.z) {
        int cell = (row / uGrid.z) * 4 + col / uGrid.z;
        fragColor = vec4(vec3(float((uBits >> (19 - cell)) & 1)), 1.0);
        return;
    }
    // Two degrees of longitude a frame; the picture's top row is at v = 1.
    float u = vUv.x + float(uFrame) * (2.0 / 360.0);
    fragColor = vec4(texture(uScene, vec2(u, vUv.y)).rgb, 1.0);
}
)";

constexpr int kSceneWidth = 512;
constexpr int kSceneHeight = 256;

}  // namespace

SceneView::SceneView() {
    mProgram = createProgram(kVertex, kFragment);
    mFrameLoc = glGetUniformLocation(mProgram, "uFrame");
    mViewportLoc = glGetUniformLocation(mProgram, "uViewport");
    mGridLoc = glGetUniformLocation(mProgram, "uGrid");
    mBitsLoc = glGetUniformLocation(mProgram, "uBits");
    cv::Mat bgr = synthcam::renderEquirect(synthcam::SceneKind::Smooth, kSceneWidth, kSceneHeight, 2);
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    cv::flip(rgba, rgba, 0);  // GL rows go bottom first
    mTexture = createTextureObject(GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSceneWidth, kSceneHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data);
    // Longitude wraps around.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenVertexArrays(1, &mVao);
}

SceneView::~SceneView() {
    releaseTexture(mTexture);
    if (mProgram) glDeleteProgram(mProgram);
    if (mVao) glDeleteVertexArrays(1, &mVao);
}

void SceneView::drawSelf(Editor::UIPrograme&) {
    glDisable(GL_BLEND);
    glUseProgram(mProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glUniform1i(glGetUniformLocation(mProgram, "uScene"), 0);
    // The turn reaches a whole revolution after 180 frames, so frames 0 and 180 show the same
    // scene and only the mark tells them apart.
    glUniform1i(mFrameLoc, mFrameIndex);
    // The mark's region is the whole picture, which is the viewport the caller set.
    GLint viewport[4] = {};
    // gl_FragCoord counts from the window's corner, not the viewport's, so the shader needs the
    // viewport's origin to place the mark and its height to count rows from the top.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const FrameBarcodeGrid grid = frameBarcodeGrid(viewport[2], viewport[3]);
    glUniform3i(mViewportLoc, viewport[0], viewport[1], viewport[3]);
    glUniform3i(mGridLoc, grid.left, grid.top, grid.cell);
    glUniform1i(mBitsLoc, frameBarcodeBits(mFrameIndex));
    glBindVertexArray(mVao);
    // No vertex attributes are needed: kVertex turns IDs 0, 1 and 2 into uv (0, 0), (2, 0) and (0,
    // 2), and clipping leaves uv 0 to 1 across the viewport.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace orvex::test
