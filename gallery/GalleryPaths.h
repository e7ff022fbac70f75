#pragma once
// The gallery's per-user folders and the rules for names that come from the camera. Any thread.
#include <filesystem>
#include <string>

namespace Editor {

// "medias" under the per-user data folder (downloaded camera media: one entry per camera file,
// recording folder or photo group), created when missing; empty, with a log line, when there is
// no per-user data folder.
std::filesystem::path getGalleryMediaDir();
// "gallerythumb" under the per-user data folder (thumbnails of camera files), created when
// missing; empty when there is no per-user data folder.
std::filesystem::path getGalleryThumbDir();

// Whether a name from the camera can be used as one entry inside a local folder: not empty, not
// "." or "..", at most 255 bytes, without "/", "\" or a NUL. Anything else could name a file
// outside the folder (an absolute name replaces the folder when joined).
// Whether something exists at the path; false when that cannot be told.
bool pathExists(const std::filesystem::path& path);

bool isSafeEntryName(const std::string& name);

}  // namespace Editor
