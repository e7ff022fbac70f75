/*
 * Builds the shaders that stitch, stabilise, grade, convert and mix pictures, and the draw calls
 * that feed them. A stabilised view is made in one of two ways: each output pixel looks up its
 * source position, or the lens meshes are moved to their turned places and just the polar caps are
 * done by pixel. For the second way FoldedMesh sorts its triangles on the CPU, and its split must
 * run before FoldedMeshProgram draws. Programs for special cases are made on first use and kept.
 * Rotations are row-major and are transposed on upload.
 */
#include "render/PanoramaPrograms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "base/Log.h"
#include "gl/GlCapabilities.h"

namespace gf {

namespace {

using Matrix4Data = std::array<float, 16>;

// Samplers default to low precision, which Mesa reads as half floats: the seam depth, the row
// map and float frame buffers need every bit, so each program here declares highp samplers.
const char* const kMakePanoVertex = R"(
precision highp sampler2D;
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
uniform mat4 uMVPMatrix;
uniform mat4 uTexMatrix;
uniform sampler2D uTextureD;
out vec2 vTextureCoord;
out float vAlpha;
void main() {
    // The seam-depth texture covers the output frame, top row first.
    vec2 uva = vec2((aPosition.x + 1.0) / 2.0, 1.0 - (aPosition.y + 1.0) / 2.0);
    float depth = texture(uTextureD, uva).r;
    gl_Position = uMVPMatrix * vec4(aPosition.x, aPosition.y, 0.0, 1.0);
    vec4 t = aTextureCoord;
    t.xy = (t.xy - 0.5) * (1.0 - 2.0 * depth) + 0.5;
    t = uTexMatrix * t;
    vTextureCoord = t.xy;
    vAlpha = aTextureCoord.z;
}
)";

const std::string kMakePanoFragment = std::string(R"(
precision highp float;
in vec2 vTextureCoord;
in float vAlpha;
out vec4 fragColor;
)") + kGlslSampleColor + R"(
void main() {
    vec4 color = sampleColor(vTextureCoord);
#ifdef USE_FOR_POST_PROCESS
    color.a = 1.0;
#else
    color.a = color.a * vAlpha;
#endif
    fragColor = color;
}
)";

// Latitude runs from -90 degrees at v = 0 to 90 at v = 1. At u = 0.25, v = 0.5 the longitude is pi
// / 2, which the fragment shader turns into the direction (-1, 0, 0); with an identity rotation
// toEquirect gives back u = 0.25, so the picture stays where it is.
const char* const kStabilizationVertex = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec2 aTextureCoord;
uniform mat4 uMVPMatrix;
out vec2 vLonLat;
void main() {
    gl_Position = uMVPMatrix * aPosition;
    vLonLat = vec2(aTextureCoord.x * 6.2831853072, aTextureCoord.y * 3.1415926536 - 1.5707963268);
}
)";

// The source position each output direction reads: the direction turned by the row's rotation,
// the row found through the row-time map (read where the middle row's rotation puts it).
const char* const kStabilizationHead = R"(
precision highp float;
precision highp sampler2D;
precision highp int;
in vec2 vLonLat;
uniform sampler2D uStabTexture;
uniform mat3 uStabMatrix[9];
uniform int uStabMatrixCount;
out vec4 fragColor;
vec2 toEquirect(vec3 p) {
    return vec2(atan(p.x, -p.z) / 6.2831853072 + 0.5, asin(p.y) / 3.1415926536 + 0.5);
}
vec2 sourcePosition() {
    float lon = vLonLat.x;
    float lat = vLonLat.y;
    vec3 d = vec3(-cos(lat) * sin(lon), sin(lat), cos(lat) * cos(lon));
#ifdef SINGLE_ROTATION
    // Every row of the picture turned alike: the row map has nothing to choose.
    vec3 p = uStabMatrix[0] * d;
#else
    int count = clamp(uStabMatrixCount, 1, 9);
    float w = texture(uStabTexture, toEquirect(uStabMatrix[count / 2] * d)).r * float(count - 1);
    int i0 = clamp(int(floor(w)), 0, count - 1);
    int i1 = clamp(int(ceil(w)), 0, count - 1);
    vec3 p = mix(uStabMatrix[i0] * d, uStabMatrix[i1] * d, w - floor(w));
#endif
    p.y = clamp(p.y, -1.0, 1.0);
    return toEquirect(p);
}
)";

// The shared head finds the source position and this adds the one read of the frame. With nine
// rotations a row time of 0.3 gives w = 2.4, so the direction is turned by matrices 2 and 3 and
// mixed 0.6 to 0.4. When w is whole both indices are equal. The height is clamped to -1..1 because
// asin is undefined outside it.
const std::string kStabilizationFragment = std::string(kStabilizationHead) + R"(
uniform sampler2D uTexture;
void main() {
    fragColor = texture(uTexture, sourcePosition());
}
)";

// The same view drawn straight from the lens pictures: at the source position the lens meshes
// are evaluated as their triangles would have been rasterised into the stitched frame (each
// lens map holds a mesh vertex's lens position, blend weight and whether the grid quad it opens
// is drawn), the seam depth applied at the triangle's vertices, and the lenses and the
// camera-side logo blended as the stitch blends them: lens 1, lens 0 over it, the logo on top.
const std::string kFoldedStabilizationFragment = std::string(kStabilizationHead) + kGlslSampleColor + R"(
uniform sampler2D uLensMap0;
uniform sampler2D uLensMap1;
uniform mat4 uLensMatrix0;
uniform mat4 uLensMatrix1;
uniform sampler2D uTextureD;
uniform bool uUseDepth;
uniform sampler2D uLogoMap;
uniform sampler2D uLogo;
uniform mat4 uLogoMatrix;
uniform int uLogoFirstRow;  // above 89: no logo
// The grid triangle under the source position: its vertices (column, row; rows from the zenith)
// and the position's barycentric weights in it, with the seam depth at each vertex.
ivec2 gA;
ivec2 gB;
ivec2 gC;
vec3 gWeights;
vec3 gDepth;
float depthAt(ivec2 g) {
    return texture(uTextureD, vec2(float(g.x) / 180.0, 1.0 - float(g.y) / 90.0)).r;
}
void locate(vec2 uv) {
    float gx = clamp(uv.x, 0.0, 1.0) * 180.0;
    float gy = clamp(1.0 - uv.y, 0.0, 1.0) * 90.0;
    gA = ivec2(min(int(gx), 179), min(int(gy), 89));
    vec2 f = vec2(gx, gy) - vec2(gA);
    // Each quad is split along the diagonal from its first vertex to the opposite one.
    if (f.y >= f.x) {
        gB = gA + ivec2(0, 1);
        gC = gA + ivec2(1, 1);
        gWeights = vec3(1.0 - f.y, f.y - f.x, f.x);
    } else {
        gB = gA + ivec2(1, 1);
        gC = gA + ivec2(1, 0);
        gWeights = vec3(1.0 - f.x, f.y, f.x - f.y);
    }
    gDepth = uUseDepth ? vec3(depthAt(gA), depthAt(gB), depthAt(gC)) : vec3(0.0);
}
// A mesh's picture position (xy) and blend weight (z) at the located point; z < 0 where the
// mesh draws no quad there.
vec3 meshAt(sampler2D map, mat4 m, vec3 depth) {
    vec4 a = texelFetch(map, gA, 0);
    if (a.w < 0.5) return vec3(0.0, 0.0, -1.0);
    vec4 b = texelFetch(map, gB, 0);
    vec4 c = texelFetch(map, gC, 0);
    vec2 t = gWeights.x * ((a.xy - 0.5) * (1.0 - 2.0 * depth.x) + 0.5) +
             gWeights.y * ((b.xy - 0.5) * (1.0 - 2.0 * depth.y) + 0.5) +
             gWeights.z * ((c.xy - 0.5) * (1.0 - 2.0 * depth.z) + 0.5);
    float w = dot(gWeights, vec3(a.z, b.z, c.z));
    return vec3((m * vec4(t, w, 1.0)).xy, w);
}
// The alpha blend of the stitch, for colour and alpha alike.
vec4 over(vec4 dst, vec4 colour, float weight) {
    float a = clamp(colour.a * weight, 0.0, 1.0);
    return vec4(colour.rgb * a + dst.rgb * (1.0 - a), a * a + dst.a * (1.0 - a));
}
void main() {
    locate(sourcePosition());
    vec4 result = vec4(0.0);
    vec3 lens0 = meshAt(uLensMap0, uLensMatrix0, gDepth);
    vec4 colour0 = lens0.z >= 0.0 ? sampleColor(lens0.xy) : vec4(0.0);
    // Where lens 0 covers with its full weight lens 1 does not show.
    if (lens0.z < 0.0 || colour0.a * lens0.z < 1.0) {
        vec3 lens1 = meshAt(uLensMap1, uLensMatrix1, gDepth);
        if (lens1.z >= 0.0) result = over(result, sampleColor(lens1.xy), lens1.z);
    }
    if (lens0.z >= 0.0) result = over(result, colour0, lens0.z);
    if (gA.y >= uLogoFirstRow) {
        vec3 logo = meshAt(uLogoMap, uLogoMatrix, vec3(0.0));
        if (logo.z >= 0.0) result = over(result, texture(uLogo, logo.xy), logo.z);
    }
    fragColor = result;
}
)";

// The folded flat pass: a lens mesh's vertex moved from its grid position (the source direction
// the view pass reads) to the output direction that the rotations turn to it: its output
// longitude (0 to 2 pi) and latitude, found per vertex. Not once a frame into a float texture
// that the vertices read: a texture this context has just drawn makes the software renderer
// finish that pass before it can shade them, which costs more than the trigonometry.
const char* const kOutputLonLat = R"(
uniform sampler2D uStabTexture;
uniform mat3 uStabMatrix[9];
uniform int uStabMatrixCount;
vec2 outputLonLat(vec2 grid) {
    vec2 uv = vec2((grid.x + 1.0) / 2.0, 1.0 - (grid.y + 1.0) / 2.0);  // the zenith at v = 1
    float lon = (uv.x - 0.5) * 6.2831853072;
    float lat = (uv.y - 0.5) * 3.1415926536;
    vec3 p = vec3(sin(lon) * cos(lat), sin(lat), -cos(lon) * cos(lat));
#ifdef SINGLE_ROTATION
    mat3 m = uStabMatrix[0];
#else
    int count = clamp(uStabMatrixCount, 1, 9);
    float w = texture(uStabTexture, uv).r * float(count - 1);
    int i0 = clamp(int(floor(w)), 0, count - 1);
    int i1 = clamp(int(ceil(w)), 0, count - 1);
    float f = w - floor(w);
    mat3 m = uStabMatrix[i0] * (1.0 - f) + uStabMatrix[i1] * f;
#endif
    vec3 d = normalize(inverse(m) * p);
    float outLon = atan(-d.x, d.z);
    if (outLon < 0.0) outLon += 6.2831853072;
    return vec2(outLon, asin(clamp(d.y, -1.0, 1.0)));
}
)";

// Goes the other way from the pixel shaders: it starts at a source position and uses the inverse
// rotation to find where that lands in the output. Take a triangle whose first vertex is at
// longitude 0.1 and another at 6.2: the second moves to -0.083, clip x about -1.03, just past the
// left edge, and the copy shifted by 2 shows that part at the right edge.
const std::string kFoldedMeshVertex = std::string(R"(
precision highp float;
precision highp sampler2D;
precision highp int;
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aFirst;
layout(location = 2) in vec4 aTextureCoord;
uniform mat4 uTexMatrix;
uniform sampler2D uTextureD;
uniform float uShift;
uniform float uMirror;
out vec2 vTextureCoord;
out float vAlpha;
)") + kOutputLonLat + R"(
void main() {
    vec2 self = outputLonLat(aPosition.xy);
    float first = outputLonLat(aFirst.xy).x;
    // The triangle stays whole on the side of its first vertex.
    if (self.x - first > 3.1415926536) self.x -= 6.2831853072;
    if (first - self.x > 3.1415926536) self.x += 6.2831853072;
    gl_Position = vec4((self.x / 3.1415926536 - 1.0 + uShift) * uMirror, self.y / 1.5707963268, 0.0, 1.0);
    // As the stitch: the seam depth read at the grid position, then the lens's matrix.
    vec2 uva = vec2((aPosition.x + 1.0) / 2.0, 1.0 - (aPosition.y + 1.0) / 2.0);
    float depth = texture(uTextureD, uva).r;
    vec4 t = aTextureCoord;
    t.xy = (t.xy - 0.5) * (1.0 - 2.0 * depth) + 0.5;
    t = uTexMatrix * t;
    vTextureCoord = t.xy;
    vAlpha = aTextureCoord.z;
}
)";

const char* const kColorVertex = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
out vec2 vTextureCoord;
void main() {
    gl_Position = aPosition;
    vTextureCoord = aTextureCoord.xy;
}
)";

// With all twelve values at 0 the adjustment steps leave the colour as it was. Each step works on
// the result of the one before, so their order shapes the picture. Clarity and sharpness compare
// the unadjusted source with its own neighbourhood and add the difference to the adjusted colour.
// The block holds plain floats, which std140 packs without gaps, so its order must match the array
// uploaded by setParameter.
const char* const kColorFragment = R"(
precision highp float;
precision highp sampler2D;
precision highp sampler3D;
in vec2 vTextureCoord;
layout(std140) uniform AdjustmentParams {
    float u_brightness;
    float u_exposure;
    float u_gamma;
    float u_contrast;
    float u_highlights;
    float u_shadows;
    float u_vibrance;
    float u_saturation;
    float u_temperature;
    float u_tint;
    float u_clarity;
    float u_sharpness;
};
uniform vec2 u_texelSize;
uniform sampler2D uTexture;
uniform sampler3D lutTexture;
uniform float filterIntensity;
uniform bool ulutEnabled;
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
void main() {
    vec4 s = texture(uTexture, vTextureCoord);
    vec3 c = s.rgb;
    c = c * pow(2.0, u_exposure / 2.0);
    c = c + 0.3 * u_brightness;
    c = (c - 0.5) * (0.5 * u_contrast + 1.0) + 0.5;
    c = c * (1.0 + 0.3 * u_gamma);
    float l = luma(c);
    c = c + smoothstep(0.5, 1.0, l) * 0.25 * u_highlights;
    float k = clamp((0.4 - l) / 0.4, 0.0, 1.0);
    c = c + k * k * (3.0 - 2.0 * k) * 0.5 * u_shadows;
    c.r += 0.05 * u_temperature;
    c.b -= 0.05 * u_temperature;
    c.g += 0.025 * u_tint;
    if (u_vibrance != 0.0) {
        float avg = (c.r + c.g + c.b) / 3.0;
        float mx = max(c.r, max(c.g, c.b));
        float a = (mx - avg) * (-3.0 * u_vibrance);
        c = mix(c, vec3(mx), a);
    }
    c = mix(vec3(luma(c)), c, u_saturation + 1.0);
    if (u_clarity > 0.0) {
        vec3 b5 = vec3(0.0);
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                b5 += texture(uTexture, vTextureCoord + vec2(float(i), float(j)) * u_texelSize * 2.0).rgb;
        b5 /= 25.0;
        c = c + luma(s.rgb - b5) * 0.5 * u_clarity;
    }
    if (u_sharpness > 0.0) {
        vec3 b3 = vec3(0.0);
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                b3 += texture(uTexture, vTextureCoord + vec2(float(i), float(j)) * u_texelSize).rgb;
        b3 /= 9.0;
        c = c + (s.rgb - b3) * u_sharpness;
    }
    if (ulutEnabled && filterIntensity > 0.0) {
        // Entry i of an n-entry axis holds the colour for i / (n - 1): sample at its centre.
        float n = float(textureSize(lutTexture, 0).x);
        vec3 t = clamp(c, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n;
        c = mix(c, texture(lutTexture, t).rgb, filterIntensity);
    }
    fragColor = vec4(clamp(c, 0.0, 1.0), s.a);
}
)";

// No texture coordinates are passed on: the fragment shader works from gl_FragCoord, so the
// viewport must start at (0, 0) and cover the whole output layout.
const char* const kRgbaToYuvVertex = R"(
layout(location = 0) in vec4 aPosition;
void main() {
    gl_Position = aPosition;
}
)";

// Lays out a YUV picture in one target, luma in the first H rows and chroma after them. For an 8 x
// 4 picture in the unpacked planar form, fragment (5, 4) gives k = 1 and m = 1, U sample 1 of
// chroma row 1. Fragment (0, 5) gives k = 2, past the two U rows, and becomes row 0 of V. Places
// beyond the V plane get the neutral 0.5. The weights are those of BT.709 in full range.
const char* const kRgbaToYuvFragment = R"(
precision highp float;
precision highp sampler2D;
precision highp int;
uniform sampler2D uTexture;
out vec4 fragColor;
ivec2 gSize;
// Pixel (x, j) of the picture, j counted from the top.
vec3 pixel(int x, int j) {
#ifndef PACKED
    // Only an odd size reaches past the last column or row.
    x = min(x, gSize.x - 1);
    j = min(j, gSize.y - 1);
#endif
#ifdef UPSIDEDOWN
    return texelFetch(uTexture, ivec2(x, j), 0).rgb;
#else
    return texelFetch(uTexture, ivec2(x, gSize.y - 1 - j), 0).rgb;
#endif
}
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
// The mean of chroma sample m's 2 x 2 source pixels in chroma row k.
vec3 chromaMean(int m, int k) {
    return (pixel(2 * m, 2 * k) + pixel(2 * m + 1, 2 * k) + pixel(2 * m, 2 * k + 1) + pixel(2 * m + 1, 2 * k + 1)) *
           0.25;
}
float chromaU(vec3 c) {
    return dot(c, vec3(-0.1146, -0.3854, 0.5)) + 0.5;
}
float chromaV(vec3 c) {
    return dot(c, vec3(0.5, -0.4542, -0.0458)) + 0.5;
}
#ifdef PACKED
// Each fragment writes four consecutive bytes of the picture, one a channel: the target is
// W/4 x 3H/2 RGBA. Only for an even height and a width that splits every plane row into whole
// fragments (a multiple of 4 for NV12, of 8 for I420), so no fragment straddles two rows.
void main() {
    gSize = textureSize(uTexture, 0);
    int H = gSize.y;
    int col = 4 * int(gl_FragCoord.x);  // the fragment's first byte in its picture row
    int row = int(gl_FragCoord.y);
    if (row < H) {
        fragColor = vec4(dot(pixel(col, row), kLuma), dot(pixel(col + 1, row), kLuma),
                         dot(pixel(col + 2, row), kLuma), dot(pixel(col + 3, row), kLuma));
        return;
    }
    int k = row - H;
#ifdef NV12
    vec3 a = chromaMean(col / 2, k);
    vec3 b = chromaMean(col / 2 + 1, k);
    fragColor = vec4(chromaU(a), chromaV(a), chromaU(b), chromaV(b));
#else
    // A target row holds two chroma rows; the U plane's H/2 rows come first, then the V plane's.
    int chromaW = gSize.x / 2;
    int chromaH = H / 2;
    bool right = col >= chromaW;
    k = 2 * k + (right ? 1 : 0);
    int m = right ? col - chromaW : col;
    bool isV = k >= chromaH;
    if (isV) k -= chromaH;
    vec3 c0 = chromaMean(m, k);
    vec3 c1 = chromaMean(m + 1, k);
    vec3 c2 = chromaMean(m + 2, k);
    vec3 c3 = chromaMean(m + 3, k);
    fragColor = isV ? vec4(chromaV(c0), chromaV(c1), chromaV(c2), chromaV(c3))
                    : vec4(chromaU(c0), chromaU(c1), chromaU(c2), chromaU(c3));
#endif
}
#else
void main() {
    gSize = textureSize(uTexture, 0);
    int W = gSize.x;
    int H = gSize.y;
    int col = int(gl_FragCoord.x);
    int row = int(gl_FragCoord.y);
    if (row < H) {
        fragColor = vec4(dot(pixel(col, row), kLuma), 0.0, 0.0, 1.0);
        return;
    }
    int chromaW = (W + 1) / 2;
    int chromaH = (H + 1) / 2;
    int m;
    int k;
    bool isV;
#ifdef NV12
    k = row - H;
    m = col / 2;
    isV = (col % 2) == 1;
#else
    // The U plane and then the V plane, each chromaW x chromaH samples, row after row. With an
    // even width a target row holds exactly two chroma rows, so no division is needed.
    if (W == 2 * chromaW) {
        bool right = col >= chromaW;
        k = 2 * (row - H) + (right ? 1 : 0);
        m = right ? col - chromaW : col;
    } else {
        int s = (row - H) * W + col;
        k = s / chromaW;
        m = s - k * chromaW;
    }
    isV = k >= chromaH;
    if (isV) k -= chromaH;
#endif
    if (k >= chromaH) {
        fragColor = vec4(0.5, 0.0, 0.0, 1.0);
        return;
    }
    vec3 c = chromaMean(m, k);
    fragColor = vec4(isV ? chromaV(c) : chromaU(c), 0.0, 0.0, 1.0);
}
#endif
)";

}  // namespace

// Type 0 samples a plain colour texture, type 1 defines USE_YUV and type 2 adds USE_NV12; a null
// entry is a define left out. The textures given to draw must have the same layout, since the
// choice is fixed when the shader is built.
MakePanoProgram::MakePanoProgram(int yuvType, bool postProcess) : mPostProcess(postProcess) {
    mTextureTarget = GL_TEXTURE_2D;
    const std::string vs = assembleShader({postProcess ? "USE_FOR_POST_PROCESS" : nullptr}, kMakePanoVertex);
    const std::string fs =
        assembleShader({"SAMPLER_TYPE sampler2D", yuvType != 0 ? "USE_YUV" : nullptr,
                        yuvType == 2 ? "USE_NV12" : nullptr, postProcess ? "USE_FOR_POST_PROCESS" : nullptr},
                       kMakePanoFragment.c_str());
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mTextureULoc = glGetUniformLocation(mProgram, "uTextureU");
    mTextureVLoc = glGetUniformLocation(mProgram, "uTextureV");
    mTextureDLoc = glGetUniformLocation(mProgram, "uTextureD");
    mYuvColourLocs.locate(mProgram);
}

// Blends by alpha, except in post-processing, where each mesh overwrites what is under it. The
// seam depth is read per vertex: a depth of 0.05 scales the lens position about its centre by 0.9,
// so 0.9 becomes 0.86. With depth texture 0 the read gives 0 and the position stays.
void MakePanoProgram::draw(const float* mvp, const float* texMatrix, GLuint texture, GLuint textureU,
                           GLuint textureV, GLuint depthTexture, const DrawableBase& drawable) {
    drawWith({.startLabel = "MakePanoProgram draw start",
              .useLabel = "MakePanoProgram glUseProgram",
              .textureTarget = mTextureTarget,
              .texture = texture,
              .bindLabel = "MakePanoProgram glBindTexture",
              .blending = mPostProcess ? DrawSteps::Blending::Off : DrawSteps::Blending::Alpha,
              .mvp = mvp,
              .texMatrix = texMatrix,
              .matrixLabel = "MakePanoProgram glUniformMatrix4fv",
              .drawLabel = "MakePanoProgram glDrawArrays",
              .unbindTarget = GL_TEXTURE_2D},
             [&] {
                 mYuvColourLocs.apply(mYuvColour);
                 bindChromaPlanes(textureU, textureV, mTextureULoc, mTextureVLoc,
                                  "MakePanoProgram glBindTexture textureIdU",
                                  "MakePanoProgram glBindTexture textureIdV");
                 glActiveTexture(GL_TEXTURE3);
                 glBindTexture(GL_TEXTURE_2D, depthTexture);
                 glUniform1i(mTextureDLoc, 3);
                 checkGlError("MakePanoProgram glBindTexture textureIdD");
                 drawable.drawElements();
             });
}

// One class covers several shaders. A negative layout builds the plain pass over a stitched frame;
// 0 to 2 builds the folded one, which reads the lens pictures directly in that plane layout. The
// single-rotation form drops the row map lookup at compile time.
StabilizationProgram::StabilizationProgram(bool singleRotation, int foldedYuvType)
    : mSingleRotation(singleRotation), mFoldedYuvType(foldedYuvType) {
    mTextureTarget = GL_TEXTURE_2D;
    const bool folded = foldedYuvType >= 0;
    const std::string vs = assembleShader({}, kStabilizationVertex);
    const std::string fs =
        folded ? assembleShader({singleRotation ? "SINGLE_ROTATION" : nullptr, "SAMPLER_TYPE sampler2D",
                                 foldedYuvType != 0 ? "USE_YUV" : nullptr, foldedYuvType == 2 ? "USE_NV12" : nullptr},
                                kFoldedStabilizationFragment.c_str())
               : assembleShader({singleRotation ? "SINGLE_ROTATION" : nullptr}, kStabilizationFragment.c_str());
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mStabMatrixLoc = glGetUniformLocation(mProgram, "uStabMatrix");
    mStabMatrixCountLoc = glGetUniformLocation(mProgram, "uStabMatrixCount");
    mStabTextureLoc = glGetUniformLocation(mProgram, "uStabTexture");
    if (!folded) return;
    FoldedLocations& l = mFoldedLocs;
    l.textureU = glGetUniformLocation(mProgram, "uTextureU");
    l.textureV = glGetUniformLocation(mProgram, "uTextureV");
    l.depth = glGetUniformLocation(mProgram, "uTextureD");
    l.useDepth = glGetUniformLocation(mProgram, "uUseDepth");
    l.lensMap[0] = glGetUniformLocation(mProgram, "uLensMap0");
    l.lensMap[1] = glGetUniformLocation(mProgram, "uLensMap1");
    l.lensMatrix[0] = glGetUniformLocation(mProgram, "uLensMatrix0");
    l.lensMatrix[1] = glGetUniformLocation(mProgram, "uLensMatrix1");
    l.logoMap = glGetUniformLocation(mProgram, "uLogoMap");
    l.logo = glGetUniformLocation(mProgram, "uLogo");
    l.logoMatrix = glGetUniformLocation(mProgram, "uLogoMatrix");
    l.logoFirstRow = glGetUniformLocation(mProgram, "uLogoFirstRow");
    mYuvColourLocs.locate(mProgram);
}

// Compares each matrix with the first, value by value and without a tolerance, so rotations that
// differ by a rounding error count as different. A count of 1 compares nothing and gives true.
bool StabilizationProgram::allEqual(const float* matrices, int count) {
    for (int i = 1; i < count; ++i)
        if (!std::equal(matrices, matrices + 9, matrices + 9 * i)) return false;
    return true;
}

// The other two cases come down to the first matrix as well: with a count of 1 the row time is
// multiplied by 0, and without a map it reads as 0. A single-rotation program answers false, which
// stops draw from handing the work on again.
bool StabilizationProgram::skipsRowMap(const float* matrices, int count, GLuint stabTexture) const {
    // Whatever row time the map gives, the same rotation: the same picture without the map's
    // lookup and the second rotation of every pixel.
    return mSkipRowMapWhenEqual && !mSingleRotation && mProgram != 0 &&
           (count == 1 || stabTexture == 0 || allEqual(matrices, count));
}

// The rotations are blocks of nine row-major floats, and at least one must be there, since the
// count is raised to 1. The upper limit has to fit the nine-element array in the shader. If the
// single-rotation program can't be built, the general one draws the picture instead, at a higher
// cost per pixel.
void StabilizationProgram::draw(const float* mvp, const float* matrices, int count, GLuint texture,
                                GLuint stabTexture, const DrawableBase& drawable) {
    count = std::clamp(count, 1, kMaxMatrices);
    if (skipsRowMap(matrices, count, stabTexture)) {
        if (!mSingle) mSingle = std::make_unique<StabilizationProgram>(true);
        if (mSingle->mProgram != 0) {
            mSingle->draw(mvp, matrices, 1, texture, 0, drawable);
            return;
        }
    }
    drawWith({.startLabel = "StabilizationProgram draw start",
              .useLabel = nullptr,
              .textureTarget = mTextureTarget,
              .texture = texture,
              .bindLabel = nullptr,
              .blending = DrawSteps::Blending::Off,
              .mvp = mvp,
              .matrixLabel = nullptr,
              .drawLabel = "StabilizationProgram glDrawArrays",
              .unbindTarget = GL_TEXTURE_2D},
             [&] {
                 // Without a row map the sampler must not fall back to unit 0 (the frame itself):
                 // texture 0 on unit 1 reads as time 0, the first matrix.
                 glActiveTexture(GL_TEXTURE1);
                 glBindTexture(GL_TEXTURE_2D, stabTexture);
                 glUniform1i(mStabTextureLoc, 1);
                 glUniformMatrix3fv(mStabMatrixLoc, count, GL_TRUE, matrices);
                 glUniform1i(mStabMatrixCountLoc, count);
                 drawable.drawElements();
             });
}

// Can pass through three objects: the plain program picks a variant for the plane layout, the
// variant may pick its own single-rotation program, and that one draws. The chain ends because a
// variant has a layout of 0 or more and a single-rotation program does not skip the row map again.
void StabilizationProgram::drawFolded(const float* mvp, const float* matrices, int count,
                                      const FoldedLenses& lenses, GLuint stabTexture,
                                      const DrawableBase& drawable) {
    if (mFoldedYuvType < 0) {
        const int layout = std::clamp(lenses.yuvType, 0, 2);
        auto& variant = mFolded[layout];
        if (!variant) variant = std::make_unique<StabilizationProgram>(false, layout);
        // Copied on each call, because the setting may have changed since the variant was made.
        variant->mSkipRowMapWhenEqual = mSkipRowMapWhenEqual;
        variant->drawFolded(mvp, matrices, count, lenses, stabTexture, drawable);
        return;
    }
    count = std::clamp(count, 1, kMaxMatrices);
    if (skipsRowMap(matrices, count, stabTexture)) {
        if (!mSingle) mSingle = std::make_unique<StabilizationProgram>(true, mFoldedYuvType);
        if (mSingle->mProgram != 0) {
            mSingle->drawFolded(mvp, matrices, 1, lenses, 0, drawable);
            return;
        }
    }
    const auto bind = [](int unit, GLuint texture, GLint location) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(location, unit);
    };
    drawWith({.startLabel = "StabilizationProgram drawFolded start",
              .useLabel = nullptr,
              .textureTarget = mTextureTarget,
              .texture = lenses.planes[0],
              .bindLabel = nullptr,
              .blending = DrawSteps::Blending::Off,
              .mvp = mvp,
              .matrixLabel = nullptr,
              .drawLabel = "StabilizationProgram drawFolded glDrawArrays",
              .unbindTarget = GL_TEXTURE_2D},
             [&] {
                 const FoldedLocations& l = mFoldedLocs;
                 mYuvColourLocs.apply(lenses.yuvColour);
                 bindChromaPlanes(lenses.planes[1], lenses.planes[2], l.textureU, l.textureV,
                                  "StabilizationProgram glBindTexture textureIdU",
                                  "StabilizationProgram glBindTexture textureIdV");
                 bind(3, lenses.depth, l.depth);
                 glUniform1i(l.useDepth, lenses.depth != 0 ? 1 : 0);
                 bind(4, stabTexture, mStabTextureLoc);
                 // The lens maps sit on units 5 and 6. The lens matrices are column-major already,
                 // so unlike the rotations they are not transposed.
                 for (int lens = 0; lens < 2; ++lens) {
                     bind(5 + lens, lenses.lensMaps[lens], l.lensMap[lens]);
                     glUniformMatrix4fv(l.lensMatrix[lens], 1, GL_FALSE, lenses.lensMatrices[lens].data());
                 }
                 const bool logo = lenses.logo != 0 && lenses.logoMap != 0;
                 bind(7, lenses.logoMap, l.logoMap);
                 bind(8, lenses.logo, l.logo);
                 glUniformMatrix4fv(l.logoMatrix, 1, GL_FALSE, lenses.logoMatrix.data());
                 // The shader's quad rows end at 89, so a first row of 90 switches the logo off.
                 // With a first row of 80, pixels whose source lies in rows 0 to 79 skip the
                 // logo's lookups altogether.
                 glUniform1i(l.logoFirstRow, logo ? lenses.logoFirstRow : 90);
                 glUniformMatrix3fv(mStabMatrixLoc, count, GL_TRUE, matrices);
                 glUniform1i(mStabMatrixCountLoc, count);
                 drawable.drawElements();
                 // Units 1 to 8 are emptied, so no chroma plane or map stays bound there for later
                 // passes, and unit 0 is the active one afterwards.
                 for (int unit = 8; unit >= 1; --unit) {
                     glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                     glBindTexture(GL_TEXTURE_2D, 0);
                 }
                 glActiveTexture(GL_TEXTURE0);
             });
}


namespace {

// Vertices whose output direction comes this near a pole (the sine of its latitude) are always
// drawn apart: their longitude turns fast there.
constexpr double kPolarSine = 0.985;

// Vertices whose output latitude comes this near a pole (its sine) lie inside the caps that the
// folded flat pass draws pixel by pixel, by a twentieth of a degree.
const double kCapSine = std::cos((double(FoldedMeshProgram::kFoldedCapDegrees) - 0.05) * M_PI / 180.0);

// The inverse of a row-major 3 x 3 matrix, row-major (zero for a singular one).
std::array<float, 9> inverse3(const float* m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], k = m[8];
    // Cofactors divided by the determinant, so the matrix need not be a pure rotation: diag(2, 1,
    // 1) gives 0.5 in the first place. Doubles keep the differences of products accurate. The zero
    // result for a singular matrix gives each vertex length 0 in split, which then does not draw
    // its triangles whole.
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    if (det == 0) return {};
    const double r = 1.0 / det;
    return {float((e * k - f * h) * r), float((c * h - b * k) * r), float((b * f - c * e) * r),
            float((f * g - d * k) * r), float((a * k - c * g) * r), float((c * d - a * f) * r),
            float((d * h - e * g) * r), float((b * g - a * h) * r), float((a * e - b * d) * r)};
}

// atan2 within 1e-5 radians, for the split's tests, which keep a far larger margin.
float quickAtan2(float y, float x) {
    // Works on the ratio of the smaller length to the larger, which lies in 0..1, and unfolds the
    // angle afterwards. For y = 1, x = 0 the ratio is 0 and the swap gives pi / 2; for y = 0, x =
    // -1 the mirror step gives pi. The zero vector returns 0 before it could divide by zero.
    const float ax = std::abs(x), ay = std::abs(y);
    const float big = std::max(ax, ay);
    if (big == 0.0f) return 0.0f;
    const float a = std::min(ax, ay) / big, s = a * a;
    float r = ((-0.0464964749f * s + 0.15931422f) * s - 0.327622764f) * s * a + a;
    if (ay > ax) r = 1.57079637f - r;
    if (x < 0) r = 3.14159274f - r;
    return y < 0 ? -r : r;
}

}  // namespace

// Keeps the mesh twice. The whole copy shares vertices between triangles; the apart copy gives
// each triangle three vertices of its own, each also carrying the triangle's first vertex, so that
// the shader can keep the triangle together across the longitude seam. split later chooses a copy
// for each triangle.
FoldedMesh::FoldedMesh(const DrawableBase& mesh) : mWholeMargin(kWholeMargin) {
    const size_t vertices = std::min(mesh.mPositions.size(), mesh.mTexcoords.size()) / 3;
    for (size_t i = 0; i + 2 < mesh.mIndices.size(); i += 3) {
        const uint32_t* t = &mesh.mIndices[i];
        // Triangles that name a vertex without a position or texture coordinate are dropped from
        // both copies. The triangle list and the apart vertices grow together, so entry t of the
        // list is also vertex t of the apart copy; split relies on that.
        if (t[0] >= vertices || t[1] >= vertices || t[2] >= vertices) continue;
        mTriangles.insert(mTriangles.end(), t, t + 3);
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t v = t[k];
            mApart.mPositions.insert(mApart.mPositions.end(),
                                     {mesh.mPositions[3 * v], mesh.mPositions[3 * v + 1], 0.0f});
            mApart.mExtra.insert(mApart.mExtra.end(), {mesh.mPositions[3 * t[0]], mesh.mPositions[3 * t[0] + 1], 0.0f});
            mApart.mTexcoords.insert(mApart.mTexcoords.end(), mesh.mTexcoords.begin() + long(3 * v),
                                     mesh.mTexcoords.begin() + long(3 * v + 3));
        }
    }
    mWhole.mPositions.assign(mesh.mPositions.begin(), mesh.mPositions.begin() + long(3 * vertices));
    for (size_t v = 0; v < vertices; ++v) mWhole.mPositions[3 * v + 2] = 0.0f;
    // Each shared vertex is its own first vertex, so the shader finds no difference in longitude
    // and does not move it.
    mWhole.mExtra = mWhole.mPositions;
    mWhole.mTexcoords.assign(mesh.mTexcoords.begin(), mesh.mTexcoords.begin() + long(3 * vertices));
    // Each grid position's direction as the shader reads it (the zenith at the grid's bottom).
    for (size_t v = 0; v < vertices; ++v) {
        // Matches outputLonLat in the shader: the grid position (0, 0) looks along (0, 0, -1), and
        // y = -1 is the zenith, (0, 1, 0). With the directions stored, split needs no trigonometry
        // to turn a vertex.
        const double lon = double(mWhole.mPositions[3 * v]) * M_PI;
        const double lat = -double(mWhole.mPositions[3 * v + 1]) * M_PI / 2.0;
        mDirections.insert(mDirections.end(), {float(std::sin(lon) * std::cos(lat)), float(std::sin(lat)),
                                               float(-std::cos(lon) * std::cos(lat))});
    }
    // Only vertices used by a kept triangle count, and their weight must be exactly 1.
    // drawFoldedFlat relies on this when it writes lens 1 without blending.
    for (const uint32_t v : mTriangles) mOpaque = mOpaque && mWhole.mTexcoords[3 * v + 2] == 1.0f;
    mHidden.assign(mTriangles.size() / 3, 0);
    mWhole.initVAO(3, 3);
    mApart.initVAO(3, 3);
}

// Marks the triangles that the mesh drawn on top covers at full weight, so split can leave them
// out; a null argument shows them all again. The stored rotations are forgotten because split
// would otherwise keep its old lists for an unchanged view.
void FoldedMesh::hideBeneath(const FoldedMesh* top) {
    std::fill(mHidden.begin(), mHidden.end(), uint8_t(0));
    mLastRotations.clear();
    // Another grid's triangles are not known to cover the same pixels.
    if (!top || top->mDirections != mDirections) return;
    std::set<std::array<uint32_t, 3>> covering;
    for (size_t t = 0; t < top->mTriangles.size(); t += 3) {
        const uint32_t* v = &top->mTriangles[t];
        const auto weight = [top](uint32_t i) { return top->mWhole.mTexcoords[3 * i + 2]; };
        // Three corners of weight 1 give weight 1 everywhere between them; one corner below 1 lets
        // the lower mesh show through, so such a triangle hides nothing.
        if (weight(v[0]) == 1.0f && weight(v[1]) == 1.0f && weight(v[2]) == 1.0f)
            covering.insert({v[0], v[1], v[2]});
    }
    // Triangles match by their three indices in the same order. The same corners listed in another
    // order do not match and stay drawn, which costs time but loses no pixel.
    for (size_t t = 0; t < mTriangles.size(); t += 3)
        mHidden[t / 3] = covering.count({mTriangles[t], mTriangles[t + 1], mTriangles[t + 2]}) != 0;
}

// Sorts the triangles for one set of rotations: whole where the corners keep clear of the seam and
// the poles, apart otherwise, and left out where a cap or the upper mesh covers them. Each vertex
// is turned once and the triangles then combine the results of their corners. The single flag must
// agree with the program that will draw, because that form uses the first matrix alone.
void FoldedMesh::split(const float* matrices, int count, bool single) {
    count = single ? 1 : std::max(count, 1);
    const size_t floats = size_t(9 * count);
    // The same rotations give the same lists, so a still view costs one comparison and no upload.
    if (mLastRotations.size() == floats && std::equal(matrices, matrices + floats, mLastRotations.begin())) return;
    mLastRotations.assign(matrices, matrices + floats);
    std::vector<std::array<float, 9>> inverses;
    for (int i = 0; i < count; ++i) inverses.push_back(inverse3(matrices + 9 * i));
    // Each vertex's output longitudes under the rotations, as the shader finds them: their span,
    // and whether the vertex may be drawn whole.
    const auto twoPi = float(2.0 * M_PI), margin = float(mWholeMargin);
    const auto polar = float(kPolarSine * kPolarSine);
    const auto cap = float(kCapSine * kCapSine);
    const size_t vertices = mDirections.size() / 3;
    std::vector<std::array<float, 2>> spans(vertices);
    std::vector<uint8_t> usable(vertices, 1);
    // +1 or -1: under every rotation the vertex lands in the cap around that pole.
    std::vector<int8_t> capped(vertices, 0);
    for (size_t v = 0; v < vertices; ++v) {
        const float* p = &mDirections[3 * v];
        float low = 10, high = -10;
        int pole = 0;
        for (size_t i = 0; i < inverses.size(); ++i) {
            const auto& m = inverses[i];
            const float x = m[0] * p[0] + m[1] * p[1] + m[2] * p[2];
            const float y = m[3] * p[0] + m[4] * p[1] + m[5] * p[2];
            const float z = m[6] * p[0] + m[7] * p[1] + m[8] * p[2];
            const float length2 = x * x + y * y + z * z;
            // Squares are compared, so no square root is needed and a vector of any length works.
            // The sign of y tells the two poles apart.
            const int here = length2 > 0 && y * y > cap * length2 ? (y > 0 ? 1 : -1) : 0;
            // Holds a pole only while all rotations agree: once one misses the cap or lands at the
            // other pole the value is 0, and it stays 0 because a later 1 or -1 no longer equals
            // it.
            pole = i == 0 || here == pole ? here : 0;
            // The negated test also catches a length that is not a number. The loop goes on to the
            // next rotation, since the pole test above needs all of them.
            if (!(length2 > 0) || y * y > polar * length2) {
                usable[v] = 0;
                continue;
            }
            // The shader's formula for the output longitude, then moved to 0..2 pi: -0.5 becomes
            // about 5.78.
            float out = quickAtan2(-x, z);
            if (out < 0) out += twoPi;
            low = std::min(low, out);
            high = std::max(high, out);
        }
        capped[v] = int8_t(pole);
        // A vertex close to either end of the longitude range could land on the other side of the
        // seam in the shader, whose row time may fall between two of these rotations.
        if (low < margin || high > twoPi - margin) usable[v] = 0;
        spans[v] = {low, high};
    }
    mWholeList.clear();
    mApartList.clear();
    for (size_t t = 0; t < mTriangles.size(); t += 3) {
        const uint32_t* v = &mTriangles[t];
        // A triangle wholly inside a polar cap is left to the caps' own pass, which draws over
        // those rows pixel by pixel: its turned vertices can lie far apart in longitude there
        // (around the pole, half a turn or more), so drawn it would shade much of the cap's rows
        // for nothing.
        if (capped[v[0]] != 0 && capped[v[0]] == capped[v[1]] && capped[v[0]] == capped[v[2]]) continue;
        // Holds for any rotation: both meshes have the same grid and turn alike, so what is
        // covered in the grid is covered in the output.
        if (mHidden[t / 3]) continue;
        bool whole = usable[v[0]] && usable[v[1]] && usable[v[2]];
        if (whole) {
            const float low = std::min({spans[v[0]][0], spans[v[1]][0], spans[v[2]][0]});
            const float high = std::max({spans[v[0]][1], spans[v[1]][1], spans[v[2]][1]});
            // Corners at longitudes 0.5 and 5.9 span 5.4, more than half a turn, so the triangle
            // crosses the seam and goes apart. There the shader moves 5.9 to about -0.38 if 0.5 is
            // the first corner.
            whole = high - low <= float(M_PI) - margin;
        }
        if (whole) {
            mWholeList.insert(mWholeList.end(), v, v + 3);
        } else {
            // t counts indices, three to a triangle, and the apart copy has its vertices in the
            // same order: triangle 2 uses vertices 6, 7 and 8.
            for (uint32_t k = 0; k < 3; ++k) mApartList.push_back(uint32_t(t) + k);
        }
    }
    mWhole.updateIndices(mWholeList);
    mApart.updateIndices(mApartList);
}

// Joins the vertex shader that turns the mesh to the stitch's own fragment shader, so colour and
// weight are worked out as in the stitch. The single-rotation define goes to the vertex stage,
// where the rotation is applied.
FoldedMeshProgram::FoldedMeshProgram(int yuvType, bool singleRotation) {
    mTextureTarget = GL_TEXTURE_2D;
    const std::string vs =
        assembleShader({singleRotation ? "SINGLE_ROTATION" : nullptr}, kFoldedMeshVertex.c_str());
    const std::string fs = assembleShader(
        {"SAMPLER_TYPE sampler2D", yuvType != 0 ? "USE_YUV" : nullptr, yuvType == 2 ? "USE_NV12" : nullptr},
        kMakePanoFragment.c_str());
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mTextureULoc = glGetUniformLocation(mProgram, "uTextureU");
    mTextureVLoc = glGetUniformLocation(mProgram, "uTextureV");
    mTextureDLoc = glGetUniformLocation(mProgram, "uTextureD");
    mStabTextureLoc = glGetUniformLocation(mProgram, "uStabTexture");
    mStabMatrixLoc = glGetUniformLocation(mProgram, "uStabMatrix");
    mStabMatrixCountLoc = glGetUniformLocation(mProgram, "uStabMatrixCount");
    mShiftLoc = glGetUniformLocation(mProgram, "uShift");
    mMirrorLoc = glGetUniformLocation(mProgram, "uMirror");
    mYuvColourLocs.locate(mProgram);
}

// Takes a mesh that split has already sorted for the same rotations. The count goes straight to
// the uniforms, so the caller must limit it first. There is no clip-space matrix: the shader
// places vertices by longitude and latitude, and mirror is a factor on x.
void FoldedMeshProgram::draw(float mirror, const float* matrices, int count, const float* texMatrix,
                             GLuint texture, GLuint textureU, GLuint textureV, GLuint depthTexture,
                             GLuint stabTexture, int yuvColour, const FoldedMesh& mesh, bool blend) {
    drawWith({.startLabel = "FoldedMeshProgram draw start",
              .useLabel = nullptr,
              .textureTarget = mTextureTarget,
              .texture = texture,
              .bindLabel = nullptr,
              .blending = blend ? DrawSteps::Blending::Alpha : DrawSteps::Blending::Off,
              .mvp = nullptr,
              .texMatrix = texMatrix,
              .matrixLabel = nullptr,
              .drawLabel = "FoldedMeshProgram glDrawArrays",
              .unbindTarget = GL_TEXTURE_2D},
             [&] {
                 mYuvColourLocs.apply(yuvColour);
                 bindChromaPlanes(textureU, textureV, mTextureULoc, mTextureVLoc,
                                  "FoldedMeshProgram glBindTexture textureIdU",
                                  "FoldedMeshProgram glBindTexture textureIdV");
                 glActiveTexture(GL_TEXTURE3);
                 glBindTexture(GL_TEXTURE_2D, depthTexture);
                 glUniform1i(mTextureDLoc, 3);
                 glActiveTexture(GL_TEXTURE4);
                 glBindTexture(GL_TEXTURE_2D, stabTexture);
                 glUniform1i(mStabTextureLoc, 4);
                 glUniformMatrix3fv(mStabMatrixLoc, count, GL_TRUE, matrices);
                 glUniform1i(mStabMatrixCountLoc, count);
                 glUniform1f(mMirrorLoc, mirror);
                 glUniform1f(mShiftLoc, 0.0f);
                 mesh.whole().drawElements();
                 // The output is 2 wide in clip space, so a shift of 2 is one full turn. A
                 // triangle that sticks out at one edge shows its remaining part at the opposite
                 // edge in one of the copies, and whatever falls outside is clipped. The whole
                 // triangles keep clear of the seam and need just one draw.
                 for (const float shift : {0.0f, -2.0f, 2.0f}) {
                     glUniform1f(mShiftLoc, shift);
                     mesh.apart().drawElements();
                 }
                 for (int unit = 4; unit >= 3; --unit) {
                     glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                     glBindTexture(GL_TEXTURE_2D, 0);
                 }
                 glActiveTexture(GL_TEXTURE0);
             });
}

// Draws the full turn of the view as a flat picture. The meshes fill the middle at the cost of
// turning their vertices, and the polar caps, where triangles would be stretched far in longitude,
// are worked out per pixel. If a lens mesh or the program is missing, the per-pixel pass draws the
// whole picture. The viewport must already be set to the view's rectangle.
void StabilizationProgram::drawFoldedFlat(float mirror, const float* matrices, int count,
                                          const FoldedLenses& lenses, GLuint stabTexture, const DrawableBase& quad) {
    count = std::clamp(count, 1, kMaxMatrices);
    const Matrix4Data flip = {mirror, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (!lenses.meshes[0] || !lenses.meshes[1]) {
        drawFolded(flip.data(), matrices, count, lenses, stabTexture, quad);
        return;
    }
    // The same conditions on the rotations as in skipsRowMap. The result picks the program and is
    // handed to split, so both use the same matrices.
    const bool single = mSkipRowMapWhenEqual && (count == 1 || stabTexture == 0 || allEqual(matrices, count));
    const auto program = [&](int layout) -> FoldedMeshProgram* {
        auto& p = mMeshPrograms[std::clamp(layout, 0, 2)][single ? 1 : 0];
        if (!p) p = std::make_unique<FoldedMeshProgram>(layout, single);
        return p->mProgram != 0 ? p.get() : nullptr;
    };
    FoldedMeshProgram* lensProgram = program(lenses.yuvType);
    if (!lensProgram) {
        drawFolded(flip.data(), matrices, count, lenses, stabTexture, quad);
        return;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The stitch starts from transparent black; only this view's rectangle is cleared.
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    GLint scissor[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    // glClear ignores the viewport but obeys the scissor, so the scissor is set to the view's
    // rectangle and anything beside it in the target keeps its pixels. The caller's box and switch
    // are put back at the end.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    for (FoldedMesh* mesh : {lenses.meshes[0], lenses.meshes[1], lenses.logoMesh})
        if (mesh) mesh->split(matrices, count, single);
    // Lens 1 first, lens 0 blended over it, the logo on top: the stitch's order. Lens 1 lands on
    // transparent black: where its weights and its picture's alpha are all 1 (decoded frames are
    // opaque), blending would give its colour unchanged, so it is written without.
    for (int lens = 1; lens >= 0; --lens) {
        // Lens 0 lies over lens 1, so it is drawn with blending in any case. A frame of layout 0
        // may carry alpha of its own, so it blends for both lenses.
        const bool blend =
            lens == 0 || lenses.yuvType == 0 || !lenses.meshes[lens]->opaque() || !mFirstLensUnblended;
        lensProgram->draw(mirror, matrices, count, lenses.lensMatrices[lens].data(), lenses.planes[0],
                          lenses.planes[1], lenses.planes[2], lenses.depth, stabTexture, lenses.yuvColour,
                          *lenses.meshes[lens], blend);
    }
    if (lenses.logo != 0 && lenses.logoMesh) {
        // The logo is a plain colour picture, so it uses layout 0 with no chroma planes and no
        // seam depth, whatever the layout of the frame.
        if (FoldedMeshProgram* logoProgram = program(0))
            logoProgram->draw(mirror, matrices, count, lenses.logoMatrix.data(), lenses.logo, 0, 0, 0,
                              stabTexture, 0, *lenses.logoMesh, true);
    }
    // The polar caps, pixel by pixel.
    const int cap = int(std::ceil(double(viewport[3]) * FoldedMeshProgram::kFoldedCapDegrees / 180.0));
    // The cap height is rounded up to whole rows: if a cap were 9 degrees, a view 1010 rows high
    // would give 50.5, so 51 rows at each end. Rounding down could leave a gap, because split
    // leaves out the triangles inside the caps. This pass does not blend, so it replaces whatever
    // the meshes drew in those rows.
    for (const int y : {viewport[1], viewport[1] + viewport[3] - cap}) {
        glScissor(viewport[0], y, viewport[2], cap);
        drawFolded(flip.data(), matrices, count, lenses, stabTexture, quad);
    }
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    if (!scissored) glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

// Sets up the shader and the uniform buffer that holds the adjustment values. The values are
// reached through a table of pointers into this object's own array, in index order, and the array
// is uploaded as one block. If the program can't be built no buffer is made, and draw does
// nothing.
ColorAdjustmentsProgram::ColorAdjustmentsProgram() {
    mTextureTarget = GL_TEXTURE_2D;
    for (int i = 0; i < PARAMETER_COUNT; ++i) mParams[size_t(i)] = &mValues[i];
    mFilterIntensity = 0.7f;
    const std::string vs = assembleShader({}, kColorVertex);
    const std::string fs = assembleShader({}, kColorFragment);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    mMVPMatrixLoc = -1;
    mTexMatrixLoc = -1;
    if (mProgram == 0) {
        logError("Unable to create program");
        return;
    }
    const GLuint block = glGetUniformBlockIndex(mProgram, "AdjustmentParams");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(mProgram, block, 0);
    glGenBuffers(1, &mUniformBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, mUniformBuffer);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(mValues), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, mUniformBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    mTexelSizeLoc = glGetUniformLocation(mProgram, "u_texelSize");
    mTextureLoc = glGetUniformLocation(mProgram, "uTexture");
    mLutTextureLoc = glGetUniformLocation(mProgram, "lutTexture");
    mFilterIntensityLoc = glGetUniformLocation(mProgram, "filterIntensity");
    mlutEnabledLoc = glGetUniformLocation(mProgram, "ulutEnabled");
    // The buffer starts without data: give it the neutral values.
    glBindBuffer(GL_UNIFORM_BUFFER, mUniformBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(mValues), mValues);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// The GL context that holds these objects must be current here, because the delete calls act on
// that context.
ColorAdjustmentsProgram::~ColorAdjustmentsProgram() {
    if (mTextrueLUTID != 0) glDeleteTextures(1, &mTextrueLUTID);
    mTextrueLUTID = 0;
    if (mUniformBuffer != 0) glDeleteBuffers(1, &mUniformBuffer);
    mUniformBuffer = 0;
}

// Changes one value and uploads the whole array, so the next draw uses it. An index outside the
// table throws before anything is written.
void ColorAdjustmentsProgram::setParameter(int index, float value) {
    // A negative index would write before the table as surely as one above 11 writes past it.
    if (index < 0 || index >= PARAMETER_COUNT) throw std::out_of_range("Parameter index out of range");
    *mParams[size_t(index)] = value;
    glBindBuffer(GL_UNIFORM_BUFFER, mUniformBuffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, mUniformBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(mValues), mValues);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Replaces the colour table: n * n * n entries of three half floats, with red changing fastest.
// The address is the key: the same pointer counts as the same table, so after changing the data in
// place pass null first to have it uploaded. Null removes the table. The kept pointer is compared
// but not read again, so the data may be freed after the call.
void ColorAdjustmentsProgram::setLut(const uint16_t* halfFloatRgb, int n) {
    if (halfFloatRgb == mLutData) return;
    mLutData = halfFloatRgb;
    // The old table goes before the new one is checked, so a refused table leaves none at all
    // rather than the previous one.
    if (mTextrueLUTID != 0) glDeleteTextures(1, &mTextrueLUTID);
    mTextrueLUTID = 0;
    if (!halfFloatRgb) return;
    if (n < 2) {
        logError("ColorAdjustmentsProgram setLut: a lookup table of size %d is refused", n);
        return;
    }
    if (!glCapabilities().rgb16f3d) return;  // logged once by the format check
    glGenTextures(1, &mTextrueLUTID);
    glBindTexture(GL_TEXTURE_3D, mTextrueLUTID);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Rows of 3 half floats are 6n bytes: not always a multiple of the default alignment 4.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // With n = 33 a row is 198 bytes; at alignment 4 GL would expect 200 and read each later row
    // from the wrong place.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB16F, n, n, n, 0, GL_RGB, GL_HALF_FLOAT, halfFloatRgb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    checkGlError("ColorAdjustmentsProgram setLut glTexImage3D");
}

// Draws the adjusted picture with the last uploaded values. The texel size and the filter strength
// come from fields, and the texel size sets how far apart the neighbours for clarity and sharpness
// lie. Without a table the filter strength has no effect.
void ColorAdjustmentsProgram::draw(GLuint texture) {
    if (mProgram == 0) return;
    // The 3-D table stays bound on unit 1; GL_TEXTURE_2D of unit 1 is cleared.
    drawWith({.startLabel = "ColorAdjustmentsProgram drawElements start",
              .textureTarget = GL_TEXTURE_2D,
              .texture = texture,
              .blending = DrawSteps::Blending::Off,
              .drawLabel = "ColorAdjustmentsProgram glDrawArrays",
              .unbindTarget = GL_TEXTURE_2D},
             [&] {
                 glUniform1i(mTextureLoc, 0);
                 glUniform1i(mlutEnabledLoc, mTextrueLUTID != 0 ? 1 : 0);
                 checkGlError("glUniform1i mlutEnabledLoc");
                 glActiveTexture(GL_TEXTURE1);
                 glBindTexture(GL_TEXTURE_3D, mTextrueLUTID);
                 // Set even when there is no table: a 2-D and a 3-D sampler that point to the same
                 // unit make the draw call fail.
                 glUniform1i(mLutTextureLoc, 1);
                 checkGlError("glBindTexture mTextrueLUTID");
                 glUniform1f(mFilterIntensityLoc, mFilterIntensity);
                 checkGlError("glUniform1f filterIntensity");
                 // Another instance may have taken binding point 0 since: claim it for this draw.
                 glBindBufferBase(GL_UNIFORM_BUFFER, 0, mUniformBuffer);
                 glUniform2fv(mTexelSizeLoc, 1, mTexelSize);
                 mQuad.drawElements();
             });
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// The defines are ready-made lines of text, not bare names as for assembleShader. They stand after
// the version line, which must come first, and before the shader that tests them. PACKED, NV12 and
// UPSIDEDOWN are the ones it tests; with none of them the chroma planes are separate, a fragment
// holds one value and the texture's last row becomes the top of the picture.
RgbaToYuvProgram::RgbaToYuvProgram(const char* defines) {
    mTextureTarget = GL_TEXTURE_2D;
    const std::string vs = assembleShader({}, kRgbaToYuvVertex);
    std::string fs = kGlslVersionLine;
    fs += defines ? defines : "";
    fs += kRgbaToYuvFragment;
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
}

// The shader counts pixels and does not scale, so the target must match the picture: the full
// width and H plus the chroma rows, or a quarter of that width when packed.
void RgbaToYuvProgram::draw(GLuint rgbaTexture) {
    drawWith({.startLabel = "RgbaToYuvProgram drawElements start",
              .textureTarget = mTextureTarget,
              .texture = rgbaTexture,
              .blending = DrawSteps::Blending::Off,
              .drawLabel = "RgbaToYuvProgram glDrawArrays",
              .unbindTarget = mTextureTarget},
             [&] { mQuad.drawElements(); });
}

}  // namespace gf

namespace Editor {

namespace {

const char* const kBlendVertex = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aTextureCoord;
uniform mat4 uMVPMatrix;
out vec2 vTextureCoord;
void main() {
    gl_Position = uMVPMatrix * aPosition;
    vTextureCoord = aTextureCoord.xy;
}
)";

// Takes the mean of two textures, or a third of each of three, alpha included. Three equal white
// texels give 0.9999, which still rounds to 255 in an 8-bit target.
const char* const kBlendFragment = R"(
precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform sampler2D uTexture2;
uniform int uTexCount;
out vec4 fragColor;
void main() {
    vec4 a = texture(uTexture0, vTextureCoord);
    vec4 b = texture(uTexture1, vTextureCoord);
    if (uTexCount == 2) {
        fragColor = 0.5 * a + 0.5 * b;
    } else {
        fragColor = 0.3333 * (a + b + texture(uTexture2, vTextureCoord));
    }
}
)";

}  // namespace

// uTexture0 is not looked up by name here: a sampler starts at unit 0, and the first texture is
// the one drawn as the main picture.
BlendPlaneProgram::BlendPlaneProgram() {
    mTextureTarget = 0;
    const std::string vs = assembleShader({}, kBlendVertex);
    const std::string fs = assembleShader({}, kBlendFragment);
    mProgram = createProgram(vs.c_str(), fs.c_str());
    initUniforms();
    if (mProgram == 0) return;
    mTexture1Loc = glGetUniformLocation(mProgram, "uTexture1");
    mTexture2Loc = glGetUniformLocation(mProgram, "uTexture2");
    mTexCountLoc = glGetUniformLocation(mProgram, "uTexCount");
}

// Averages the textures on the given drawable. An empty list is refused up front because element 0
// is read as the main texture; the second and third go to units 1 and 2.
void BlendPlaneProgram::draw(const float* mvp, const std::vector<GLuint>& textures,
                             const gf::DrawableBase& drawable) {
    if (textures.empty()) {
        logError("BlendPlaneProgram draw without textures");
        return;
    }
    drawWith({.startLabel = "BlendPlaneProgram drawElements start",
              .textureTarget = GL_TEXTURE_2D,
              .texture = textures[0],
              .mvp = mvp,
              .drawLabel = "BlendPlaneProgram glDrawArrays",
              .unbindTarget = GL_TEXTURE_2D},
             [&] {
                 if (textures.size() >= 2 && textures[1] != 0) {
                     glActiveTexture(GL_TEXTURE1);
                     glBindTexture(GL_TEXTURE_2D, textures[1]);
                     glUniform1i(mTexture1Loc, 1);
                     checkGlError("BlendPlaneProgram glBindTexture textureId1");
                 }
                 if (textures.size() >= 3 && textures[2] != 0) {
                     glActiveTexture(GL_TEXTURE2);
                     glBindTexture(GL_TEXTURE_2D, textures[2]);
                     glUniform1i(mTexture2Loc, 2);
                     checkGlError("BlendPlaneProgram glBindTexture textureId2");
                 }
                 glUniform1i(mTexCountLoc, GLint(textures.size()));
                 drawable.drawElements();
             });
}

}  // namespace Editor
