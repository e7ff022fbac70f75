#pragma once
// One image placed in the heads-up display: a HUD image of the embedded registry as a texture,
// its draw size in design pixels and the matrix that maps the unit square onto its place. Loaded,
// drawn and released on the UI thread with the UI context current.
#include <GLES3/gl3.h>

#include <cstdint>

#include "render/Matrix4.h"

struct HudImage {
    // Loads HUD image `id` (nothing when it is already the slot's id). An id the registry does
    // not hold leaves the slot without texture.
    void load(int id);
    void release();

    int32_t width = 0;  // decoded image size
    int32_t height = 0;
    GLuint texture = 0;
    int32_t id = 0;         // 0: none
    int32_t drawWidth = 0;  // design pixels
    int32_t drawHeight = 0;
    Matrix4 mvp;
};
