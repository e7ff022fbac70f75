#pragma once
// The test view of the export tests and benchmark: the synthetic camera's smooth scene as an
// equirectangular picture, turned by a few degrees of longitude per frame, with the frame index
// painted over its centre as the synthetic camera's mark (read by readFrameBarcode in
// FrameBarcode.h, the whole picture as the region). A widget, drawn over the whole viewport.
// UI thread only (its GL context current).
#include <GLES3/gl3.h>

#include <cstdint>

#include "ui/UIBase.h"

namespace orvex::test {

class SceneView : public Editor::UIBase {
public:
    SceneView();
    ~SceneView() override;

    void drawSelf(Editor::UIPrograme& ctx) override;

    int32_t mFrameIndex = 0;

private:
    GLuint mProgram = 0;
    GLuint mTexture = 0;
    GLuint mVao = 0;
    GLint mFrameLoc = -1;
    GLint mViewportLoc = -1;
    GLint mGridLoc = -1;
    GLint mBitsLoc = -1;
};

}  // namespace orvex::test
