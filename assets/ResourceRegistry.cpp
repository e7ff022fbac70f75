/*
 * Builds the font, image and name registries from the embedded data and answers lookups in them.
 * The image and name registries are both filled from kEmbeddedImages, so a name leads to an id
 * that find() can resolve. The maps hold pointers to descriptors, not copies, so each descriptor
 * has to outlive them.
 */
#include "assets/ResourceRegistry.h"

#include <cstring>

#include "assets/EmbeddedFont.h"
#include "assets/EmbeddedImageTable.h"

namespace {

// The font's descriptor: its size is only known at link time, so it is filled in when first asked.
const ResourceDescriptor* fontDescriptor() {
    // Static because the registry keeps its address.
    static const ResourceDescriptor descriptor{gEmbeddedFontSize, gEmbeddedFontData, 0};
    return &descriptor;
}

}  // namespace

ResourceMap initFontResources() {
    ResourceMap fonts;
    fonts[1].push_back(fontDescriptor());
    return fonts;
}

ResourceMap initImageResources() {
    ResourceMap images;
    for (size_t i = 0; i < kEmbeddedImageCount; ++i) {
        const EmbeddedImageEntry& entry = kEmbeddedImages[i];
        // assign replaces the list, so a repeated id would keep its last three variants, while a
        // repeated name keeps its first id.
        images[entry.id].assign(std::begin(entry.variants), std::end(entry.variants));
    }
    return images;
}

std::map<std::string, int> buildTextureNameMap(const std::vector<std::pair<std::string, int>>& names) {
    std::map<std::string, int> table;
    for (const auto& [name, id] : names) table.emplace(name, id);  // emplace keeps the first id
    return table;
}

std::map<std::string, int> initTextureNames() {
    std::vector<std::pair<std::string, int>> names;
    names.reserve(kEmbeddedImageCount);
    for (size_t i = 0; i < kEmbeddedImageCount; ++i)
        names.emplace_back(kEmbeddedImages[i].name, kEmbeddedImages[i].id);
    return buildTextureNameMap(names);
}

// Defined in this one unit in dependency order, so the lists above are complete when they run.
ResourceMap gFontResources = initFontResources();
ResourceMap gImageResources = initImageResources();
std::map<std::string, int> gTextureNames = initTextureNames();

// Uses find, not operator[], so a lookup never inserts and concurrent reads stay possible.
const ResourceDescriptor* ResourceRegistry::find(int id, int variant) {
    auto it = gImageResources.find(id);
    if (it == gImageResources.end() || it->second.empty()) return nullptr;
    const auto& list = it->second;
    // With three variants, 5 and -1 (4294967295 as unsigned) both give the desktop one.
    size_t index = static_cast<size_t>(static_cast<unsigned>(variant));
    return index < list.size() ? list[index] : list.back();
}

// Each test checks the size before it reads. SVG has no signature here: it is the answer for
// whatever matches nothing else, even empty data.
ImageFormat detectImageFormat(const ResourceDescriptor& descriptor) {
    const unsigned char* p = descriptor.data;
    if (descriptor.size >= 3 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N') return ImageFormat::Png;
    if (descriptor.size >= 2 && p[0] == 0xFF && p[1] == 0xD8) return ImageFormat::Jpeg;
    if (descriptor.size >= 4 && std::memcmp(p, "RIFF", 4) == 0) return ImageFormat::WebP;
    return ImageFormat::Svg;
}
