#pragma once
// The program's embedded files: the interface font and the interface images, each reachable by a
// small integer id. The registries are filled by static initialisers before main runs and never
// change afterwards, so any thread may read them without a lock.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One embedded file. Constant program data; the bytes stay in place for the program's lifetime.
struct ResourceDescriptor {
    uint64_t size;              // bytes at data; for SVG text this counts the terminating zero byte
    const unsigned char* data;  // the file's bytes
    uint64_t ninePatch;         // 1 when the image is a nine-patch frame, else 0
};

using ResourceMap = std::map<int, std::vector<const ResourceDescriptor*>>;

// Font id 1: the interface font (one TrueType file).
extern ResourceMap gFontResources;
// Image ids 1 to 264, three descriptors each in variant order: 0 camera screen, 1 phone forms,
// 2 desktop and every other form.
extern ResourceMap gImageResources;
// Image name (as layouts write it in "textureId") -> image id.
extern std::map<std::string, int> gTextureNames;

namespace ResourceRegistry {
// The image descriptor of `id` for `variant`: null when the id has no entry; the entry's last
// descriptor when variant is not below its count (compared unsigned, so negative means last).
const ResourceDescriptor* find(int id, int variant);
}  // namespace ResourceRegistry

// Builds the name table from (name, id) pairs in list order; a repeated name keeps its first id.
std::map<std::string, int> buildTextureNameMap(const std::vector<std::pair<std::string, int>>& names);

// The static initialisers of the three registries.
ResourceMap initFontResources();
ResourceMap initImageResources();
std::map<std::string, int> initTextureNames();

// The format of an embedded image, recognised from its first bytes.
enum class ImageFormat { Png, Jpeg, WebP, Svg };
ImageFormat detectImageFormat(const ResourceDescriptor& descriptor);
