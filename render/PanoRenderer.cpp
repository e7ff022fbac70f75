/*
 * Draws the pictures of the two lenses into one panorama and prepares the textures that other
 * passes read from the same two meshes. The constructor balances the blend weights first, because
 * the row map and the lens maps are both built from those arrays. draw then runs for each frame
 * set, while prepareLensMaps works on its first call and remembers the outcome. The two upload
 * functions leave their texture bound and set the unpack alignment for whatever is uploaded next.
 */
#include "render/PanoRenderer.h"

#include <algorithm>
#include <cmath>

#include "gl/ProgramBase.h"
#include "stitch/BlendCoverage.h"
#include "stitch/BlendMask.h"
#include "stitch/MapPanoBase.h"

namespace {

// With lens 1 the position (0.5, 0.25) becomes (0.5 * 0.5 + 0.5, 1 - 0.25) = (0.75, 0.75), in the
// right half with the rows flipped; with lens 0 the same point lands at s = 0.25.
StitchVideo::TexMatrix halfFrameMatrix(int lens) {
    // Column-major: s' = 0.5 s + 0.5 lens, t' = 1 - t.
    StitchVideo::TexMatrix m{};
    m[0] = 0.5f;
    m[5] = -1.0f;
    m[10] = 1.0f;
    m[12] = 0.5f * float(lens);
    m[13] = 1.0f;
    m[15] = 1.0f;
    return m;
}

}  // namespace

Matrix4 stitchedFrameMvp() {
    Matrix4 m;
    m[5] = -1.0f;
    return m;
}

PanoRenderer::PanoRenderer(int yuvType, bool postProcess, bool mountFlag)
    : mProgram(yuvType, postProcess), mYuvType(yuvType) {
    for (int lens = 0; lens < 2; ++lens) {
        mMeshes.push_back(std::make_unique<gf::DrawablePano>(20, 1, lens, mountFlag, postProcess));
        mDefaultMatrices.push_back(halfFrameMatrix(lens));
    }
    // Where one lens fades and the other has no quad the weights would not sum to 1 and the
    // panorama would darken; the row map, built from these arrays, follows the same weights.
    gf::DrawablePano& lens0 = *mMeshes[0];
    gf::DrawablePano& lens1 = *mMeshes[1];
    const size_t changed = algo::balanceTwoLensWeights(
        lens0.mTexcoords, algo::drawnQuads(lens0.mIndices.data(), lens0.mIndices.size()), lens1.mTexcoords,
        algo::drawnQuads(lens1.mIndices.data(), lens1.mIndices.size()));
    // The weights changed after the meshes were built, so the vertex buffers are made again;
    // otherwise the drawn weights would differ from those the maps are built from.
    if (changed > 0) {
        lens0.initVAO(3, 3);
        lens1.initVAO(3, 3);
    }
}

PanoRenderer::~PanoRenderer() {
    for (GLuint& map : mLensMaps) releaseTexture(map);
}

// Tries once and keeps the answer, failure included. The state starts as made and either lens can
// turn it to -1; then both textures are released, since the folded pass needs the pair.
bool PanoRenderer::prepareLensMaps() {
    if (mLensMapsState != 0) return mLensMapsState > 0;
    mLensMapsState = 1;
    for (size_t lens = 0; lens < 2; ++lens) {
        mLensMaps[lens] = createTextureObject(GL_NEAREST);
        if (lens >= mMeshes.size() || !mMeshes[lens] || !uploadLensMapTexture(*mMeshes[lens], mLensMaps[lens]))
            mLensMapsState = -1;
        else
            mFoldedMeshes[lens] = std::make_unique<gf::FoldedMesh>(*mMeshes[lens]);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (mLensMapsState < 0)
        for (GLuint& map : mLensMaps) releaseTexture(map);
    // The flat pass draws lens 1 first, lens 0 over it.
    if (mFoldedMeshes[0] && mFoldedMeshes[1]) mFoldedMeshes[1]->hideBeneath(mFoldedMeshes[0].get());
    return mLensMapsState > 0;
}

void PanoRenderer::draw(int lensMask, const StitchVideo::DecodeToStitch* frame, GLuint depthTexture,
                        const std::vector<StitchVideo::TexMatrix>* textureMatrices) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (frame == nullptr) return;
    const auto plane = [&](size_t i) -> GLuint {
        return i < frame->textures.size() ? frame->textures[i] : 0;
    };
    for (int lens = 1; lens >= 0; --lens) {
        // A mask of 0x21 gives lens 0 the value 1 (its mesh) and lens 1 the value 2 (its flat
        // picture).
        const int nibble = (lensMask >> (4 * lens)) & 0xF;
        if (size_t(lens) >= mMeshes.size() || nibble == 0 || !mMeshes[size_t(lens)]) continue;

        const float* texMatrix = mDefaultMatrices[size_t(lens)].data();
        if (textureMatrices != nullptr && size_t(lens) < textureMatrices->size())
            texMatrix = (*textureMatrices)[size_t(lens)].data();

        // In the two planar layouts both lenses share the same planes. Other layouts may bring one
        // texture per lens; a lens without its own reads the first texture.
        GLuint y = plane(0), u = 0, v = 0;
        if (mYuvType == gf::YUV_TYPE_I420 || mYuvType == gf::YUV_TYPE_NV12) {
            u = plane(1);
            v = plane(2);
        } else if (plane(size_t(lens)) != 0) {
            y = plane(size_t(lens));
        }

        if (nibble == 2) {
            if (!mPlaneProgram) mPlaneProgram = std::make_unique<gf::PlaneProgram>(false, mYuvType);
            if (!mQuad) mQuad = std::make_unique<gf::DrawableQuad>();
            Matrix4 half;
            // Halves the quad's width and moves it half a unit: for lens 1, x from -1 to 1 becomes
            // 0 to 1.
            half[0] = 0.5f;
            half[12] = lens == 0 ? -0.5f : 0.5f;
            mPlaneProgram->mYuvColour = frame->yuvColour;
            mPlaneProgram->draw(half.data(), texMatrix, y, u, v, *mQuad);
        } else {
            mProgram.mYuvColour = frame->yuvColour;
            mProgram.draw(mMvp.data(), texMatrix, y, u, v, depthTexture, *mMeshes[size_t(lens)]);
        }
    }
}

void uploadBlendMaskTexture(const std::vector<gf::DrawablePano*>& meshes, GLuint texture) {
    std::vector<std::vector<float>> texcoords;
    for (const gf::DrawablePano* mesh : meshes)
        texcoords.push_back(mesh != nullptr ? mesh->mTexcoords : std::vector<float>{});
    int width = 0, height = 0;
    getBlendMaskSize(&width, &height);
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    buildBlendMask(texcoords, rgba.data());
    // The mask's rows follow the mesh grid, the zenith first; GL takes the first row uploaded as
    // v = 0.
    const size_t row = size_t(width) * 4;
    // Rows are swapped in pairs, so an odd middle row stays: of 91 rows, 0 to 44 trade places with
    // 90 to 46.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rgba.begin() + long(y * row), rgba.begin() + long((y + 1) * row),
                         rgba.begin() + long((height - 1 - y) * row));
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

bool uploadLensMapTexture(const gf::DrawableBase& mesh, GLuint texture) {
    using algo::kGridColumns;
    using algo::kGridRows;
    constexpr size_t kVertices = size_t(algo::kGridVertices);
    if (mesh.mPositions.size() < 3 * kVertices || mesh.mTexcoords.size() < 3 * kVertices) return false;
    // Vertex 271 is column 90 of row 1, so it must lie at x = 0 and y = 1 / 45 - 1. The folded
    // shader works out vertex indices from this spacing, so a mesh with other positions is
    // refused.
    for (size_t v = 0; v < kVertices; ++v) {
        const float x = float(v % kGridColumns) / 90.0f - 1.0f, y = float(v / kGridColumns) / 45.0f - 1.0f;
        if (std::abs(mesh.mPositions[3 * v] - x) > 1e-5f || std::abs(mesh.mPositions[3 * v + 1] - y) > 1e-5f)
            return false;
    }
    const std::vector<uint8_t> quads = algo::drawnQuads(mesh.mIndices.data(), mesh.mIndices.size());
    std::vector<float> texels(4 * kVertices, 0.0f);
    for (size_t v = 0; v < kVertices; ++v) {
        for (size_t k = 0; k < 3; ++k) texels[4 * v + k] = mesh.mTexcoords[3 * v + k];
        const size_t column = v % kGridColumns, row = v / kGridColumns;
        if (column + 1 < size_t(kGridColumns) && row + 1 < size_t(kGridRows) && !quads.empty())
            texels[4 * v + 3] = quads[row * (kGridColumns - 1) + column] != 0 ? 1.0f : 0.0f;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kGridColumns, kGridRows, 0, GL_RGBA, GL_FLOAT, texels.data());
    return true;
}

// Quads are stored 180 to a row, so a first drawn quad with index 14405 is in row 80. The 90 for
// an empty mesh lies past the last quad row, 89, which lets the folded shader's row test fail
// everywhere.
int firstDrawnRow(const gf::DrawableBase& mesh) {
    const std::vector<uint8_t> quads = algo::drawnQuads(mesh.mIndices.data(), mesh.mIndices.size());
    for (size_t i = 0; i < quads.size(); ++i)
        if (quads[i] != 0) return int(i / size_t(algo::kGridColumns - 1));
    return 90;
}
