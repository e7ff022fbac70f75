#pragma once
// Shared pieces of the pano-view tests: a host whose player, editor state and export view a test
// sets field by field, key frames put straight into the global manager, and a source frame
// buffer filled from pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "../timeline/TimelineTestSupport.h"
#include "gl/FboBuffer.h"
#include "timeline/KeyFrameManager.h"
#include "views/PanoView.h"

namespace panoview_test {

struct FakeHost : Editor::PanoViewHost {
    bool exists = true, playing = false, player = false, exporting = false;
    int mode = 0;
    const FboBuffer* frame = nullptr;
    bool current = false;
    int toggles = 0, selected = -1;
    Editor::DrawableHud* line = nullptr;
    Editor::FilterPresetTable preset;
    float smoothing[4] = {0, 0, 0, 0};

    bool playerExists() const override { return exists; }
    bool isPlaying() const override { return playing; }
    bool playerMode() const override { return player; }
    bool exportRunning() const override { return exporting; }
    void togglePlay() override { ++toggles; }
    int editorMode() const override { return mode; }
    const FboBuffer* stitchedFrame() const override { return frame; }
    bool noStitch() const override { return false; }
    bool mirrorImage() const override { return false; }
    bool stabilizationEnabled() const override { return false; }
    SensorHelperHandle sensorHelper() const override { return nullptr; }
    GLuint rowMapTexture() const override { return 0; }
    const float* viewOrientation() const override { return nullptr; }
    float* smoothingQuaternion(int) override { return smoothing; }
    Editor::DrawableHud* trajectory() override { return line; }
    bool isCurrentPanoView(const Editor::PanoView*) const override { return current; }
    void selectPanoWindow(int window) override { selected = window; }
    Editor::FilterPresetTable findFilterPreset(int) const override { return preset; }
};

// Appends a finished key frame to the global list (kept sorted by the caller's order).
inline Editor::KeyFrame& addKeyFrame(int type, int wid, int64_t t0, int64_t t1,
                                     std::initializer_list<float> params) {
    return timeline_test::addKeyFrame(gKeyFrameManager, type, wid, t0, t1, params);
}

// A make-point view at a time: yaw, pitch, roll and zoom.
inline Editor::KeyFrame& addView(int wid, int64_t t0, float rx, float ry, float rz, float scale) {
    return addKeyFrame(KEYFRAME_MAKE_POINT, wid, t0, t0 + KEYFRAME_POINT_SPAN, {rx, ry, rz, scale, 0, 0});
}

// A frame buffer of the given RGBA pixels (rows in GL order: row 0 is t = 0).
inline void fillSource(FboBuffer& fbo, int width, int height, const std::vector<uint8_t>& rgba) {
    const GLint previous = fbo.begin(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glBindTexture(GL_TEXTURE_2D, fbo.mTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace panoview_test
