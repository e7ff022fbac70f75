/*
 * Draws a glowing ribbon over the panorama sphere from a starting view to where the camera looks
 * now. update picks the start from the key frames, has buildLine compute the vertices and uploads
 * them; draw only issues the strip already in the buffers. The constructor sets up buffers and
 * shaders, so it needs a current GL context, as the other GL calls do. Until update has built a
 * line, draw does nothing.
 */
#include "views/DrawableHud.h"

#include <algorithm>
#include <cmath>

#include "gl/ProgramBase.h"
#include "render/PanoCamera.h"
#include "timeline/KeyFrameManager.h"
#include "ui/UIRoot.h"

namespace Editor {

namespace {

// aPosition.w is not a coordinate but the progress along the line, 0 at the start and 1 at the
// tip. uFov is in degrees.
constexpr const char* kLineVertex = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uMVMatrix;
uniform mat4 uMVPMatrix;
uniform float uFov;
out float vProgress;
out vec3 vOffset;
out float vLength;
void main() {
    vec4 p = uMVMatrix * vec4(aPosition.xyz, 1.0);
    // Scaled by the view depth and the field of view, so the ribbon keeps its width on screen.
    vec3 o = p.z * aNormal * tan(radians(uFov / 2.0)) * 0.01;
    gl_Position = uMVPMatrix * vec4(aPosition.xyz - o, 1.0);
    vProgress = aPosition.w;
    vOffset = o;
    vLength = length(o);
}
)";

// The two sides of the ribbon carry opposite offsets, which cancel halfway between them: alpha is
// 1 on the centre line and falls to 0 at the edges. With uAlpha = 1 the fade factor is 0.2 at the
// start and reaches 1 at progress 0.4; with uAlpha = 0.5 everything up to 0.4 is gone. The colour
// runs from yellow to orange.
constexpr const char* kLineFragment = R"(
precision mediump float;
in float vProgress;
in vec3 vOffset;
in float vLength;
uniform float uAlpha;
out vec4 fragColor;
void main() {
    float alpha = vLength > 0.0 ? 1.0 - length(vOffset) / vLength : 1.0;
    // The start of the line fades first as uAlpha drops.
    alpha *= (vProgress + uAlpha - 1.0 + 0.1) * 2.0;
    fragColor = vec4(1.0, 1.0 - 0.5 * vProgress, 0.0, clamp(alpha, 0.0, 1.0));
}
)";

struct V3 {
    float x, y, z;
};
V3 sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by zero; it occurs when neighbouring
// points coincide.
V3 unit(V3 a) {
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : a;
}

// Yaw 0 and pitch 0 give (0, 0, -400), yaw 90 points along +x, and pitch -90 is straight up at y =
// 400.
V3 spherePoint(float yawDeg, float pitchDeg) {
    const float yaw = -yawDeg * kDegreesToRadians, pitch = -pitchDeg * kDegreesToRadians;
    return {-400.0f * std::sin(yaw) * std::cos(pitch), 400.0f * std::sin(pitch),
            -400.0f * std::cos(yaw) * std::cos(pitch)};
}

}  // namespace

DrawableHud::DrawableHud() {
    mDefaultStartView.params[0] = 180;
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    glGenBuffers(2, mBuffers);
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    // Storage is reserved once at full size and update only refills it, so kMaxVertices must be at
    // least 2 * (kMaxSegments + 1) + 2.
    glBufferData(GL_ARRAY_BUFFER, kMaxVertices * 4 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[1]);
    glBufferData(GL_ARRAY_BUFFER, kMaxVertices * 3 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const std::string vs = assembleShader({}, kLineVertex);
    const std::string fs = assembleShader({}, kLineFragment);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    if (mProgram != 0) {
        mMVMatrixLoc = glGetUniformLocation(mProgram, "uMVMatrix");
        mMVPMatrixLoc = glGetUniformLocation(mProgram, "uMVPMatrix");
        mFovLoc = glGetUniformLocation(mProgram, "uFov");
        mAlphaLoc = glGetUniformLocation(mProgram, "uAlpha");
    }
    checkGlError("DrawableHud init");
}

DrawableHud::~DrawableHud() {
    if (mVertexArray != 0) glDeleteVertexArrays(1, &mVertexArray);
    glDeleteBuffers(2, mBuffers);
    if (mProgram != 0) glDeleteProgram(mProgram);
}

// Fills mPositions and mNormals with a triangle strip, two vertices for each point on the line,
// and returns the vertex count. The path is interpolated in yaw and pitch, then put on the sphere,
// so it bends with the panorama.
int DrawableHud::buildLine(float startYaw, float startPitch, float yaw, float pitch) {
    const float d =
        std::sqrt((pitch - startPitch) * (pitch - startPitch) + (yaw - startYaw) * (yaw - startYaw));
    // One segment per 5 degrees, within the limits: a 90 degree move asks for 18. kMinSegments
    // must be at least 1, as n is a divisor and the tip reads the point before the last.
    const int n = std::clamp(static_cast<int>(d / 5.0f), kMinSegments, kMaxSegments);
    std::vector<V3> points(size_t(n) + 1);
    for (int k = 0; k <= n; ++k) {
        const float s = static_cast<float>(k) / static_cast<float>(n);
        points[size_t(k)] = spherePoint((1 - s) * startYaw + s * yaw, (1 - s) * startPitch + s * pitch);
    }
    mPositions.clear();
    mNormals.clear();
    V3 lastNormal{0, 0, 0};
    for (int k = 0; k <= n; ++k) {
        const V3 p = points[size_t(k)];
        const V3 next = k < n ? points[size_t(k) + 1] : p;
        const V3 prev = k == 0 ? p : points[size_t(k) - 1];
        // Inner points take their direction from both neighbours, which keeps the joints smooth;
        // the end points have only one neighbour to use.
        const V3 along = k == 0 ? sub(next, p) : (k == n ? sub(p, prev) : sub(next, prev));
        // At right angles to both the radius and the path, so the ribbon lies flat against the
        // sphere.
        const V3 normal = unit(cross(p, along));
        const float w = static_cast<float>(k) / static_cast<float>(n);
        for (float side : {-1.0f, 1.0f}) {
            mPositions.insert(mPositions.end(), {p.x, p.y, p.z, w});
            mNormals.insert(mNormals.end(), {side * normal.x, side * normal.y, side * normal.z});
        }
        lastNormal = normal;
    }
    // The tip: the last point twice more, its normals bent toward the line's direction.
    const V3 last = points[size_t(n)];
    // Both tip vertices get this direction plus half the sideways normal, so the ribbon runs on
    // past its last point and narrows there.
    const V3 direction = unit(sub(last, points[size_t(n) - 1]));
    for (float side : {-1.0f, 1.0f}) {
        mPositions.insert(mPositions.end(), {last.x, last.y, last.z, 1.0f});
        mNormals.insert(mNormals.end(),
                        {side * lastNormal.x * 0.5f + direction.x, side * lastNormal.y * 0.5f + direction.y,
                         side * lastNormal.z * 0.5f + direction.z});
    }
    // With 18 segments, 2 * 19 line vertices and 2 for the tip make 40.
    mVertexCount = 2 * (n + 1) + 2;
    return mVertexCount;
}

void DrawableHud::update(int window, int64_t timeUs, const PanoCamera* camera) {
    // The line is rebuilt only when the view has turned; a change of time or window alone leaves
    // it as it is.
    if (camera->mYaw == mLastYaw && camera->mPitch == mLastPitch) return;
    mLastYaw = camera->mYaw;
    mLastPitch = camera->mPitch;
    const KeyFrameBase* start = nullptr;
    for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type != KEYFRAME_MAKE_POINT || (window != -1 && k.wid != window)) continue;
        // Relies on the key frames being sorted by t0: the last match before the break is the
        // start. The 1000 microsecond margin keeps a frame just reached from being its own start:
        // with frames at 0 and 5000000, time 5000500 still starts from the one at 0.
        if (k.t0 > timeUs - 1000) break;
        start = &k;
    }
    if (!start) {
        // In the first 2000 microseconds there is no start to draw from, so the earlier line
        // stays. Later the default view at yaw 180 stands in.
        if (timeUs <= 2000) return;
        start = &mDefaultStartView;
    }
    mLastUpdate = steadyNowNs();
    buildLine(start->params[0], start->params[1], camera->mYaw, camera->mPitch);
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    // Only the front of the buffer is replaced; stale data behind it isn't drawn, as mVertexCount
    // limits the strip.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(mPositions.size() * sizeof(float)), mPositions.data());
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[1]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(mNormals.size() * sizeof(float)), mNormals.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The shader's fading shows only with blending on, which the caller has to enable. The vertex
// array already holds the attribute layout, so the buffers needn't be bound again.
void DrawableHud::draw(const float* mvMatrix, const float* mvpMatrix, float fov, float alpha) const {
    if (mProgram == 0 || mVertexCount == 0) return;
    glUseProgram(mProgram);
    glUniformMatrix4fv(mMVMatrixLoc, 1, GL_FALSE, mvMatrix);
    glUniformMatrix4fv(mMVPMatrixLoc, 1, GL_FALSE, mvpMatrix);
    glUniform1f(mFovLoc, fov);
    glUniform1f(mAlphaLoc, alpha);
    glBindVertexArray(mVertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, mVertexCount);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace Editor
