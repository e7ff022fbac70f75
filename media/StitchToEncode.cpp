#include "media/StitchToEncode.h"

namespace Editor {

StitchToEncode::StitchToEncode() {
    rgba.mContentTime = -1;
    yuv.mContentTime = -1;
}

StitchToEncode::~StitchToEncode() {
    // The frame buffers delete themselves after this body, the YUV one first (reverse order).
    if (converted) glDeleteSync(converted);
    converted = nullptr;
}

}  // namespace Editor
