/*
 * Holds the shader sources and program classes that draw the interface: flat shapes, images, video
 * planes, text, blur and HUD digits. A constructor joins a vertex and a fragment source, mostly
 * through assembleShader with defines that select variants, and looks up its own uniforms only if
 * the program was created. A draw method hands drawWith the textures, matrices and labels, plus a
 * callback that sets the remaining uniforms and issues the geometry. Constructors and draws make
 * GL calls, so they need a current context.
 */
#include "render/InterfacePrograms.h"

#include <array>
#include <string>

#include "render/Matrix4.h"

namespace gf {

namespace {

// Vertex sources. Attribute 0 is the position, attribute 2 the texture coordinate.
const char* const kVertexPlain = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
out vec2 vTextureCoord;
void main() {
    gl_Position = aPosition;
    vTextureCoord = aTextureCoord.xy;
}
)";

// Positions and texture coordinates have separate matrices, so an image can be cropped or flipped
// without moving its rectangle.
const char* const kVertexMatrixTexMatrix = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
uniform mat4 uMVPMatrix;
uniform mat4 uTexMatrix;
out vec2 vTextureCoord;
void main() {
    gl_Position = uMVPMatrix * aPosition;
    vTextureCoord = (uTexMatrix * aTextureCoord).xy;
}
)";

const char* const kVertexMatrix = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
uniform mat4 uMVPMatrix;
out vec2 vTextureCoord;
void main() {
    gl_Position = uMVPMatrix * aPosition;
    vTextureCoord = aTextureCoord.xy;
}
)";

// Passes on two coordinates: vTextureCoord stays fixed to the rectangle and serves the rounded
// mask, while vTextureCoord1 follows the texture matrix and serves the sampling. With a single
// coordinate, cropping the image would also shift its corners.
const char* const kVertexShape = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
uniform mat4 uMVPMatrix;
uniform mat4 uTexMatrix;
out vec2 vTextureCoord;
out vec2 vTextureCoord1;
void main() {
    gl_Position = uMVPMatrix * aPosition;
    vTextureCoord = aTextureCoord.xy;
    vTextureCoord1 = (uTexMatrix * aTextureCoord).xy;
}
)";

const char* const kClearFragment = R"(
precision highp float;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    fragColor = uColor;
}
)";

// Distance of p (pixels from the centre) to a box of half size h with per-corner radii.
#define ROUNDED_BOX_GLSL                                           \
    "float roundedBox(vec2 p, vec2 h, vec4 r) {\n"                 \
    "    float radius = p.x <= 0.0 ? (p.y > 0.0 ? r.x : r.w)\n"    \
    "                              : (p.y > 0.0 ? r.y : r.z);\n"   \
    "    return length(max(abs(p) - h + radius, 0.0)) - radius;\n" \
    "}\n"

// With IS_9_TEXTURE the borders keep their pixel size while the middle stretches. For a texture 40
// wide drawn 200 wide, f.x = 10 samples 0.25, f.x = 100 samples 0.5 and f.x = 190 samples (200 -
// 190) / 40 = 0.25 again: the far border mirrors the near one, so the image's other half is not
// read. The tint applies to rgb only; the alpha of uColor has no effect.
const char* const kImageFragment = R"(
precision highp float;
in vec2 vTextureCoord;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec4 uSize;
out vec4 fragColor;
void main() {
#ifdef IS_9_TEXTURE
    vec2 t = vec2(textureSize(uTexture, 0));
    vec2 f = vTextureCoord * uSize.xy;
    vec2 c;
    c.x = f.x < t.x / 2.0 ? f.x / t.x : (f.x > uSize.x - t.x / 2.0 ? (uSize.x - f.x) / t.x : 0.5);
    c.y = f.y < t.y / 2.0 ? f.y / t.y : (f.y > uSize.y - t.y / 2.0 ? (uSize.y - f.y) / t.y : 0.5);
    vec4 color = texture(uTexture, c);
#else
    vec4 color = texture(uTexture, vTextureCoord);
#endif
    fragColor = vec4(color.rgb * uColor.rgb, color.a);
}
)";

// This string is built at run time from kGlslSampleColor, which is defined further down. That
// order works because the pointer is initialised with a constant, which happens before any dynamic
// initialisation. SAMPLER_TYPE has to be defined ahead of this body.
const std::string kPlaneFragment = std::string(R"(
precision highp float;
in vec2 vTextureCoord;
out vec4 fragColor;
)") + kGlslSampleColor + R"(
void main() {
    vec4 color = sampleColor(vTextureCoord);
#ifndef USE_ALPHA
    color.a = 1.0;
#endif
    fragColor = color;
}
)";

// Unlike the image shader, this one multiplies alpha as well, so the colour's alpha fades the
// text.
const char* const kTextFragment = R"(
precision highp float;
in vec2 vTextureCoord;
uniform sampler2D uTexture;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vTextureCoord) * uColor;
}
)";

// The blur sources carry their own version line because they go to createProgram without
// assembleShader. GLSL requires that line first, so no line break may precede it.
const char* const kGaussianVertex = R"(#version 300 es
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
out vec2 vTextureCoord;
void main() {
    gl_Position = aPosition;
    vTextureCoord = aTextureCoord.xy;
}
)";

// Averages 10 x 10 texels at offsets -5 to 4. The added 1.0 dominates the weights: they run from
// about 1.025 at the centre to 1.0005 at the far corner, so the result is close to a plain box
// average. Dividing by their sum keeps the brightness. Each pixel costs 100 texture reads.
const char* const kGaussianFragment = R"(#version 300 es
precision highp float;
in vec2 vTextureCoord;
uniform sampler2D uTexture0;
out vec4 fragColor;
void main() {
    vec2 s = 1.0 / vec2(textureSize(uTexture0, 0));
    float pi = atan(1.0) * 4.0;
    float sigma = 10.0 * 0.25;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int x = -5; x < 5; ++x) {
        for (int y = -5; y < 5; ++y) {
            float fx = float(x);
            float fy = float(y);
            float weight = 1.0 / (2.0 * pi * sigma * sigma) * exp(-(fx * fx + fy * fy) / (2.0 * sigma * sigma)) + 1.0;
            sum += texture(uTexture0, vTextureCoord + s * vec2(fx, fy)).rgb * weight;
            total += weight;
        }
    }
    // The targets are GL_RGB; alpha is written opaque rather than left undefined.
    fragColor = vec4(sum / total, 1.0);
}
)";

// Draws a number from an atlas of ten equal columns, 0 to 9. uNumber holds the value, the digit
// count and the point's position; a position below 4 adds a gap half a digit wide, which is
// discarded. For (1250, 4, 2) the width is 4.5 digits with the gap from 2 to 2.5. At x = 3.0, k
// becomes 3 and then 2, the digit is 5 and u = (3 + 5 - 2 - 0.5) / 10 = 0.55, the middle of column
// 5.
const char* const kNumberFragment = R"(
precision highp float;
precision highp int;
in vec2 vTextureCoord;
uniform sampler2D uTexture;
uniform ivec4 uNumber;
out vec4 fragColor;
void main() {
    int n = uNumber.x;
    int count = uNumber.y;
    int pointAt = uNumber.z;
    float point = float(pointAt);
    float len = pointAt < 4 ? float(count) + 0.5 : float(count);
    float x = vTextureCoord.x * len;
    if (x > point && x < point + 0.5) discard;
    int digits[4];
    digits[0] = (n / 1000) % 10;
    digits[1] = (n / 100) % 10;
    digits[2] = (n / 10) % 10;
    digits[3] = n % 10;
    bool after = x > point;
    int k = after ? int(floor(x + 0.5)) : int(floor(x));
    if (k > pointAt) k -= 1;
    int digit = digits[clamp(k + 4 - count, 0, 3)];
    float u = (x + float(digit) - float(k) - (after ? 0.5 : 0.0)) / 10.0;
    fragColor = texture(uTexture, vec2(u, vTextureCoord.y));
}
)";

// glUniform4fv reads four floats, so shorter vectors are padded with zeros and further values are
// dropped. Callers may therefore pass a size of just width and height.
std::array<float, 4> vec4Of(const std::vector<float>& values) {
    std::array<float, 4> out = {0, 0, 0, 0};
    for (size_t i = 0; i < values.size() && i < 4; ++i) out[i] = values[i];
    return out;
}

const Matrix4 kIdentity;

}  // namespace

// Shared sampling code, configured by defines placed before it: SAMPLER_TYPE is required, USE_YUV
// enables the conversion, and USE_NV12 takes both chroma values from uTextureU in place of two
// separate planes. Without USE_YUV the texture's colour is returned as it is.
const char* const kGlslSampleColor = R"(
// Frames may come from float buffers: the default low precision would read them as half floats.
precision highp SAMPLER_TYPE;
uniform SAMPLER_TYPE uTexture;
uniform SAMPLER_TYPE uTextureU;
uniform SAMPLER_TYPE uTextureV;
// BT.709 full range. Zero chroma is the byte 128, which an 8-bit texture reads as 128 / 255:
// taking 0.5 for it would tint every pixel by about one level of red and blue.
const float kChromaZero = 128.0 / 255.0;
// 0: the camera's full-range BT.709 above. Otherwise luma starts at uYuvRange.x and is scaled
// by uYuvRange.y, chroma by uYuvRange.z; uYuvCoeff holds the matrix's (R from V, G from U,
// G from V, B from U).
uniform int uYuvKind;
uniform vec4 uYuvRange;
uniform vec4 uYuvCoeff;
vec4 sampleColor(vec2 t) {
#ifdef USE_YUV
    float y = texture(uTexture, t).r;
#ifdef USE_NV12
    vec2 c = texture(uTextureU, t).rg - kChromaZero;
#else
    vec2 c = vec2(texture(uTextureU, t).r, texture(uTextureV, t).r) - kChromaZero;
#endif
    if (uYuvKind != 0) {
        y = (y - uYuvRange.x) * uYuvRange.y;
        c *= uYuvRange.z;
        return vec4(clamp(vec3(y + uYuvCoeff.x * c.y, y - uYuvCoeff.y * c.x - uYuvCoeff.z * c.y,
                               y + uYuvCoeff.w * c.x), 0.0, 1.0), 1.0);
    }
    return vec4(y + 1.5748 * c.y, y - 0.1873 * c.x - 0.4681 * c.y, y + 1.8556 * c.x, 1.0);
#else
    return texture(uTexture, t);
#endif
}
)";

// Fills or outlines a rounded box; uSize holds width, height, border and inner alpha. The box is
// inset by one pixel, so the two-pixel fade gives alpha 0.5 at the rectangle's straight edges. A
// border above 0.1 blends the interior towards the inner alpha: (100, 50, 4, 0) has an inner box
// of half size 48 x 23 and leaves only a ring. uRadius goes left then right for positive y, then
// right then left for negative y.
const char* const kShapeColorBody =
    "\nprecision highp float;\n"
    "in vec2 vTextureCoord;\n"
    "uniform vec4 uColor;\n"
    "uniform vec4 uSize;\n"
    "uniform vec4 uRadius;\n"
    "out vec4 fragColor;\n" ROUNDED_BOX_GLSL
    "void main() {\n"
    "    vec2 p = uSize.xy * (vTextureCoord - 0.5);\n"
    "    float d = roundedBox(p, (uSize.xy - 2.0) / 2.0, uRadius);\n"
    "    float alpha = 1.0 - smoothstep(0.0, 2.0, d);\n"
    "    if (uSize.z > 0.1) {\n"
    "        float di = roundedBox(p, (uSize.xy - uSize.z) / 2.0, uRadius);\n"
    "        float inner = 1.0 - smoothstep(0.0, 2.0, di);\n"
    "        alpha = mix(alpha, uSize.w, inner);\n"
    "    }\n"
    "    fragColor = vec4(uColor.rgb, alpha * uColor.a);\n"
    "}\n";

// The same rounded mask multiplies the texture's alpha. Only the width and height in uSize count
// here.
const char* const kShapeTextureBody =
    "\nprecision highp float;\n"
    "in vec2 vTextureCoord;\n"
    "in vec2 vTextureCoord1;\n"
    "uniform sampler2D uTexture;\n"
    "uniform vec4 uSize;\n"
    "uniform vec4 uRadius;\n"
    "out vec4 fragColor;\n" ROUNDED_BOX_GLSL
    "void main() {\n"
    "    vec2 p = uSize.xy * (vTextureCoord - 0.5);\n"
    "    float d = roundedBox(p, (uSize.xy - 2.0) / 2.0, uRadius);\n"
    "    float alpha = 1.0 - smoothstep(0.0, 2.0, d);\n"
    "    vec4 color = texture(uTexture, vTextureCoord1);\n"
    "    fragColor = vec4(color.rgb, color.a * alpha);\n"
    "}\n";

const char* const kShapeSectorBody = R"(
precision highp float;
in vec2 vTextureCoord;
in vec2 vTextureCoord1;
uniform sampler2D uTexture;
uniform vec4 uSize;
uniform vec4 uRadius;
out vec4 fragColor;
void main() {
    vec2 t = vTextureCoord1;
    if (atan(t.y - 0.5, t.x - 0.5) > -3.1415926 + uSize.x * 2.0 * 3.1415926) discard;
    fragColor = texture(uTexture, t);
}
)";

// uSize is a window here and not a size: x and y bound the horizontal coordinate, z and w bound
// one minus the vertical one. (0, 0.45, 0, 1) keeps the left 45 % at full height.
const char* const kShapeCropBody = R"(
precision highp float;
in vec2 vTextureCoord;
in vec2 vTextureCoord1;
uniform sampler2D uTexture;
uniform vec4 uSize;
uniform vec4 uRadius;
out vec4 fragColor;
void main() {
    vec2 t = vTextureCoord1;
    if (t.x < uSize.x || t.x > uSize.y || 1.0 - t.y < uSize.z || 1.0 - t.y > uSize.w) discard;
    fragColor = texture(uTexture, t);
}
)";

// The vertex source has no matrix, so the geometry's positions are used directly as clip
// coordinates.
ClearProgram::ClearProgram() {
    mTextureTarget = 0;
    const std::string vs = assembleShader({}, kVertexPlain);
    const std::string fs = assembleShader({}, kClearFragment);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mColorLoc = glGetUniformLocation(mProgram, "uColor");
}

// A null body selects the plain colour shape. The bodies share their uniform names, but the
// meaning of uSize depends on the body, so callers must pass values that suit it. A uniform the
// body does not use gets location -1, which glUniform calls ignore.
ShapeProgram::ShapeProgram(const char* fragmentBody) {
    mTextureTarget = 0;
    const std::string vs = assembleShader({}, kVertexShape);
    const std::string fs = assembleShader({}, fragmentBody ? fragmentBody : kShapeColorBody);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mColorLoc = glGetUniformLocation(mProgram, "uColor");
    mSizeLoc = glGetUniformLocation(mProgram, "uSize");
    mRadiusLoc = glGetUniformLocation(mProgram, "uRadius");
}

void ShapeProgram::draw(const float* mvp, const std::vector<float>& color, const std::vector<float>& size,
                        const std::vector<float>& radius, const DrawableBase& drawable) {
    drawWith({.startLabel = "ShapeProgram drawElements start",
              .mvp = mvp,
              .drawLabel = "ShapeProgram glDrawArrays"},
             [&] {
                 // glUniform calls act on the program in use, so these values are set in the
                 // callback, next to the draw itself.
                 glUniform4fv(mColorLoc, 1, vec4Of(color).data());
                 glUniform4fv(mSizeLoc, 1, vec4Of(size).data());
                 glUniform4fv(mRadiusLoc, 1, vec4Of(radius).data());
                 drawable.drawElements();
             });
}

void ShapeProgram::drawTexture(const float* mvp, const float* texMatrix, GLuint texture,
                               const std::vector<float>& size, const std::vector<float>& radius,
                               const DrawableBase& drawable) {
    // The texture stays bound after the draw.
    drawWith({.startLabel = "ShapeProgram drawElements start",
              .textureTarget = GL_TEXTURE_2D,
              .texture = texture,
              .mvp = mvp,
              .texMatrix = texMatrix,
              .drawLabel = "ShapeProgram glDrawArrays"},
             [&] {
                 glUniform4fv(mSizeLoc, 1, vec4Of(size).data());
                 glUniform4fv(mRadiusLoc, 1, vec4Of(radius).data());
                 drawable.drawElements();
             });
}

// Shorthand with an untransformed texture and square corners, used by the HUD gauges, whose sector
// and crop bodies do not use the radii.
void ShapeProgram::drawTexture(const float* mvp, GLuint texture, const std::vector<float>& size,
                               const DrawableBase& drawable) {
    drawTexture(mvp, kIdentity.data(), texture, size, {0, 0, 0, 0}, drawable);
}

ImageProgram::ImageProgram(bool nineTexture) {
    mTextureTarget = 0;
    const std::string vs = assembleShader({}, kVertexMatrixTexMatrix);
    // The variant is fixed when the shader is compiled, so nine-part and plain images need
    // separate program objects.
    const std::string fs = assembleShader({nineTexture ? "IS_9_TEXTURE" : nullptr}, kImageFragment);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mColorLoc = glGetUniformLocation(mProgram, "uColor");
    mSizeLoc = glGetUniformLocation(mProgram, "uSize");
}

void ImageProgram::draw(const float* mvp, const float* texMatrix, GLuint texture,
                        const std::vector<float>& color, const std::vector<float>& size,
                        const DrawableBase& drawable) {
    drawWith({.startLabel = "ImageProgram drawElements begin",
              .useLabel = nullptr,
              .textureTarget = GL_TEXTURE_2D,
              .texture = texture,
              .bindLabel = nullptr,
              .mvp = mvp,
              .texMatrix = texMatrix,
              .matrixLabel = nullptr,
              .unbindTarget = GL_TEXTURE_2D,
              .endLabel = "ImageProgram drawElements end"},
             [&] {
                 glUniform4fv(mColorLoc, 1, vec4Of(color).data());
                 // Uniform values persist in the program, so an empty size keeps the last one set.
                 // Only the nine-part variant reads it.
                 if (!size.empty()) glUniform4fv(mSizeLoc, 1, vec4Of(size).data());
                 drawable.drawElements();
             });
}

// yuvType 0 samples plain colour, 2 reads luma plus interleaved chroma, and other values read
// three separate planes. Without useAlpha the shader writes alpha 1 and draw turns blending off.
PlaneProgram::PlaneProgram(bool useAlpha, int yuvType) : mUseAlpha(useAlpha) {
    mTextureTarget = GL_TEXTURE_2D;
    const std::string vs = assembleShader({}, kVertexMatrixTexMatrix);
    const std::string fs =
        assembleShader({"SAMPLER_TYPE sampler2D", useAlpha ? "USE_ALPHA" : nullptr,
                        yuvType != 0 ? "USE_YUV" : nullptr, yuvType == 2 ? "USE_NV12" : nullptr},
                       kPlaneFragment.c_str());
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mTextureULoc = glGetUniformLocation(mProgram, "uTextureU");
    mTextureVLoc = glGetUniformLocation(mProgram, "uTextureV");
    mYuvColourLocs.locate(mProgram);
}

void YuvColourUniforms::locate(GLuint program) {
    mKind = glGetUniformLocation(program, "uYuvKind");
    mRange = glGetUniformLocation(program, "uYuvRange");
    mCoeff = glGetUniformLocation(program, "uYuvCoeff");
}

// Colour 0 selects the shader's built-in matrix, so range and coefficients are not sent. 1 is
// limited-range BT.709, 2 limited BT.601, 3 full BT.601, and other values mean full BT.709. The
// program must be in use when this is called.
void YuvColourUniforms::apply(int colour) const {
    // A program without the YUV branch has no such uniform, so there is nothing to set.
    if (mKind < 0) return;
    glUniform1i(mKind, colour);
    if (colour == 0) return;
    const bool limited = colour == 1 || colour == 2;
    const bool bt601 = colour == 2 || colour == 3;
    if (limited) {
        // Limited luma spans bytes 16 to 235 and chroma 224 steps: byte 16 maps to 0 and byte 235
        // to 219 / 255 x 255 / 219 = 1.
        glUniform4f(mRange, 16.0f / 255.0f, 255.0f / 219.0f, 255.0f / 224.0f, 0.0f);
    } else {
        glUniform4f(mRange, 0.0f, 1.0f, 1.0f, 0.0f);
    }
    if (bt601) {
        glUniform4f(mCoeff, 1.402f, 0.344136f, 0.714136f, 1.772f);
    } else {
        glUniform4f(mCoeff, 1.5748f, 0.187324f, 0.468124f, 1.8556f);
    }
}

void PlaneProgram::draw(const float* mvp, const float* texMatrix, GLuint texture, GLuint textureU,
                        GLuint textureV, const DrawableBase& drawable) {
    drawWith({.startLabel = "PlaneProgram drawElements start",
              .textureTarget = mTextureTarget,
              .texture = texture,
              .blending = mUseAlpha ? DrawSteps::Blending::Alpha : DrawSteps::Blending::Off,
              .mvp = mvp,
              .texMatrix = texMatrix,
              .drawLabel = "PlaneProgram glDrawArrays",
              .unbindTarget = mTextureTarget},
             [&] {
                 // The colour settings are sent with each draw, so a change to mYuvColour takes
                 // effect on the next one.
                 mYuvColourLocs.apply(mYuvColour);
                 bindChromaPlanes(textureU, textureV, mTextureULoc, mTextureVLoc, "glBindTexture textureU",
                                  "glBindTexture textureV");
                 drawable.drawElements();
             });
}

TextProgram::TextProgram() {
    mTextureTarget = GL_TEXTURE_2D;
    const std::string vs = assembleShader({}, kVertexMatrix);
    const std::string fs = assembleShader({}, kTextFragment);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mColorLoc = glGetUniformLocation(mProgram, "uColor");
}

void TextProgram::draw(const float* mvp, GLuint texture, const std::vector<float>& color,
                       const DrawableBase& drawable) {
    drawWith({.startLabel = "TextProgram drawElements start",
              .textureTarget = mTextureTarget,
              .texture = texture,
              .mvp = mvp,
              .drawLabel = "TextProgram glDrawArrays",
              .unbindTarget = mTextureTarget},
             [&] {
                 glUniform4fv(mColorLoc, 1, vec4Of(color).data());
                 drawable.drawElements();
             });
}

GaussianProgram::GaussianProgram() {
    mTextureTarget = GL_TEXTURE_2D;
    mVertexSource = kGaussianVertex;
    mFragmentSource = kGaussianFragment;
    // The complete sources go straight to createProgram. The shader derives its texel step from
    // the texture's size, so no uniform of its own has to be looked up.
    mProgram = createProgram(mVertexSource, mFragmentSource);
    initUniforms();
}

void GaussianProgram::draw(GLuint texture, const DrawableBase& drawable) {
    // The blur sources have no matrices (both locations are -1), so the identities set nothing.
    drawWith({.startLabel = "GaussianProgram drawElements start",
              .textureTarget = mTextureTarget,
              .texture = texture,
              .blending = DrawSteps::Blending::Off,
              .mvp = kIdentity.data(),
              .texMatrix = kIdentity.data(),
              .drawLabel = "GaussianProgram glDrawArrays",
              .unbindTarget = mTextureTarget},
             [&] { drawable.drawElements(); });
}

NumberProgram::NumberProgram() {
    mTextureTarget = GL_TEXTURE_2D;
    const std::string vs = assembleShader({}, kVertexMatrix);
    const std::string fs = assembleShader({}, kNumberFragment);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mNumberLoc = glGetUniformLocation(mProgram, "uNumber");
}

// Expects the value, digit count, point position and an unused fourth entry, as hudDistanceDigits
// and hudSpeedDigits produce them. A point position of 4 or more draws no gap.
void NumberProgram::draw(const float* mvp, GLuint atlas, const std::vector<int>& number,
                         const DrawableBase& drawable) {
    drawWith({.startLabel = "NumberProgram drawElements start",
              .textureTarget = mTextureTarget,
              .texture = atlas,
              .mvp = mvp,
              .drawLabel = "NumberProgram glDrawArrays",
              .unbindTarget = mTextureTarget},
             [&] {
                 // uNumber is an ivec4, so it needs the integer setter; the float one would raise
                 // a GL error and leave the number unchanged. Missing entries become 0.
                 GLint values[4] = {0, 0, 0, 0};
                 for (size_t i = 0; i < number.size() && i < 4; ++i) values[i] = number[i];
                 glUniform4iv(mNumberLoc, 1, values);
                 drawable.drawElements();
             });
}

}  // namespace gf
