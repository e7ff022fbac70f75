#pragma once
// The interface images as GL textures, decoded when a widget first shows them and kept for the
// rest of the run. SVG texts are rasterised at the size they are shown (so they stay sharp at
// every UI scale); PNG, JPEG and WebP files are uploaded once at their own size and scaled when
// drawn.
//
// Threads: UI thread only, with the main GL context current. The cache has no lock.
#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <opencv2/core.hpp>

#include "ui/ImageBase.h"

namespace Editor {

// One decoded image. The record owns its texture: whoever destroys a record deletes a non-zero
// texture first. Records in the cache are shared by every widget that asks for the same image and
// width, so they also share the sprite animation state.
struct ImageBase::TextureInfo {
    uint32_t texture = 0;         // RGBA texture; 0 means none
    uint32_t width = 0;           // display width, drawable pixels (the image label's natural width)
    uint32_t height = 0;          // display height, drawable pixels
    bool ninePatch = false;       // drawn as a nine-patch frame
    float frameWidth = 0;         // one sprite frame as a fraction of the texture; 0: no animation
    float frameHeight = 0;        // one sprite frame's height as a fraction of the texture
    int32_t frameIndex = 0;       // current sprite frame
    int32_t frameDurationUs = 1;  // length of one sprite frame, microseconds
    int64_t frameElapsedUs = 0;   // time accumulated towards the next sprite frame, microseconds
};

}  // namespace Editor

// The cache: key = resource id + 65,536 x requested width (32-bit arithmetic), so distinct pairs
// have distinct keys while ids stay below 65,536 and widths below 32,768. Records are never
// replaced or evicted; std::map keeps their addresses stable while it grows.
extern std::map<int32_t, Editor::ImageBase::TextureInfo> gTextureCache;

namespace TextureCache {

// The record of image `resourceId` (an id of the image registry) shown `width` layout points wide
// (0: its natural size), decoded on the first request. Null when the registry has no such id
// (nothing is cached then). An image that cannot be decoded gives a record of size 0 whose
// texture has no storage; it is kept, so it is not retried. The pointer stays valid until
// eraseTree.
Editor::ImageBase::TextureInfo* getTexture(unsigned resourceId, int width);

// Deletes every record's texture and empties the cache. Call it while the GL context that made
// the textures is current, and only when no widget that holds a record will draw again.
void eraseTree();

}  // namespace TextureCache

// Rasterises an SVG text (UTF-8, zero-terminated) into a rows x columns 8-bit RGBA image with
// straight (not premultiplied) alpha, rows from the top. width 0: the SVG's own size (pixels at
// 96 DPI) times `scale`; otherwise exactly `width` columns with the height scaled to match.
// Returns an empty image when the text does not parse or the size comes out empty. Any thread.
cv::Mat rasterizeSvg(const char* svg, float scale, int width);
