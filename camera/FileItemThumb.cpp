/*
 * Deletes a thumbnail's GL texture when its holder is destroyed.
 */
#include "camera/FileItemThumb.h"

namespace Editor {

FileItemThumb::~FileItemThumb() {
    if (texture != 0) glDeleteTextures(1, &texture);
}

}  // namespace Editor
