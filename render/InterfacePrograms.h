#pragma once
// The programs the widget toolkit, the HUD and the flat passes draw with. Each is built once by
// its owner on the GL thread and drawn there. After a draw, vertex array 0 and program 0 are
// bound again; textures on other units than the last used stay bound.
#include <vector>

#include "gl/ProgramBase.h"
#include "render/DrawableBase.h"

namespace gf {

// The colour layouts of frame planes: one RGBA texture, three planes, or Y plus interleaved UV.
enum YuvType { YUV_TYPE_RGBA = 0, YUV_TYPE_I420 = 1, YUV_TYPE_NV12 = 2 };

// Fragment bodies of ShapeProgram.
extern const char* const kShapeColorBody;    // rounded box (with optional rim) in uColor
extern const char* const kShapeTextureBody;  // rounded box clipping a texture
extern const char* const kShapeSectorBody;   // pie sector growing clockwise with uSize.x (HUD)
extern const char* const kShapeCropBody;     // rectangular window uSize = (u0, u1, v0, v1) (HUD)

// A solid fill in uColor; built by the render context, drawn by nobody.
class ClearProgram : public ProgramBase {
public:
    ClearProgram();
    GLint mColorLoc = -1;
};

// Rounded shapes: size = (width, height, rim width, inner opacity) in pixels, radius = corner radii
// (bottom-left, bottom-right, top-right, top-left) on the render context's plane.
class ShapeProgram : public ProgramBase {
public:
    explicit ShapeProgram(const char* fragmentBody);
    void draw(const float* mvp, const std::vector<float>& color, const std::vector<float>& size,
              const std::vector<float>& radius, const DrawableBase& drawable);
    void drawTexture(const float* mvp, const float* texMatrix, GLuint texture, const std::vector<float>& size,
                     const std::vector<float>& radius, const DrawableBase& drawable);
    // Identity texture matrix and square corners.
    void drawTexture(const float* mvp, GLuint texture, const std::vector<float>& size,
                     const DrawableBase& drawable);
    GLint mColorLoc = -1;
    GLint mSizeLoc = -1;
    GLint mRadiusLoc = -1;
};

// Images tinted by uColor.rgb; the nine-patch variant stretches the texture's middle row and
// column and uses its halves as corners. size is (drawn width, drawn height, 0, 0) for a
// nine-patch and empty otherwise (uSize then keeps its value).
class ImageProgram : public ProgramBase {
public:
    explicit ImageProgram(bool nineTexture);
    void draw(const float* mvp, const float* texMatrix, GLuint texture, const std::vector<float>& color,
              const std::vector<float>& size, const DrawableBase& drawable);
    GLint mColorLoc = -1;
    GLint mSizeLoc = -1;
};

// Textured planes from RGBA or YUV planes (BT.709 full range). Without useAlpha the output is
// opaque and blending is off.
// The uniforms of kGlslSampleColor that say how the YUV planes stand for colours (the values of
// StitchVideo::YuvColour). A program that never applies them reads the camera's full-range
// BT.709.
struct YuvColourUniforms {
    void locate(GLuint program);
    // The program in use.
    void apply(int colour) const;
    GLint mKind = -1, mRange = -1, mCoeff = -1;
};

class PlaneProgram : public ProgramBase {
public:
    PlaneProgram(bool useAlpha, int yuvType);
    void draw(const float* mvp, const float* texMatrix, GLuint texture, GLuint textureU, GLuint textureV,
              const DrawableBase& drawable);
    bool mUseAlpha = false;
    GLint mTextureULoc = -1;
    GLint mTextureVLoc = -1;
    int mYuvColour = 0;  // for the next draws
    YuvColourUniforms mYuvColourLocs;
};

// Text textures multiplied by a colour.
class TextProgram : public ProgramBase {
public:
    TextProgram();
    void draw(const float* mvp, GLuint texture, const std::vector<float>& color,
              const DrawableBase& drawable);
    GLint mColorLoc = -1;
};

// The near-flat 10 x 10 blur of modal layers, drawn on a full-target quad into GL_RGB targets.
class GaussianProgram : public ProgramBase {
public:
    GaussianProgram();
    void draw(GLuint texture, const DrawableBase& drawable);
    const char* mVertexSource = nullptr;
    const char* mFragmentSource = nullptr;
};

// Digits from an atlas of ten equal cells: number = (n, digit count, decimal point position, -).
class NumberProgram : public ProgramBase {
public:
    NumberProgram();
    void draw(const float* mvp, GLuint atlas, const std::vector<int>& number, const DrawableBase& drawable);
    GLint mNumberLoc = -1;
};

// The GLSL shared by the programs that read YUV planes: declares uTexture, uTextureU and
// uTextureV at high precision and the function sampleColor(vec2), honouring USE_YUV and USE_NV12.
extern const char* const kGlslSampleColor;

}  // namespace gf
