#pragma once
// Seam depth by optical flow: how far two lens renderings of the same horizon band (the strips)
// disagree vertically, reduced to a depth per column, a base depth and a field depth over the
// panorama that the stitching program samples, blended over time. All of it runs as fragment
// passes over half-float textures (and the search's float corner tables) in the object's own
// frame buffer; nothing is read back.
// GL thread only (the thread whose context is current); no lock.
#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "stitch/OpticalFlowProgram.h"
#include "stitch/OpticalFlowTexture.h"

namespace algo {

class OpticalFlow {
public:
    OpticalFlow();
    ~OpticalFlow();
    OpticalFlow(const OpticalFlow&) = delete;
    OpticalFlow& operator=(const OpticalFlow&) = delete;

    // Flow from the left strip to the right one (RGBA textures, alpha the blend weight) at
    // width x height into mFlowTextureLtoR. The first call fixes the pyramid at the size times
    // scale; later calls at another size reallocate only the flow texture.
    void prepare(float scale, GLuint left, GLuint right, int width, int height);
    // Columns first .. end - 1 of the strips (at the width prepare is given) are the only ones
    // with a blend weight; outside them the strips are transparent black. The search and its
    // pyramid then run over those columns and a margin only, with the same result as over the
    // whole width. end <= first (the default) runs every pass over the whole width.
    void setValidColumns(int first, int end);
    // Rewrites the base depth from the last flow and returns its texture (left as it is before
    // any prepare).
    GLuint makeBaseDepth();
    // Writes the field depth (made at width x height on the first call); nothing before a prepare.
    void makeFiledDepth(int width, int height);
    // Blends the field depth into the merged depth and returns it; 0 while no field depth exists.
    GLuint mergeFieldDepth();

    // The search's iterations at level e of n levels (coarsest level n - 1).
    static int iterationsAt(int e, int n);

    // For inspection: what the passes hold.
    const OpticalFlowTexture* flowTexture() const { return mFlowTextureLtoR.get(); }
    const OpticalFlowTexture* depthRow() const { return mDepthRow.get(); }
    const OpticalFlowTexture* fieldDepth() const { return mFieldDepth.get(); }
    const std::vector<std::unique_ptr<OpticalFlowPingPong>>& flowLevels() const { return mFlowLevels; }
    const std::vector<std::unique_ptr<OpticalFlowTexture>>& levelsL() const { return mLevelsL; }
    const std::vector<std::unique_ptr<OpticalFlowTexture>>& levelsR() const { return mLevelsR; }
    // Flow-update draws of the last prepare.
    int flowUpdateDraws() const { return mFlowUpdateDraws; }

private:
    // The gradient pyramids of both strips, drawn in pairs: the left strip's luma of each level
    // in its ping-pong's current target, the right one's in the other texture.
    void prepareGradients(GLuint left, GLuint right);
    void ensureDepthRow();
    bool limitsColumns() const { return mValidEnd > mValidFirst && mStripWidth > 0; }
    // Sets the scissor box to the valid columns (and the margin) of a target of that size.
    void limitColumns(int targetWidth, int targetHeight) const;

    std::unique_ptr<OpticalFlowTexture> mFlowTextureLtoR;    // RG, x in r and y in g, in texels
    std::unique_ptr<OpticalFlowTexture> mBaseDepthXTexture;  // R, 1 x 1
    std::unique_ptr<OpticalFlowTexture> mFieldDepth;         // R
    std::unique_ptr<OpticalFlowPingPong> mMergedDepth;       // R, the size of mFieldDepth
    // Per level, finest first: gradient x, gradient y and alpha of each strip.
    std::vector<std::unique_ptr<OpticalFlowTexture>> mLevelsL;
    std::vector<std::unique_ptr<OpticalFlowTexture>> mLevelsR;
    // Per level, where the driver renders into float textures: the right level's corner table,
    // which the search fetches instead of making four filtered lookups per position.
    std::vector<std::unique_ptr<OpticalFlowTexture>> mCornersR;
    // Per level: luma and alpha while the gradients are made, then the flow of that level.
    std::vector<std::unique_ptr<OpticalFlowPingPong>> mFlowLevels;
    std::unique_ptr<OpticalFlowTexture> mDepthRow;  // R, flow width x 1
    GLuint mFramebuffer = 0;
    int mFlowUpdateDraws = 0;
    int mValidFirst = 0;
    int mValidEnd = 0;
    int mStripWidth = 0;  // the width of the last prepare

    OpticalFlowProgram mLumaPairProgram;
    OpticalFlowProgram mGradientPairProgram;
    OpticalFlowProgram mCopyPairProgram;
    OpticalFlowProgram mCopyProgram;
    bool mCornerTables = false;  // before the programs: the search's depends on it
    OpticalFlowProgram mCornerProgram;
    OpticalFlowProgram mFlowUpdateProgram;
    OpticalFlowProgram mFlowFilterProgram;
    OpticalFlowProgram mRowMaxProgram;
    OpticalFlowProgram mRowMeanProgram;
    OpticalFlowProgram mBaseDepthProgram;
    OpticalFlowProgram mFieldDepthProgram;
    OpticalFlowProgram mMergeProgram;
};

}  // namespace algo
