#pragma once
// The programs that turn camera frames into pictures: stitching a lens mesh into the
// equirectangular panorama, drawing it on the sphere with rolling-shutter stabilisation, the
// colour adjustments with a 3-D lookup table, RGBA to YUV planes for the encoder, and the blend
// of two or three textures for calibration. GL thread only (the UI thread in practice).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gl/FboBuffer.h"
#include "render/DrawableBase.h"
#include "render/InterfacePrograms.h"

namespace gf {

// Draws one lens's stitching mesh (positions in clip space, texture coordinates (u, v, blend
// weight)) from the lens texture(s). The red channel of the seam-depth texture pulls lens
// coordinates toward the lens centre by 1 - 2 depth. Blended by weight unless post-process.
class MakePanoProgram : public ProgramBase {
public:
    MakePanoProgram(int yuvType, bool postProcess);
    void draw(const float* mvp, const float* texMatrix, GLuint texture, GLuint textureU, GLuint textureV,
              GLuint depthTexture, const DrawableBase& drawable);
    GLint mTextureULoc = -1;
    GLint mTextureVLoc = -1;
    GLint mTextureDLoc = -1;
    bool mPostProcess = false;
    int mYuvColour = 0;  // for the next draws
    YuvColourUniforms mYuvColourLocs;
};

// A lens-grid mesh as the folded flat pass draws it. Under a frame's rotations most triangles land
// whole inside the output, away from its longitude seam and its poles: those are drawn once,
// indexed, each vertex shared with its neighbours. The others are drawn as separate triangles,
// each vertex carrying in attribute 1 the grid position of its triangle's first vertex (a
// triangle across the seam stays whole on that vertex's side), in the output and in the copies
// of it either side. Both lists give the same pixels as drawing every triangle apart three times.
// A triangle that lands wholly inside a polar cap of the flat pass (FoldedMeshProgram's
// kFoldedCapDegrees), under every rotation, is in neither list: that pass draws the caps' rows
// pixel by pixel over whatever the meshes left there.
class FoldedMesh {
public:
    // A triangle is drawn whole when its vertices' output longitudes, under every rotation of the
    // frame, keep this far (radians) from the output's seam and span less than half a turn by
    // this much (the pass blends between neighbouring rotations, whose longitudes lie between
    // theirs). Within the margin the split cannot differ from the shader's own test.
    static constexpr double kWholeMargin = 0.1;

    explicit FoldedMesh(const DrawableBase& mesh);
    FoldedMesh(const FoldedMesh&) = delete;
    FoldedMesh& operator=(const FoldedMesh&) = delete;

    // Sorts the triangles for the rotations the pass is given (`count` row-major 3 x 3 matrices,
    // only the first when `single`) and uploads both lists; the rotations of the last call keep
    // their lists.
    void split(const float* matrices, int count, bool single);
    // Replaces kWholeMargin; half a turn or more draws every triangle apart, the slow way.
    void setWholeMargin(double margin) {
        mWholeMargin = margin;
        mLastRotations.clear();
    }
    const DrawableBase& whole() const { return mWhole; }
    const DrawableBase& apart() const { return mApart; }
    // Leaves out of both lists every triangle that `top`, a mesh of the same grid drawn over this
    // one, draws too with a blend weight of 1 at all three vertices: its pixels are top's alone.
    // nullptr draws every triangle again.
    void hideBeneath(const FoldedMesh* top);
    // Whether every drawable vertex has a blend weight of exactly 1: drawn first, over transparent
    // black, with an opaque picture, the blend then gives the lens's colour as it is.
    bool opaque() const { return mOpaque; }

private:
    DrawableBase mWhole;               // the mesh's vertices, attribute 1 their own positions
    DrawableBase mApart;               // each triangle's vertices apart
    std::vector<uint32_t> mTriangles;  // the drawable triangles' vertex indices, three each
    std::vector<uint8_t> mHidden;      // per drawable triangle: left to the mesh drawn over it
    bool mOpaque = true;
    std::vector<float> mDirections;    // each vertex's grid direction, x y z
    std::vector<float> mLastRotations;
    std::vector<uint32_t> mWholeList, mApartList;
    double mWholeMargin;
};

// What the folded view pass reads in place of a stitched frame: the lens planes of one frame
// set, each lens's map (uploadLensMapTexture) and texture matrix in the meshes' terms, the seam
// depth (0 for none) and the camera-side logo with its map (logoFirstRow 90 or more: no logo).
struct FoldedLenses {
    int yuvType = 2;
    int yuvColour = 0;
    GLuint planes[3] = {0, 0, 0};
    GLuint lensMaps[2] = {0, 0};
    std::array<float, 16> lensMatrices[2] = {};
    GLuint depth = 0;
    GLuint logoMap = 0;
    GLuint logo = 0;
    int logoFirstRow = 90;
    std::array<float, 16> logoMatrix = {};
    // The lens meshes and the logo's as the flat pass draws them.
    FoldedMesh* meshes[2] = {nullptr, nullptr};
    FoldedMesh* logoMesh = nullptr;
};


// Draws one lens mesh straight into an equirectangular target, each vertex moved to the output
// direction that the view pass's rotation would turn to it, so that the lens is sampled once as
// the stitch samples it. The triangles that may cross the output's longitude seam are drawn in the
// copies of the panorama either side too (shift -2 and 2); the caps within kFoldedCapDegrees
// of the output's poles, where the grid's triangles cannot follow a turned pole, are left to the
// per-pixel folded pass.
class FoldedMeshProgram : public ProgramBase {
public:
    static constexpr float kFoldedCapDegrees = 3.0f;
    FoldedMeshProgram(int yuvType, bool singleRotation);
    void draw(float mirror, const float* matrices, int count, const float* texMatrix, GLuint texture,
              GLuint textureU, GLuint textureV, GLuint depthTexture, GLuint stabTexture, int yuvColour,
              const FoldedMesh& mesh, bool blend);
    GLint mTextureULoc = -1, mTextureVLoc = -1, mTextureDLoc = -1, mStabTextureLoc = -1;
    GLint mStabMatrixLoc = -1, mStabMatrixCountLoc = -1, mShiftLoc = -1, mMirrorLoc = -1;
    YuvColourUniforms mYuvColourLocs;
};

// Draws the equirectangular frame on the sphere, turning each direction by up to nine row-major
// 3 x 3 rotations chosen through the row-time map (red channel: readout time 0 to 1).
class StabilizationProgram : public ProgramBase {
public:
    static constexpr int kMaxMatrices = 9;
    // singleRotation: the variant that turns every direction by the first matrix alone.
    // foldedYuvType 0 to 2: the variant that reads the lens pictures of that plane layout
    // through their meshes instead of a stitched frame (drawFolded).
    explicit StabilizationProgram(bool singleRotation = false, int foldedYuvType = -1);
    // count is clamped to 1..9. Without a row map every direction uses the first matrix. When
    // there is nothing for the row map to choose (one matrix, no map, or all of them equal) the
    // draw goes through the single-rotation variant, which gives the same picture.
    void draw(const float* mvp, const float* matrices, int count, GLuint texture, GLuint stabTexture,
              const DrawableBase& drawable);
    // The same view with the stitch folded in: every output pixel samples the lenses once, where
    // its turned direction falls in the lens meshes, instead of a stitched frame that was itself
    // resampled from the lenses. The picture differs from draw over a stitched frame only by
    // that frame's resampling. Variants are made on first use.
    void drawFolded(const float* mvp, const float* matrices, int count, const FoldedLenses& lenses,
                    GLuint stabTexture, const DrawableBase& drawable);
    // The flat equirectangular view (mirror -1 mirrors it) of the folded lenses over the whole
    // current viewport: the lens meshes drawn turned (FoldedMeshProgram), blended as the stitch
    // blends them, and the polar caps through drawFolded. Falls back to drawFolded over the
    // quad alone when the lenses carry no expanded meshes.
    void drawFoldedFlat(float mirror, const float* matrices, int count, const FoldedLenses& lenses,
                        GLuint stabTexture, const DrawableBase& quad);
    // Whether the first `count` row-major 3 x 3 matrices are all the same.
    static bool allEqual(const float* matrices, int count);
    GLint mStabMatrixLoc = -1;
    GLint mStabMatrixCountLoc = -1;
    GLint mStabTextureLoc = -1;
    bool mSingleRotation = false;
    bool mSkipRowMapWhenEqual = true;  // false draws every case through the row map
    bool mFirstLensUnblended = true;   // false blends an opaque first lens of the flat pass too
    std::unique_ptr<StabilizationProgram> mSingle;  // made on first use

private:
    bool skipsRowMap(const float* matrices, int count, GLuint stabTexture) const;
    int mFoldedYuvType = -1;
    std::unique_ptr<StabilizationProgram> mFolded[3];  // per plane layout, made on first use
    std::unique_ptr<FoldedMeshProgram> mMeshPrograms[3][2];  // per plane layout, single rotation
    struct FoldedLocations {
        GLint textureU = -1, textureV = -1, depth = -1, useDepth = -1;
        GLint lensMap[2] = {-1, -1}, lensMatrix[2] = {-1, -1};
        GLint logoMap = -1, logo = -1, logoMatrix = -1, logoFirstRow = -1;
    } mFoldedLocs;
    YuvColourUniforms mYuvColourLocs;
};

// Twelve colour adjustments (0 is neutral for each) and an optional 3-D lookup table, drawn
// over the whole target with the program's own quad.
class ColorAdjustmentsProgram : public ProgramBase {
public:
    enum Parameter {
        BRIGHTNESS = 0,
        EXPOSURE,
        GAMMA,
        CONTRAST,
        HIGHLIGHTS,
        SHADOWS,
        VIBRANCE,
        SATURATION,
        TEMPERATURE,
        TINT,
        CLARITY,
        SHARPNESS,
        PARAMETER_COUNT
    };

    ColorAdjustmentsProgram();
    ~ColorAdjustmentsProgram() override;

    // index 0 to 11; any other index throws std::out_of_range ("Parameter index out of range")
    // and changes nothing. Uploads all twelve values.
    void setParameter(int index, float value);
    // halfFloatRgb: n x n x n RGB half floats, red fastest; null removes the table. The same
    // pointer again uploads nothing. The data must stay valid while it is the current table.
    void setLut(const uint16_t* halfFloatRgb, int n);
    void setTexelSize(float x, float y) {
        mTexelSize[0] = x;
        mTexelSize[1] = y;
    }
    void setFilterIntensity(float intensity) { mFilterIntensity = intensity; }
    void draw(GLuint texture);

    DrawableQuad mQuad;
    GLint mTexelSizeLoc = -1;
    GLuint mUniformBuffer = 0;
    float mValues[PARAMETER_COUNT] = {};
    std::array<float*, PARAMETER_COUNT> mParams{};
    float mTexelSize[2] = {0, 0};
    const uint16_t* mLutData = nullptr;
    float mFilterIntensity = 0.7f;
    GLint mTextureLoc = -1;
    GLint mLutTextureLoc = -1;
    GLint mFilterIntensityLoc = -1;
    GLint mlutEnabledLoc = -1;
    GLuint mTextrueLUTID = 0;
};

// Turns a W x H RGBA frame into one single-channel W x 3H/2 picture, top row first: the luma
// plane, then I420's U and V planes (each W/2 x H/2, packed row after row) or NV12's interleaved
// UV plane. BT.709 full range; each chroma sample is the mean of its 2 x 2 source pixels.
// defines: "#define NV12" for NV12, "" for I420. The caller binds the target and sets the
// viewport to W x 3H/2.
// With "#define PACKED" as well the same bytes go four to a fragment into an RGBA target of
// W/4 x 3H/2 (a quarter of the fragments, and a read-back of whole RGBA pixels); only for the
// sizes packs() accepts.
class RgbaToYuvProgram : public ProgramBase {
public:
    explicit RgbaToYuvProgram(const char* defines);
    // Whether the packed layout holds a width x height picture.
    static bool packs(int width, int height, bool nv12) {
        return width > 0 && height > 0 && height % 2 == 0 && width % (nv12 ? 4 : 8) == 0;
    }
    void draw(GLuint rgbaTexture);
    DrawableQuad mQuad;
};

}  // namespace gf

namespace Editor {

// The mean of two or three textures (all four channels), for the calibration tool.
class BlendPlaneProgram : public gf::ProgramBase {
public:
    BlendPlaneProgram();
    void draw(const float* mvp, const std::vector<GLuint>& textures, const gf::DrawableBase& drawable);
    GLint mTexture1Loc = -1;
    GLint mTexture2Loc = -1;
    GLint mTexCountLoc = -1;
};

}  // namespace Editor
