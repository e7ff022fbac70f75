#pragma once
// Turns a media source text into an opened FFmpeg demuxer, and the offset between a file's own
// presentation times and the media timeline. Four kinds of text: "_N", an open readable file
// descriptor handed over by an app host (read through POSIX read/lseek/fstat behind a custom
// I/O context); "tcp://..." (FFmpeg's TCP protocol); any text containing "usb_camera", the
// camera attached as a video capture device (libavdevice; input format and device name are
// settings); anything else, a path or URL opened as it is.
//
// No state of its own except the capture-device setting (guarded by a lock): any thread may
// open inputs at the same time; each opened input is then used by one thread at a time. Remote,
// TCP and device inputs may block inside FFmpeg while they connect.
#include <cstdint>
#include <string>

struct AVFormatContext;

namespace StitchVideo {

// The demuxer of `source` (UTF-8), or null with one red log line. No options are passed and no
// stream information is read. Close it with closeMediaInput (which also frees a descriptor
// input's I/O context; the descriptor itself stays open, it belongs to whoever handed it over).
AVFormatContext* openMediaInput(const std::string& source);
// Closes an input of openMediaInput and sets *input to null; null is allowed.
void closeMediaInput(AVFormatContext** input);

// The capture device that a "usb_camera" text opens: a libavdevice input format and the device
// name given to it. Default "v4l2" on "/dev/video0".
void setCaptureDevice(const std::string& inputFormat, const std::string& deviceName);
void getCaptureDevice(std::string& inputFormat, std::string& deviceName);

// Microseconds to add to a media time to get the file's own presentation time: the XMP key
// ZuFirstFrameUs0 minus the movie header's first-frame time times ZuMemomotionTimeMulti; 0 when
// the file has no first-frame time or no ZuFirstFrameUs0.
int64_t getMediaTimeOffset(const std::string& path);

// The descriptor input's I/O operations; `opaque` carries the descriptor number. Offsets,
// positions and sizes are 64-bit, so lens files beyond 2 GiB read and seek correctly.
// Reads at most `size` bytes (never more than the 4096-byte I/O buffer): the count, AVERROR_EOF
// at the end of the file, or a negative FFmpeg error.
int descriptorRead(void* opaque, uint8_t* buffer, int size);
// whence AVSEEK_SIZE: the file size; 0, 1, 2 (SEEK_SET, SEEK_CUR, SEEK_END): the new position;
// negative on failure.
int64_t descriptorSeek(void* opaque, int64_t offset, int whence);

}  // namespace StitchVideo
