/*
 * Fills a StitchInfo with the size, frame rate, duration and codec of its source, and finds the
 * capture time of a single file. getMp4Info goes by kind: some kinds return at once, a photo is
 * measured from its EXIF data or by decoding, the camera gets fixed values, and the rest is read
 * from the video stream of the first lens. It returns 0 on success, 1 when the source cannot be
 * opened or has no video stream, and 2 when no decoder exists for the video. Demuxer strings are
 * copied before the input is closed, since they belong to it.
 */
#include "media/MediaProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <cstdio>
#include <limits>

#include <opencv2/imgcodecs.hpp>

#include "base/Log.h"
#include "media/MediaInput.h"
#include "media/StitchInfo.h"
#include "stitch/ExifReader.h"
#include "stitch/MediaMetadata.h"

namespace StitchVideo {

namespace {

struct CodecName {
    const char* name;
    AVCodecID id;
};
constexpr CodecName kCodecNames[] = {
    {"h264", AV_CODEC_ID_H264}, {"h265", AV_CODEC_ID_HEVC}, {"aac", AV_CODEC_ID_AAC},
    {"mp3", AV_CODEC_ID_MP3},   {"ac3", AV_CODEC_ID_AC3},
};

constexpr char kNoDateTime[] = "1901-01-01 00:00:00";

// The EXIF DateTimeOriginal with its first two ":" (those of the date) made "-".
std::string exifDateTime(const std::string& path) {
    Exif::ExifInfo exif;
    if (Exif::parseFromJpegFile(path, exif) != Exif::kOk) return {};
    std::string text = exif.DateTimeOriginal;
    // Stops after two replacements so the time keeps its colons: "2023:05:06 07:08:09" becomes
    // "2023-05-06 07:08:09".
    for (int replaced = 0, i = 0; i < int(text.size()) && replaced < 2; ++i) {
        if (text[size_t(i)] == ':') {
            text[size_t(i)] = '-';
            ++replaced;
        }
    }
    return text;
}

}  // namespace

const char* codecNameOf(int codecId) {
    for (const auto& c : kCodecNames)
        if (c.id == codecId) return c.name;
    return "NONE";
}

int64_t playableDurationUs(int64_t streamDuration, int timeBaseNum, int timeBaseDen, float fps) {
    const double seconds = double(streamDuration) * (double(timeBaseNum) / double(timeBaseDen));
    const float frameUs = 1000000.0f / fps;
    // A duration of 900000 in a 1/90000 time base at 25 fps is 10 s, less a frame of 40000 and the
    // 3000 margin: 9957000.
    const double value = seconds * 1000000.0 - double(std::trunc(frameUs)) - 3000.0;
    // A frame rate of 0 gives an infinite frame time and NaN stays NaN; both fail here. The bounds
    // lie just inside the int64_t range, because casting a double beyond it is undefined.
    const bool representable = streamDuration != AV_NOPTS_VALUE && timeBaseDen != 0 &&
                               std::isfinite(frameUs) && std::isfinite(value) && value >= -9.2e18 &&
                               value <= 9.2e18;
    if (representable) return static_cast<int64_t>(value);
    if (streamDuration == AV_NOPTS_VALUE || timeBaseDen == 0) return 0;
    // Reached when the frame time is unusable: nothing is subtracted, so the 10 s stream gives
    // about 10000000.
    const float plain = float(streamDuration) * (float(timeBaseNum) / float(timeBaseDen)) * 1000000.0f;
    return std::isfinite(plain) ? static_cast<int64_t>(plain) : 0;
}

int StitchInfo::getMp4Info() {
    // These kinds succeed without being opened, and their fields keep the values they had.
    if (isGroupPlaceholder() || isRemoteJpg() || isJson()) return 0;
    // Comes before the photo branch because a "_u.jpg" source is both unstitched and a photo.
    if (isUnstitched()) lensProtected = static_cast<int32_t>(getZuLensProtectedC(getPreviewPath().c_str()));
    if (isJpg()) {
        // Opened only to find out whether the photo can be read, which decides between 1 and 0;
        // the EXIF result below is not checked.
        FILE* file = std::fopen(url.c_str(), "rb");
        if (!file) return 1;
        std::fclose(file);
        Exif::ExifInfo exif;
        Exif::parseFromJpegFile(url, exif);
        width = static_cast<int32_t>(exif.PixelXDimension);
        height = static_cast<int32_t>(exif.PixelYDimension);
        // Without an EXIF width the whole picture is decoded just to learn its size.
        if (width == 0) {
            try {
                const cv::Mat picture = cv::imread(url, cv::IMREAD_COLOR);
                width = picture.cols;
                height = picture.rows;
            } catch (const cv::Exception& e) {
                logError("imread failed: %s", e.what());
            }
        }
        return 0;
    }
    if (url == "usb_camera") {
        width = 2048;
        height = 4096;
        fps = 30;
        bitrate = 0;
        // A live camera has no end, so it gets the largest duration there is; the device itself is
        // not opened here.
        durationUs = std::numeric_limits<int64_t>::max();
        codecName = "h264";
        return 0;
    }

    AVFormatContext* input = openMediaInput(getFirstLensPath());
    if (!input) return 1;
    // The search looks for a decoder only when asked for one: without it a stream no decoder
    // can read would pass.
    const AVCodec* decoder = nullptr;
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video == AVERROR_DECODER_NOT_FOUND) {
        logError("av_find_best_stream return AVERROR_DECODER_NOT_FOUND");
        closeMediaInput(&input);
        return 2;
    }
    if (video < 0) {
        // An audio-only file or a stream search that failed: there is no stream to read.
        logError("av_find_best_stream() fail! err = %d, no video stream in %s", video, url.c_str());
        closeMediaInput(&input);
        return 1;
    }
    // This can only clear hasAudio, never set it. As a decoder is asked for, an audio stream that
    // none can read counts as no audio.
    if (av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0) < 0) hasAudio = false;

    const AVStream* stream = input->streams[video];
    const AVCodecParameters* par = stream->codecpar;
    width = par->width;
    height = par->height;
    // A stream with an unknown rate of 0/0 makes this NaN, which playableDurationUs answers with
    // the plain duration.
    fps = float(stream->avg_frame_rate.num) / float(stream->avg_frame_rate.den);
    bitrate = static_cast<int32_t>(par->bit_rate);
    durationUs = playableDurationUs(stream->duration, stream->time_base.num, stream->time_base.den, fps);
    codecName = codecNameOf(par->codec_id);
    if (codecName == "NONE") logError("can't support ffmpeg codec id: %d", int(par->codec_id));
    if (const AVDictionaryEntry* e = av_dict_get(input->metadata, "creation_time", nullptr, 0))
        creationTime = e->value;
    closeMediaInput(&input);
    return 0;
}

std::string getMediaDateTime(const std::string& path) {
    std::string text;
    if (endsWithIgnoreCase(path, ".jpg")) {
        text = exifDateTime(path);
    } else if (AVFormatContext* input = openMediaInput(path)) {
        if (const AVDictionaryEntry* e = av_dict_get(input->metadata, "creation_time", nullptr, 0))
            text = utcToLocalText(e->value);
        closeMediaInput(&input);
    }
    // Empty stands for each failure above: no EXIF date, an input that did not open, no
    // creation_time, or one that cannot be parsed.
    return text.empty() ? kNoDateTime : text;
}

}  // namespace StitchVideo
