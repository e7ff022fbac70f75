#pragma once
// The heads-up-display images: ids 1 to 20, one PNG each (id 1 is the digit atlas, the digits 0 to
// 9 in ten equal cells). Built by a static initialiser before main; read-only afterwards.
#include "assets/ResourceRegistry.h"

extern ResourceMap gHudImages;

ResourceMap initHudImages();
