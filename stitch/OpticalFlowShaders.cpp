/*
 * Holds the fragment shader bodies that turn two strips into a blended seam depth. Luma and
 * gradient passes prepare each level, and the update pass searches for the flow between the
 * levels, which the filter pass smooths and rescales. A row pass reduces the flow to one depth per
 * column, from which the base and field passes build depths for the merge pass to blend over time.
 * The passes rely on shared channels: strip alpha travels in g of the luma and b of the gradients,
 * flow is in texels in r and g, and depths sit in r as fractions of the flow width.
 */
#include "stitch/OpticalFlowShaders.h"

namespace algo {

// The weights sum to 1, so luma keeps the 0 to 1 range of the strip: (1, 0.5, 0) gives 0.299 +
// 0.2935 = 0.5925. Alpha moves to g so that the gradient pass finds it beside the luma in one
// input.
const char* const kOpticalFlowLumaShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
void main() {
    vec4 c = texture(uTexture0, vTextureCoord);
    fragColor = vec4(0.299 * c.r + 0.587 * c.g + 0.114 * c.b, c.a, c.b, c.a);
}
)";

// The two samples lie two texels apart and the difference is not halved, so luma rising by 0.1 per
// texel gives 0.2. With the wrap modes of OpticalFlowTexture, gx at the first column reads the
// last one, while gy at the top and bottom rows becomes a one-sided difference.
const char* const kOpticalFlowGradientShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
uniform vec4 uSize;
void main() {
    vec2 p = vTextureCoord;
    float gx = texture(uTexture0, p + vec2(uSize.x, 0.0)).r - texture(uTexture0, p - vec2(uSize.x, 0.0)).r;
    float gy = texture(uTexture0, p + vec2(0.0, uSize.y)).r - texture(uTexture0, p - vec2(0.0, uSize.y)).r;
    fragColor = vec4(gx, gy, texture(uTexture0, p).g, 1.0);
}
)";

// With linear filtering a copy at the same size returns each texel unchanged, and one at half the
// size averages 2 x 2 texels. Values are not rescaled: a flow of 3 texels stays 3 at another size.
const char* const kOpticalFlowCopyShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
void main() {
    fragColor = texture(uTexture0, vTextureCoord);
}
)";

// The pair passes run the single passes above over both strips in one draw, the left strip's
// result to colour attachment 0 and the right one's to 1, with the very same arithmetic: the
// pyramid of the two strips costs half the passes and is bit for bit what the single passes make.
const char* const kOpticalFlowLumaPairShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
layout(location = 0) out vec4 fragColor0;
layout(location = 1) out vec4 fragColor1;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
vec4 luma(vec4 c) {
    return vec4(0.299 * c.r + 0.587 * c.g + 0.114 * c.b, c.a, c.b, c.a);
}
void main() {
    fragColor0 = luma(texture(uTexture0, vTextureCoord));
    fragColor1 = luma(texture(uTexture1, vTextureCoord));
}
)";

// One uSize serves both inputs, so the two strips' levels must have the same size.
const char* const kOpticalFlowGradientPairShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
layout(location = 0) out vec4 fragColor0;
layout(location = 1) out vec4 fragColor1;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform vec4 uSize;
vec4 gradient(sampler2D t, vec2 p) {
    float gx = texture(t, p + vec2(uSize.x, 0.0)).r - texture(t, p - vec2(uSize.x, 0.0)).r;
    float gy = texture(t, p + vec2(0.0, uSize.y)).r - texture(t, p - vec2(0.0, uSize.y)).r;
    return vec4(gx, gy, texture(t, p).g, 1.0);
}
void main() {
    fragColor0 = gradient(uTexture0, vTextureCoord);
    fragColor1 = gradient(uTexture1, vTextureCoord);
}
)";

// Both colour attachments must be enabled as draw buffers, or the right strip's output is dropped.
const char* const kOpticalFlowCopyPairShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
layout(location = 0) out vec4 fragColor0;
layout(location = 1) out vec4 fragColor1;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
void main() {
    fragColor0 = texture(uTexture0, vTextureCoord);
    fragColor1 = texture(uTexture1, vTextureCoord);
}
)";

// Texel j of the right level's corner table: the level's filtered lookups (r, g) at texel
// corners j (in r, g) and j + (1, 0) (in b, a), as the update would make them; the coordinates
// are formed as the update forms them, so the values are the same to the bit.
const char* const kOpticalFlowCornerShader = R"(precision highp float;
precision highp sampler2D;
out vec4 fragColor;
uniform sampler2D uTexture0;
void main() {
    vec2 size = vec2(textureSize(uTexture0, 0));
    vec2 m0 = floor(gl_FragCoord.xy);
    fragColor = vec4(texture(uTexture0, m0 / size).rg, texture(uTexture0, (m0 + vec2(1.0, 0.0)) / size).rg);
}
)";

// Takes the best of the texel's own previous flow and its four neighbours' flows, then makes one
// descent step. A neighbour wins ties, and good flow spreads one texel per draw, hence the
// repeated iterations. smoothnessCoef weighs the flow's own length, pulling it towards zero. The
// step uses forward differences: an error falling from 0.2 to 0.1998 over 0.001 gives -0.2, so
// that axis moves by +0.1. Clamping positions to size - 2 keeps corner m0 + 1 inside the table,
// where texelFetch has no wrapping. The negated alpha tests also send NaN to zero flow.
const char* const kOpticalFlowUpdateShader = R"(#define smoothnessCoef 0.001
#define verticalRegularizationCoef 0.01
#define horizontalRegularizationCoef 0.01
#define kGradEpsilon 0.001
#define gradientStepSize 0.5
#define kUpdateAlphaThreshold 0.9
precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform sampler2D uTexture2;

vec2 size;

// The right level's gradient at the four texel corners from m0, the integer part of a position
// in texels.
struct Corners {
    vec2 m0;
    mediump vec2 f00, f01, f10, f11;
};

#ifdef CORNER_TABLE
// The corner table of the right level (kOpticalFlowCornerShader): texel j holds the filtered
// lookups at corners j and j + (1, 0), so four corners are two fetches.
uniform sampler2D uTexture3;

vec4 cornerPair(vec2 m) {
    return texelFetch(uTexture3, ivec2(m), 0);
}
#endif

Corners cornersAt(vec2 m0) {
    Corners c;
    c.m0 = m0;
#ifdef CORNER_TABLE
    vec4 row0 = cornerPair(m0);
    vec4 row1 = cornerPair(m0 + vec2(0.0, 1.0));
    c.f00 = row0.rg;
    c.f10 = row0.ba;
    c.f01 = row1.rg;
    c.f11 = row1.ba;
#else
    c.f00 = texture(uTexture1, m0 / size).rg;
    c.f01 = texture(uTexture1, (m0 + vec2(0.0, 1.0)) / size).rg;
    c.f10 = texture(uTexture1, (m0 + vec2(1.0, 0.0)) / size).rg;
    c.f11 = texture(uTexture1, (m0 + vec2(1.0, 1.0)) / size).rg;
#endif
    return c;
}

vec2 positionOf(vec2 p, vec2 f) {
    return clamp(size * p + f, vec2(0.0), size - 2.0);
}

// How badly the right level at m = positionOf(p, f), whose corners c are, matches the left
// level's gradient i0, plus the regularisation of f.
float flowError(vec2 m, Corners c, vec2 f, vec2 i0) {
    mediump vec2 r = m - c.m0;
    mediump vec2 i1 = c.f00 + (c.f10 - c.f00) * r.x + (c.f01 - c.f00) * r.y + (c.f00 + c.f11 - c.f10 - c.f01) * r.x * r.y;
    return length(i0 - i1) + smoothnessCoef * length(f) + verticalRegularizationCoef * abs(f.y) / size.x +
           horizontalRegularizationCoef * abs(f.x) / size.y;
}

void main() {
    vec2 p = vTextureCoord;
    size = vec2(textureSize(uTexture2, 0));
    vec4 left = texture(uTexture0, p);
    vec4 right = texture(uTexture1, p);
    if (!(left.b > kUpdateAlphaThreshold) || !(right.b > kUpdateAlphaThreshold)) {
        fragColor = vec4(0.0);
        return;
    }
    vec2 i0 = left.rg;
    vec2 f = texture(uTexture2, p).rg;
    vec2 m = positionOf(p, f);
    Corners c = cornersAt(floor(m));
    float e = flowError(m, c, f, i0);
    vec2 texel = 1.0 / size;
    vec2 offsets[4] = vec2[4](vec2(0.0, -texel.y), vec2(-texel.x, 0.0), vec2(0.0, texel.y), vec2(texel.x, 0.0));
    for (int i = 0; i < 4; ++i) {
        vec2 proposal = texture(uTexture2, p + offsets[i]).rg;
        vec2 pm = positionOf(p, proposal);
        Corners pc = cornersAt(floor(pm));
        float pe = flowError(pm, pc, proposal, i0);
        if (pe <= e) {
            f = proposal;
            e = pe;
            c = pc;
        }
    }
    // A step of a thousandth of a texel along one axis keeps the corners of f or moves them one
    // texel along that axis: two of its corners are among f's, the other two are fetched at the
    // coordinates a lookup of its own would use, so the error is the same to the bit.
    vec2 fx = f + vec2(kGradEpsilon, 0.0);
    vec2 mx = positionOf(p, fx);
    Corners cx;
    cx.m0 = floor(mx);
    bool nextX = cx.m0.x != c.m0.x;
    cx.f00 = nextX ? c.f10 : c.f00;
    cx.f01 = nextX ? c.f11 : c.f01;
#ifdef CORNER_TABLE
    cx.f10 = cornerPair(cx.m0).ba;
    cx.f11 = cornerPair(cx.m0 + vec2(0.0, 1.0)).ba;
#else
    cx.f10 = texture(uTexture1, (cx.m0 + vec2(1.0, 0.0)) / size).rg;
    cx.f11 = texture(uTexture1, (cx.m0 + vec2(1.0, 1.0)) / size).rg;
#endif
    vec2 fy = f + vec2(0.0, kGradEpsilon);
    vec2 my = positionOf(p, fy);
    Corners cy;
    cy.m0 = floor(my);
    bool nextY = cy.m0.y != c.m0.y;
    cy.f00 = nextY ? c.f01 : c.f00;
    cy.f10 = nextY ? c.f11 : c.f10;
#ifdef CORNER_TABLE
    vec4 nextRow = cornerPair(cy.m0 + vec2(0.0, 1.0));
    cy.f01 = nextRow.rg;
    cy.f11 = nextRow.ba;
#else
    cy.f01 = texture(uTexture1, (cy.m0 + vec2(0.0, 1.0)) / size).rg;
    cy.f11 = texture(uTexture1, (cy.m0 + vec2(1.0, 1.0)) / size).rg;
#endif
    float gx = (flowError(mx, cx, fx, i0) - e) / kGradEpsilon;
    float gy = (flowError(my, cy, fy, i0) - e) / kGradEpsilon;
    f = clamp(f - gradientStepSize * vec2(gx, gy), vec2(-32.0), vec2(32.0));
    fragColor = vec4(f, 0.0, 0.0);
}
)";

// The window is 7 x 7, so n ends at 49 and mid is 24. Flows are ranked by the mean of x and y, so
// (2, 0) and (0, 2) count as equal. A bin without entries is skipped to avoid dividing by zero.
// Since flow is in texels, uSize.z must carry the size ratio when the result moves to another
// level: at twice the size, 1.5 texels need a factor of 2 to become 3.
const char* const kOpticalFlowFilterShader = R"(#define RADIUS 3
#define BIN_COUNT 4
precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
uniform vec4 uSize;
void main() {
    vec2 texel = 1.0 / vec2(textureSize(uTexture0, 0));
    vec2 flows[(2 * RADIUS + 1) * (2 * RADIUS + 1)];
    float vmin = 1.0;
    float vmax = 0.0;
    int n = 0;
    for (int dy = -RADIUS; dy <= RADIUS; ++dy) {
        for (int dx = -RADIUS; dx <= RADIUS; ++dx) {
            vec2 flow = texture(uTexture0, vTextureCoord + vec2(float(dx), float(dy)) * texel).rg;
            flows[n++] = flow;
            float v = (flow.x + flow.y) / 2.0;
            vmin = min(vmin, v);
            vmax = max(vmax, v);
        }
    }
    // With every v equal the bin width is undefined; every texel then falls into bin 0.
    bool single = vmax == vmin;
    float delta = single ? 0.0 : float(BIN_COUNT) / (vmax - vmin);
    vec3 bins[BIN_COUNT];
    for (int b = 0; b < BIN_COUNT; ++b) bins[b] = vec3(0.0);
    for (int i = 0; i < n; ++i) {
        float v = (flows[i].x + flows[i].y) / 2.0;
        int k = single ? 0 : int(0.5 + (v - vmin) * delta);
        for (int b = 0; b < BIN_COUNT; ++b)
            if (k != b) bins[b] += vec3(flows[i], 1.0);
    }
    int mid = n / 2;
    float pos = 0.0;
    vec2 c = vec2(0.0);
    for (int b = 0; b < BIN_COUNT; ++b) {
        if (pos <= float(mid) && bins[b].z > 0.0) c = bins[b].xy / bins[b].z;
        pos += bins[b].z;
    }
    fragColor = vec4(c * uSize.z, 0.0, 0.0);
}
)";

// The band between 0.33 and 0.66 of the height, over 2 x (width / 64) columns around u.
#define ORVEX_SEAM_BAND_LOOP                                                                          \
    "    vec2 size = vec2(textureSize(uTexture0, 0));\n"                                              \
    "    int c = int(size.x) / 64;\n"                                                                 \
    "    for (float y = 0.33 * size.y; y < 0.66 * size.y; y += 1.0) {\n"                              \
    "        for (int i = -c; i < c; ++i) {\n"                                                        \
    "            float g = texture(uTexture0, vec2(vTextureCoord.x + float(i) / size.x, (y + 0.5) / " \
    "size.y)).g;\n"

// ORVEX_SEAM_BAND_LOOP opens two loops which the text after it must close. At 256 x 64, c is 4 and
// y runs from 21.12 to 42.12, giving 22 rows of 8 samples; below 64 columns c is 0, nothing is
// sampled and the depth is 0. Magnitudes are compared but the sign is kept: a strongest flow of
// -5.12 texels at width 256 becomes a depth of 0.02.
const char* const kOpticalFlowRowMaxShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
void main() {
    float kept = 0.0;
)" ORVEX_SEAM_BAND_LOOP R"(            if (abs(g) > abs(kept)) kept = g;
        }
    }
    fragColor = vec4(-(kept / size.x), 0.0, 0.0, 0.0);
}
)";

// The tiny starting count keeps the division defined when the band has no samples, giving 0, and
// is negligible otherwise. Zero flow from texels that failed the alpha test is averaged in and
// pulls the depth towards 0.
const char* const kOpticalFlowRowMeanShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
void main() {
    float sum = 0.0;
    float count = 0.00001;
)" ORVEX_SEAM_BAND_LOOP R"(            sum += g;
            count += 1.0;
        }
    }
    fragColor = vec4(-(sum / count / size.x), 0.0, 0.0, 0.0);
}
)";

#undef ORVEX_SEAM_BAND_LOOP

// Sums the row at texel centres, leaving out positions from 0.15 to 0.35. The divisor is still the
// full width, so omitted columns count as zeros: at width 64, columns 10 to 22 drop out and a
// constant row of 0.01 gives 0.01 * 51 / 64, about 0.008.
const char* const kOpticalFlowBaseDepthShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
void main() {
    int w = textureSize(uTexture0, 0).x;
    float width = float(w);
    float sum = 0.0;
    for (int i = 0; i < w; ++i) {
        float position = float(i) / width;
        if (position < 0.15 || position > 0.35) sum += texture(uTexture0, vec2((float(i) + 0.5) / width, 0.5)).r;
    }
    fragColor = vec4(sum / width, 0.0, 0.0, 0.0);
}
)";

// The row is folded at its middle: each height reads two mirrored columns, c1 at 1 - y/2 and c2 at
// y/2, so y = 0.5 reads 0.75 and 0.25. The field equals c1 at u = 0.25 and c2 at u = 0.75, with
// linear blends between. The mod carries the second blend across the panorama's edge: u = 0 gives
// mod(-0.75, 1) * 2 = 0.5, the same as u = 1, so no step appears there.
const char* const kOpticalFlowFieldDepthShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
void main() {
    float u = vTextureCoord.x;
    float y = 1.0 - vTextureCoord.y;
    float c1 = texture(uTexture0, vec2(1.0 - y / 2.0, 0.5)).r;
    float c2 = texture(uTexture0, vec2(y / 2.0, 0.5)).r;
    float value;
    if (u > 0.25 && u < 0.75)
        value = c1 + (c2 - c1) * (u - 0.25) * 2.0;
    else
        value = c2 + (c1 - c2) * (mod(u - 0.75, 1.0) * 2.0);
    fragColor = vec4(value + texture(uTexture1, vec2(0.5, 0.5)).r, 0.0, 0.0, 0.0);
}
)";

// A depth appearing where there was none is taken at once, and one that vanishes fades by 2% per
// draw, halving in about 34. Otherwise the blend weight depends on height: 0.51 at the middle,
// 0.135 at a quarter and 0.01 at the edges, so 0.02 moving towards 0.04 reaches 0.0302 at the
// middle. Negative depths take this blend too. The last depth must not be the texture being drawn
// into, which is why a ping-pong pair holds it.
const char* const kOpticalFlowMergeShader = R"(precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
void main() {
    float last = texture(uTexture0, vTextureCoord).r;
    float current = texture(uTexture1, vTextureCoord).r;
    float value;
    if (abs(last) < 0.001 && current > 0.001) {
        value = current;
    } else if (abs(current) < 0.001 && last > 0.001) {
        value = last * 0.98;
    } else {
        float w = 1.0 - abs(vTextureCoord.y - 0.5) * 2.0;
        w = w * w * 0.5 + 0.01;
        value = last + (current - last) * w;
    }
    fragColor = vec4(value, 0.0, 0.0, 0.0);
}
)";

}  // namespace algo
