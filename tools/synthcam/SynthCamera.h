#pragma once
// The project's synthetic dual-fisheye camera: a plain lens-parameter record for two lenses, the
// stored (enciphered) form a camera keeps it in, and the renderers that turn a known scene into
// what each lens records. The default camera is the one the built-in device text describes; its
// record is repeated here so that the camera owes nothing to the stitching library it tests.
// Photo output is what a camera card holds for a dual-lens photo: one image per lens and the
// camera's "param.txt" beside them.
#include <string>

#include "SynthLens.h"
#include "SynthScene.h"

namespace synthcam {

inline constexpr char kSynthHeader[] = "PE01ORVEXSYNCAM0";
// Two lenses of 210 degrees on the variant-2 law, back to back, small centre offsets, lens 0
// slightly tilted.
inline constexpr char kSynthRecord[] = "V210,H2,D3,E-2,P0.4,R-0.3;V210,Y180,H2,D-2,E1";

class SynthCamera {
public:
    // record: plain lens-parameter text of both lenses; empty for the default camera.
    bool init(const std::string& record, int lensProtected);

    const SynthLens& lens(int index) const { return mLenses[index]; }
    // The plain record and the stored form (header and cipher hex under the default key).
    const std::string& plainText() const { return mPlain; }
    const std::string& storedText() const { return mStored; }

    // Places each lens baseline / 2 metres in front of the rig centre along its own axis (a
    // back-to-back pair is then baseline apart); 0, the default, puts both at the centre.
    void setBaseline(double metres);

    // Writes DIR/lens0.png, DIR/lens1.png (size x size) and DIR/param.txt (stored form, or the
    // plain record when plainParam is set); a near ball is seen from each lens's position. False
    // with a message on any failure.
    bool writePhoto(const std::string& dir, SceneKind kind, int size, int ss, bool plainParam,
                    const NearObject* near = nullptr) const;

private:
    SynthLens mLenses[2];
    std::string mPlain, mStored;
};

// Writes an image (PNG or JPEG by the file name); false with a message on failure.
bool writeImage(const std::string& path, const cv::Mat& image);

}  // namespace synthcam
