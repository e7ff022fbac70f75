#include "media/StitchToEncode.h"

namespace Editor {

StitchToEncode::StitchToEncode() {
    rgba.mContentTime = -1;
}

StitchToEncode::~StitchToEncode() {
    // The RGBA target deletes itself after this body; the encoder thread deleted the YUV one.
    if (drawn) glDeleteSync(drawn);
    drawn = nullptr;
}

}  // namespace Editor
