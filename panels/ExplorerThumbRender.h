#pragma once
// Turns a list thumbnail from the worker or the cache into a tile's own texture of the tile's
// size: a picture of exactly that size is copied on the GPU; a 2:1 panorama becomes a view of
// the sphere from above (a 640 x 320 two-lens picture stitched first, with the recording's own
// lens text where the holder carries one, else the built-in two-lens text, on lens meshes kept
// per render context until another text is needed); anything else is scaled. A picture the
// worker made (it has a cache key) is written to the cache with its media values.
//
// Threads: UI thread, with the UI context current (the holder's texture is in its share group).
#include <GLES3/gl3.h>

#include "camera/FileItemThumb.h"

namespace Editor {

struct UIPrograme;

// The new texture (linear filtering, RGB8, width x height); the bound frame buffer and the
// viewport are as before.
GLuint renderExplorerThumb(UIPrograme& ctx, const FileItemThumb& holder, int width, int height);

}  // namespace Editor
