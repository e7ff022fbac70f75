#pragma once
// Turns one decoded frame set of the two-lens camera into an equirectangular panorama in the
// bound frame buffer: each lens's stitching mesh drawn with the stitching program, or a lens's
// plain image as a flat quad in its half of the target. Also the row map of the stabilisation
// pass, built from the two lens meshes. GL thread only (the UI thread); the caller has waited
// for the frame set's upload fence before draw reads the plane textures.
//
// Every panorama texture of the program (the stitched frame, the row map, a photo or a
// thumbnail's frame) holds the zenith at texture v = 1 and the longitude fraction in u: the
// picture stands upright in GL's own terms (its top row last in memory), as the sphere's texture
// coordinates and the stabilisation program's direction <-> (u, v) mapping read it, so the
// stabilisation matrices act on directions with y up. The export's read-back turns it top row
// first.
#include <GLES3/gl3.h>

#include <memory>
#include <vector>

#include "media/DecodeToStitch.h"
#include "render/DrawableBase.h"
#include "render/DrawablePano.h"
#include "render/InterfacePrograms.h"
#include "render/Matrix4.h"
#include "render/PanoramaPrograms.h"

// The clip-space matrix that draws a lens-grid mesh (rows from the zenith down, at clip y -1 to
// 1) into a panorama texture with the zenith at v = 1: the vertical flip diag(1, -1, 1, 1).
Matrix4 stitchedFrameMvp();

class PanoRenderer {
public:
    PanoRenderer(int yuvType, bool postProcess, bool mountFlag);
    ~PanoRenderer();
    PanoRenderer(const PanoRenderer&) = delete;
    PanoRenderer& operator=(const PanoRenderer&) = delete;

    // lensMask: 4 bits per lens, lens i in bits 4i..4i+3: 0 skip, 2 the lens image flat in its
    // half of the target, any other value the stitching mesh. Lens 1 is drawn first so that lens
    // 0 blends over it. textureMatrices may be null or empty, or hold one matrix per lens (an
    // empty entry takes the default half-frame matrix). depthTexture 0 means no seam depth.
    void draw(int lensMask, const StitchVideo::DecodeToStitch* frame, GLuint depthTexture,
              const std::vector<StitchVideo::TexMatrix>* textureMatrices);

    // The lens maps of the folded view pass (uploadLensMapTexture), made on the first call;
    // false when a mesh is not the regular lens grid, so that only the stitch can draw it.
    bool prepareLensMaps();
    GLuint mLensMaps[2] = {0, 0};
    std::unique_ptr<gf::FoldedMesh> mFoldedMeshes[2];  // the meshes as the folded flat pass draws them

    gf::MakePanoProgram mProgram;
    int mYuvType = 0;
    Matrix4 mMvp = stitchedFrameMvp();
    // Lens 0 the left, lens 1 the right half of a side-by-side picture, rows flipped.
    std::vector<StitchVideo::TexMatrix> mDefaultMatrices;
    std::vector<std::unique_ptr<gf::DrawablePano>> mMeshes;
    std::unique_ptr<gf::PlaneProgram> mPlaneProgram;  // made for the first flat lens
    std::unique_ptr<gf::DrawableQuad> mQuad;

private:
    int mLensMapsState = 0;  // 0 not tried, 1 made, -1 a mesh cannot be folded
};

// Uploads a lens-grid mesh (181 x 91 vertices in rows from the zenith, at clip x = column / 90 -
// 1 and y = row / 45 - 1) into texture as the map the folded view pass reads: per vertex RGBA
// floats (picture u, v, blend weight, and 1 where the grid quad the vertex opens is drawn, else
// 0). False, with nothing uploaded, for any other mesh.
bool uploadLensMapTexture(const gf::DrawableBase& mesh, GLuint texture);
// The first grid row of a lens-grid mesh with a drawn quad; 90 when it draws none.
int firstDrawnRow(const gf::DrawableBase& mesh);

// Builds the 181 x 91 row map (red: the lens image row 1 - v of the contributing lens, blended
// by weight) from the lens meshes in lens order (a null entry is a missing lens) and uploads it
// into texture as RGBA bytes, the zenith at v = 1 like the stitched frame it goes with.
void uploadBlendMaskTexture(const std::vector<gf::DrawablePano*>& meshes, GLuint texture);
