#pragma once
// What the media lists show of a single file before it is opened. The probe of a whole media
// record is StitchInfo::getMp4Info (declared with the record, defined beside this).
#include <cstdint>
#include <string>

namespace StitchVideo {

// The capture time of one media file as local "YYYY-MM-DD HH:MM:SS": a photo's EXIF
// DateTimeOriginal, a video's container "creation_time"; "1901-01-01 00:00:00" when neither can
// be read. Any thread.
std::string getMediaDateTime(const std::string& path);

// The system's name of an FFmpeg codec identifier: "h264", "h265", "aac", "mp3", "ac3", else
// "NONE".
const char* codecNameOf(int codecId);

// The playable duration of a video stream in microseconds: its duration in its time base less
// one frame and 3 ms (the last frame's display time and a margin the decoders cannot reach);
// the plain duration when the frame rate gives no frame time.
int64_t playableDurationUs(int64_t streamDuration, int timeBaseNum, int timeBaseDen, float fps);

}  // namespace StitchVideo
