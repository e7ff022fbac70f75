#pragma once
// The texture ids of an image label, placed between its UIBase part and its ColorBase part. The
// texture records belong to the texture cache; the label only points at them. UI thread only.
#include <cstdint>

namespace Editor {

class ImageBase {
public:
    // A cached GL texture with its size and sprite fields; defined with the texture cache.
    struct TextureInfo;

    virtual ~ImageBase() = default;

    uint32_t textureId = 0;               // resource id of the image
    uint32_t checkTextureId = 0;          // resource id shown while checked
    TextureInfo* texture = nullptr;       // cache entry of textureId; not owned
    TextureInfo* checkTexture = nullptr;  // cache entry of checkTextureId; not owned
    int32_t textureWidth = 0;             // width at which the image is rasterised
};

}  // namespace Editor
