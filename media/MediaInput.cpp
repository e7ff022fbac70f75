/*
 * Opens a media source text as an FFmpeg demuxer by one of three routes and closes it again. A
 * text starting with "_" is read through a custom I/O context whose callbacks work on the
 * descriptor, a camera text goes to the capture-device demuxer named by the lock-guarded settings,
 * and everything else goes straight to avformat_open_input. A failing route logs, releases what it
 * allocated and returns null, so callers close only what they received. closeMediaInput serves all
 * three routes and also frees the custom I/O context. getMediaTimeOffset stands apart: it works
 * from the file's metadata and opens no demuxer here.
 */
#include "media/MediaInput.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "stitch/CameraInfo.h"
#include "stitch/MediaMetadata.h"

namespace StitchVideo {

namespace {

constexpr int kDescriptorBufferSize = 4096;

// Guards the two strings below. They are set and copied as a pair, so a reader never gets the
// format of one setting with the device name of another.
std::mutex gDeviceMutex;
std::string gDeviceFormat = "v4l2";
std::string gDeviceName = "/dev/video0";

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The opaque pointer is not an address: openDescriptor stores the descriptor number in the pointer
// value itself, so there is nothing to allocate or free for it.
int descriptorOf(void* opaque) {
    return static_cast<int>(reinterpret_cast<intptr_t>(opaque));
}

// The descriptor number of a "_N" text: decimal, leading blanks and a sign allowed, reading stops
// at the first non-digit. False when no integer starts the text or it does not fit an int.
bool parseDescriptor(const std::string& text, int& fd) {
    // Skips the leading "_", which openMediaInput has already checked; "_12" gives 12.
    const char* begin = text.c_str() + 1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // The int bounds matter where long has 64 bits: 3000000000 parses without ERANGE but does not
    // fit a descriptor.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    fd = static_cast<int>(value);
    return true;
}

AVFormatContext* openDescriptor(const std::string& source) {
    int fd = -1;
    if (!parseDescriptor(source, fd)) {
        logError("openMediaInput: no descriptor number in %s", source.c_str());
        return nullptr;
    }
    // An app host may have read the descriptor already; the demuxer probes from the start.
    if (lseek(fd, 0, SEEK_SET) < 0) {
        logError("lseek() fail! fd = %d, errno = %d", fd, errno);
        return nullptr;
    }
    AVFormatContext* input = avformat_alloc_context();
    auto* buffer = static_cast<uint8_t*>(av_malloc(kDescriptorBufferSize));
    AVIOContext* io = nullptr;
    if (input && buffer)
        io = avio_alloc_context(buffer, kDescriptorBufferSize, 0, reinterpret_cast<void*>(intptr_t(fd)),
                                descriptorRead, nullptr, descriptorSeek);
    // Covers all three allocations, as io stays null when the context or the buffer could not be
    // made. Both free calls accept null, so whichever of the two exists is released.
    if (!io) {
        logError("avio_alloc_context() fail! err = %d, %s", AVERROR(ENOMEM),
                 errorText(AVERROR(ENOMEM)).c_str());
        av_free(buffer);
        avformat_free_context(input);
        return nullptr;
    }
    // Must be set before avformat_open_input, which gets no file name here and so has only pb to
    // read from.
    input->pb = io;
    // closeMediaInput recognises a descriptor input by this flag.
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int err = avformat_open_input(&input, nullptr, nullptr, nullptr);
    if (err < 0) {
        // avformat_open_input frees the context on failure but never a custom I/O context.
        logError("avformat_open_input failed error[%d] %s", err, errorText(err).c_str());
        // Freed through io->buffer and not the local pointer, because FFmpeg may have replaced the
        // buffer while probing. avio_context_free does not free it.
        av_freep(&io->buffer);
        avio_context_free(&io);
        return nullptr;
    }
    return input;
}

AVFormatContext* openDevice() {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    std::string format, name;
    // Works on copies, so the lock is not held while the device opens, which may block.
    getCaptureDevice(format, name);
    const AVInputFormat* inputFormat = av_find_input_format(format.c_str());
    if (!inputFormat) {
        logError("av_find_input_format failed: %s", format.c_str());
        return nullptr;
    }
    AVFormatContext* input = nullptr;
    const int err = avformat_open_input(&input, name.c_str(), inputFormat, nullptr);
    if (err < 0) {
        logError("avformat_open_input failed error[%d] %s", err, errorText(err).c_str());
        return nullptr;
    }
    return input;
}

}  // namespace

int descriptorRead(void* opaque, uint8_t* buffer, int size) {
    if (size > kDescriptorBufferSize) size = kDescriptorBufferSize;
    if (size <= 0) return 0;
    ssize_t n;
    // A signal can interrupt read before a byte arrives; the call is then repeated instead of
    // being reported as an I/O error.
    do {
        n = read(descriptorOf(opaque), buffer, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    // FFmpeg wants the end of a stream said as an error code, not as 0 bytes.
    if (n == 0) return AVERROR_EOF;
    return static_cast<int>(n);
}

int64_t descriptorSeek(void* opaque, int64_t offset, int whence) {
    const int fd = descriptorOf(opaque);
    // A size query must leave the read position alone, hence fstat and not a seek to the end.
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        if (fstat(fd, &st) != 0) return AVERROR(errno);
        return static_cast<int64_t>(st.st_size);
    }
    // AVSEEK_FORCE is a hint bit added to whence; left in, it would make the comparison below
    // reject a valid seek.
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    const off_t position = lseek(fd, static_cast<off_t>(offset), whence);
    if (position < 0) return AVERROR(errno);
    return static_cast<int64_t>(position);
}

AVFormatContext* openMediaInput(const std::string& source) {
    // Tested first, so "_usb_camera" counts as a descriptor text and fails for want of a number.
    if (!source.empty() && source[0] == '_') return openDescriptor(source);
    if (source.find("usb_camera") != std::string::npos && source.find("tcp://") == std::string::npos)
        return openDevice();
    // A "tcp://" text, a path or an "http(s)://" URL: FFmpeg's own protocols read them.
    AVFormatContext* input = nullptr;
    const int err = avformat_open_input(&input, source.c_str(), nullptr, nullptr);
    if (err < 0) {
        logError("avformat_open_input failed error[%d] %s", err, errorText(err).c_str());
        return nullptr;
    }
    return input;
}

void closeMediaInput(AVFormatContext** input) {
    if (!input || !*input) return;
    // pb has to be read before the close, which frees the context and sets *input to null but
    // leaves a custom I/O context to its owner.
    AVIOContext* io = ((*input)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*input)->pb : nullptr;
    avformat_close_input(input);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

void setCaptureDevice(const std::string& inputFormat, const std::string& deviceName) {
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    gDeviceFormat = inputFormat;
    gDeviceName = deviceName;
}

void getCaptureDevice(std::string& inputFormat, std::string& deviceName) {
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    inputFormat = gDeviceFormat;
    deviceName = gDeviceName;
}

int64_t getMediaTimeOffset(const std::string& path) {
    int64_t firstFrameTime = 0;
    int width = 0;
    getMp4InfoC(path.c_str(), &firstFrameTime, &width);
    if (firstFrameTime == 0) return 0;
    const float multiplier = getZuMemomotionTimeMultiC(path.c_str());
    // Starts as two zeros, so a lookup that leaves it untouched ends in the early return below.
    std::vector<int64_t> firstFrames{0, 0};
    getZuFirstFrameUsC(path.c_str(), &firstFrames);
    if (firstFrames[0] == 0) return 0;
    // Multiplied in double because a float keeps only about seven digits. With a header time of
    // 2000000, a multiplier of 0.5 and a first frame at 1500000, the offset is 1500000 - 1000000 =
    // 500000.
    const double scaled = double(static_cast<uint64_t>(firstFrameTime)) * double(multiplier);
    return firstFrames[0] - static_cast<int64_t>(scaled);
}

}  // namespace StitchVideo
