#pragma once
// The make-point trajectory line: a ribbon on the panorama sphere from the view of the last
// make-point key frame to the camera's current view, of constant width on screen, drawn briefly
// while the user turns the camera. The line's buffers are allocated once for the longest line
// and refilled only when the camera moved. Built, updated and drawn on the UI thread with the UI
// context current.
#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include "timeline/KeyFrame.h"

struct PanoCamera;

namespace Editor {

class DrawableHud {
public:
    static constexpr int kMaxVertices = 2048;
    static constexpr int kMinSegments = 3;
    static constexpr int kMaxSegments = 1014;

    DrawableHud();
    ~DrawableHud();
    DrawableHud(const DrawableHud&) = delete;
    DrawableHud& operator=(const DrawableHud&) = delete;

    // Rebuilds the line to the camera's view when its yaw or pitch changed since the last call.
    void update(int window, int64_t timeUs, const PanoCamera* camera);
    // Draws the line as a triangle strip with the given matrices; the caller sets blending.
    void draw(const float* mvMatrix, const float* mvpMatrix, float fov, float alpha) const;

    // Fills the vertex arrays for a line between two views (yaw, pitch in degrees); returns the
    // vertex count 2 (n + 1) + 2.
    int buildLine(float startYaw, float startPitch, float yaw, float pitch);

    int mVertexCount = 0;
    GLuint mVertexArray = 0;
    GLuint mBuffers[2] = {0, 0};  // positions (x, y, z, progress), normals (x, y, z)
    GLuint mProgram = 0;
    GLint mMVMatrixLoc = -1;
    GLint mMVPMatrixLoc = -1;
    GLint mFovLoc = -1;
    GLint mAlphaLoc = -1;
    float mLastYaw = 0;
    float mLastPitch = 0;
    int64_t mLastUpdate = 0;  // steady clock, nanoseconds
    KeyFrameBase mDefaultStartView;
    std::vector<float> mPositions;  // 4 floats per vertex, as last uploaded
    std::vector<float> mNormals;    // 3 floats per vertex
};

}  // namespace Editor
