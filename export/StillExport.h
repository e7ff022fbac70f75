#pragma once
// The photo export once the view is captured: the JPEG with the source's metadata, then its
// embedded thumbnail (the picture with its longer side at 480 pixels, quality 60, or 30 when that
// is over 60,000 bytes). The player's exportJpg renders the picture and calls writeStillExport.
// Any thread; one call per output at a time.
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "media/ExportInfo.h"

namespace Editor {

// The media whose metadata an export copies: a lens folder's "0.mp4", else the media itself.
std::string stillMetadataSource(const std::string& mediaPath);

// The thumbnail size of a width x height still: 480 on the longer side, the other by the float
// ratio, truncated (6000 x 3000 gives 480 x 240, 3000 x 4000 gives 360 x 480).
cv::Size stillThumbnailSize(int width, int height);

// The thumbnail JPEG of a B, G, R(, A) picture: quality 60, again at 30 when over 60,000 bytes.
std::vector<uint8_t> encodeStillThumbnail(const cv::Mat& bgr);

// Writes `rgba` (8-bit, 4 channels, top row first; left in B, G, R, A order afterwards) as the
// still named by `info`, with `mediaPath`'s metadata and the thumbnail. 0 when the file is
// complete with its metadata (also when the source's EXIF leaves no room for a thumbnail);
// otherwise the writer's result (see media/JpegWriter.h), or 100 + the injector's result when the
// picture was written but the thumbnail could not be.
int writeStillExport(const StitchVideo::ExportInfo& info, const std::string& mediaPath, cv::Mat& rgba);

}  // namespace Editor
