#pragma once
// The constant lists the image registries are built from. Their definitions are generated at build
// time from the files under assets/images/ and assets/hud/ (see tools/imagebuild/), which also
// embed the bytes with the assembler's .incbin.
#include <cstddef>

#include "assets/ResourceRegistry.h"

// One image id with its three variant descriptors (0 camera screen, 1 phone, 2 desktop). Variants
// that share a file point at the same descriptor.
struct EmbeddedImageEntry {
    int id;
    const char* name;
    const ResourceDescriptor* variants[3];
};

// One HUD image id with its descriptor.
struct EmbeddedHudEntry {
    int id;
    const ResourceDescriptor* descriptor;
};

extern const EmbeddedImageEntry kEmbeddedImages[];
extern const size_t kEmbeddedImageCount;
extern const EmbeddedHudEntry kEmbeddedHudImages[];
extern const size_t kEmbeddedHudImageCount;
