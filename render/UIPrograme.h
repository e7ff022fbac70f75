#pragma once
// The one shared render context: the programs, meshes and off-screen buffers every widget's
// draw uses. The main window builds it once its GL context exists and hands it down the widget
// tree by reference; users read the members directly. UI thread only; destroy it while the GL
// context it was built on is current.
#include <memory>
#include <string>
#include <vector>

#include "gl/FboBuffer.h"
#include "render/DrawableBase.h"
#include "render/DrawablePano.h"
#include "render/DrawableSphere.h"
#include "render/InterfacePrograms.h"
#include "render/PanoramaPrograms.h"

namespace Editor {

struct UIPrograme {
    UIPrograme();
    // Members go in the reverse order of the list below.
    ~UIPrograme() = default;
    UIPrograme(const UIPrograme&) = delete;
    UIPrograme& operator=(const UIPrograme&) = delete;

    gf::ShapeProgram mShapeProgram{gf::kShapeColorBody};
    gf::ShapeProgram mShapeTextureProgram{gf::kShapeTextureBody};
    gf::PlaneProgram mPlaneProgram{true, gf::YUV_TYPE_RGBA};
    gf::ImageProgram mImageProgram{false};
    gf::ImageProgram mImage9Program{true};
    gf::ClearProgram mClearProgram;
    gf::TextProgram mTextProgram;
    gf::DrawablePlane mPlane{0.5f, 0.5f, 0.5f, 0.5f};  // the unit square (0, 0) to (1, 1)
    gf::DrawableQuad mQuad;
    gf::DrawableSphere mSphere;
    gf::MakePanoProgram mMakePanoProgram{gf::YUV_TYPE_RGBA, false};
    gf::StabilizationProgram mStabilizationProgram;
    gf::ColorAdjustmentsProgram mColorAdjustmentsProgram;
    gf::GaussianProgram mGaussianProgram;
    FboBuffer mFboRgba{GL_RGBA};
    FboBuffer mFboRgb{GL_RGB};
    // The two lens meshes of the explorer's thumbnails, filled on their first use and built
    // again when a thumbnail needs another lens text; owned here.
    std::vector<std::unique_ptr<gf::DrawablePano>> mPanoList;
    std::string mPanoListText;  // the lens text mPanoList was built from
};

}  // namespace Editor
