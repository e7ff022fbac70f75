#pragma once
// The fragment bodies of the seam-depth passes, each drawn by an OpticalFlowProgram over
// the full-screen quad. Inputs are bound in the order each comment gives, the first to unit 0.
// Float textures are read through high-precision samplers: at medium precision Mesa reads them
// as half floats.

namespace algo {

// strip (RGBA8) -> r = luma, g = the strip's alpha, b and a pass through.
extern const char* const kOpticalFlowLumaShader;
// luma pair, uSize = (1/w, 1/h) of the target -> r = dL/dx, g = dL/dy (central, undivided),
// b = the input's g.
extern const char* const kOpticalFlowGradientShader;
// any -> the input resampled to the target.
extern const char* const kOpticalFlowCopyShader;
// The luma, gradient and copy passes over two inputs at once (units 0 and 1) into colour
// attachments 0 and 1, each output computed exactly as the single pass computes it.
extern const char* const kOpticalFlowLumaPairShader;
extern const char* const kOpticalFlowGradientPairShader;
extern const char* const kOpticalFlowCopyPairShader;
// right level -> its corner table (RGBA32F): the filtered gradient at texel corners j and
// j + (1, 0).
extern const char* const kOpticalFlowCornerShader;
// left level, right level, previous flow -> the next flow estimate (r, g) in texels. With
// CORNER_TABLE defined the right level's corners come from its table (unit 3) by fetches, with
// the same result.
extern const char* const kOpticalFlowUpdateShader;
// flow, uSize.z = s -> the 7 x 7 binned-median flow times s.
extern const char* const kOpticalFlowFilterShader;
// flow -> per column, minus the largest vertical flow of the band over the flow width.
extern const char* const kOpticalFlowRowMaxShader;
// flow -> per column, minus the mean vertical flow of the band over the flow width.
extern const char* const kOpticalFlowRowMeanShader;
// seam-depth row -> one value: the base depth.
extern const char* const kOpticalFlowBaseDepthShader;
// seam-depth row, base depth -> the field depth over the panorama.
extern const char* const kOpticalFlowFieldDepthShader;
// last merged depth, field depth -> the new merged depth.
extern const char* const kOpticalFlowMergeShader;

}  // namespace algo
