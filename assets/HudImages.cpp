/*
 * Collects the embedded HUD descriptors by id; a repeated id would gain a further descriptor.
 */
#include "assets/HudImages.h"

#include "assets/EmbeddedImageTable.h"

ResourceMap initHudImages() {
    ResourceMap images;
    for (size_t i = 0; i < kEmbeddedHudImageCount; ++i)
        images[kEmbeddedHudImages[i].id].push_back(kEmbeddedHudImages[i].descriptor);
    return images;
}

ResourceMap gHudImages = initHudImages();
