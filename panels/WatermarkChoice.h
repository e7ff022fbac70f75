#pragma once
// The user's choice of the logo watermark's place, separately for photos and videos, as the
// export view reads it: an empty marker file "watermark_" + "video" or "picture" + "_type" + N +
// ".png" in the "Watermarks" folder of the per-user data folder. The choosing screens show six
// place buttons; their index maps to a place type through gWatermarkIndexToType. Any thread
// (files only).
#include <string>

namespace Editor {

// Button index to place type (0 none, 1 bottom centre, 2 bottom right, 3 bottom left, 4 top right,
// 5 top left) and back; inverse permutations.
inline constexpr int gWatermarkIndexToType[6] = {0, 5, 4, 1, 3, 2};
inline constexpr int gWatermarkTypeToIndex[6] = {0, 3, 5, 4, 2, 1};

// The images of the six buttons, by index.
extern const char* const gWatermarkButtonIcons[6];

// Stores the choice of button `index` for a media kind: removes the kind's files from the folder,
// then writes the marker of the index's type (none for index 0 or an index outside 0..5).
void onSelectWatermark(bool isVideo, int index);

// The button index the folder's files pre-check for a kind, -1 when none: for photos the last
// type N of 1 to 5 whose "_picture_type" + N occurs in some file name, for videos the first N
// whose "_video_type" + N does. Names are matched loosely, as the choosing screens always have.
int watermarkCheckedIndex(const std::string& folder, bool isVideo);

// The per-user "Watermarks" folder (with a trailing separator); empty without a per-user data
// folder.
std::string watermarkChoiceFolder();

}  // namespace Editor
