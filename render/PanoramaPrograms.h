#pragma once
// The programs that turn camera frames into pictures: stitching a lens mesh into the
// equirectangular panorama, drawing it on the sphere with rolling-shutter stabilisation, the
// colour adjustments with a 3-D lookup table, RGBA to YUV planes for the encoder, and the blend
// of two or three textures for calibration. GL thread only (the UI thread in practice).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

// Draws the equirectangular frame on the sphere, turning each direction by up to nine row-major
// 3 x 3 rotations chosen through the row-time map (red channel: readout time 0 to 1).
class StabilizationProgram : public ProgramBase {
public:
    static constexpr int kMaxMatrices = 9;
    // singleRotation: the variant that turns every direction by the first matrix alone.
    explicit StabilizationProgram(bool singleRotation = false);
    // count is clamped to 1..9. Without a row map every direction uses the first matrix. When
    // there is nothing for the row map to choose (one matrix, no map, or all of them equal) the
    // draw goes through the single-rotation variant, which gives the same picture.
    void draw(const float* mvp, const float* matrices, int count, GLuint texture, GLuint stabTexture,
              const DrawableBase& drawable);
    // Whether the first `count` row-major 3 x 3 matrices are all the same.
    static bool allEqual(const float* matrices, int count);
    GLint mStabMatrixLoc = -1;
    GLint mStabMatrixCountLoc = -1;
    GLint mStabTextureLoc = -1;
    bool mSingleRotation = false;
    bool mSkipRowMapWhenEqual = true;  // false draws every case through the row map
    std::unique_ptr<StabilizationProgram> mSingle;  // made on first use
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
