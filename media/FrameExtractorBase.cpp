/*
 * Opens one media file, copies what the decoder needs to know about its streams, and feeds its
 * packets to two consumers from a thread of its own. Video travels in a fixed pool of records: the
 * demux thread takes one from the free queue, fills it and puts it on the ready queue, and the
 * decoder side hands it back. Audio is filtered by the kept ranges and the seek target, then
 * pushed to the hub. intBase must succeed before the derived class can open a decoder, and the
 * atomic flags let a seek park the thread without ending it.
 */
#include "media/FrameExtractorBase.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "media/AudioPacket.h"
#include "media/MediaInput.h"

namespace StitchVideo {

namespace {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The numbers choose the parser in rewriteParameterSets: 0 and 1 have one, the others make intBase
// keep the extra data as it is.
int codecClassOf(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_H264:
            return 0;
        case AV_CODEC_ID_HEVC:
            return 1;
        case AV_CODEC_ID_AAC:
            return 2;
        default:
            return -1;
    }
}

// Big-endian, so the bytes 01 02 give 258. The caller checks that two bytes are there.
uint32_t readBe16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

// Also serves as the 3-byte form, by starting one byte in.
const uint8_t kStartCode[4] = {0, 0, 0, 1};

// An empty unit still adds its start code, so a missing parameter set shows up as four bare bytes.
void appendUnit(std::vector<uint8_t>& out, const uint8_t* unit, size_t size) {
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), unit, unit + size);
}

// One array of 2-byte-length-prefixed units from `pos`; keeps the last. False when a length runs
// past the end.
bool readUnits(const uint8_t* data, size_t size, size_t& pos, unsigned count, std::vector<uint8_t>& last) {
    // A count of 0 succeeds and leaves `last` alone, which is still empty in both callers.
    for (unsigned n = 0; n < count; ++n) {
        // Both checks come before the bytes are touched, as the count and the lengths are read
        // from the file.
        if (pos + 2 > size) return false;
        const size_t length = readBe16(data + pos);
        pos += 2;
        if (pos + length > size) return false;
        last.assign(data + pos, data + pos + length);
        pos += length;
    }
    return true;
}

// Takes either the configuration record, whose first byte is 1, or units behind start codes, whose
// first byte is 0. The caller guarantees at least one byte.
int rewriteAvc(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    std::vector<uint8_t> sps, pps;
    if (data[0] == 1) {
        if (size < 7) return -1;
        // Byte 5 holds the SPS count in its low five bits (0xE1 gives 1) and the first length
        // prefix follows at byte 6. The PPS count is a whole byte right after the last SPS.
        size_t pos = 6;
        if (!readUnits(data, size, pos, data[5] & 0x1f, sps)) return -1;
        if (pos >= size) return -1;
        const unsigned ppsCount = data[pos++];
        if (!readUnits(data, size, pos, ppsCount, pps)) return -1;
    } else {
        // Keeps the unsigned `size - 4` in the loops below from wrapping round.
        if (size < 5) {
            logError("parse sps pps failed");
            return -1;
        }
        // Looks for the second start code, beginning at offset 4 to step over the first; `hit` is
        // relative to that offset. The 4-byte form is tried over the whole buffer first, since a
        // 3-byte match inside it would leave a stray zero at the end of the SPS.
        size_t hit = 0, codeLength = 0;
        for (size_t i = 0; i < size - 4 && !codeLength; ++i)
            if (4 + i + 4 <= size && std::memcmp(data + 4 + i, kStartCode, 4) == 0) hit = i, codeLength = 4;
        for (size_t i = 0; i < size - 4 && !codeLength; ++i)
            if (4 + i + 3 <= size && std::memcmp(data + 4 + i, kStartCode + 1, 3) == 0)
                hit = i, codeLength = 3;
        if (!codeLength) {
            logError("parse sps pps failed");
            return -1;
        }
        const size_t second = 4 + hit;
        // Assumes the first start code is as long as the second, so the byte after it is the
        // unit's header. For 00 00 00 01 67 that is 0x67, whose low five bits give 7, an SPS.
        if ((data[codeLength] & 0x1f) == 7) {
            sps.assign(data + codeLength, data + second);
            pps.assign(data + second + codeLength, data + size);
        } else if (codeLength == 3) {
            // Here a 4-byte start code opens the data and a 3-byte one divides it: data[3] was the
            // 01 of the first code, not a header, so the SPS begins at 4.
            sps.assign(data + 4, data + second);
            pps.assign(data + second + 3, data + size);
        } else {
            logError("ZU_REC_ERR_INVALID_PARAMS");
            return -1;
        }
    }
    // Built apart and moved at the end, so that no failure above can leave `out` half written.
    std::vector<uint8_t> result;
    appendUnit(result, sps.data(), sps.size());
    appendUnit(result, pps.data(), pps.size());
    out = std::move(result);
    return 0;
}

// Like rewriteAvc, but with three units, held in the order VPS, SPS, PPS. Their place in the data
// decides which is which.
int rewriteHevc(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    std::vector<uint8_t> units[3];
    if (size >= 1 && data[0] == 1) {
        // The first array's count ends at byte 25 and its first length prefix is at byte 26.
        if (size < 26) return -1;
        size_t pos = 26;
        if (!readUnits(data, size, pos, data[25] & 0x1f, units[0])) return -1;
        for (int array = 1; array < 3; ++array) {
            // Each further array opens with a type byte, which is skipped, and a 2-byte count.
            if (pos + 3 > size) return -1;
            const unsigned count = readBe16(data + pos + 1);
            pos += 3;
            if (!readUnits(data, size, pos, count, units[array])) return -1;
        }
    } else {
        size_t ends[3];
        int found = 0;
        // `ends` holds the index of each start code's final 01, so the unit begins one byte later.
        // In 00 00 00 01 40 the match is at i = 1 and the entry is 3.
        for (size_t i = 0; size >= 3 && i + 2 < size && found < 3; ++i)
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) ends[found++] = i + 2;
        if (found < 3) {
            logError("no find hevc of flag");
            return -1;
        }
        // Each of the first two units is followed by a 4-byte start code.
        if (ends[1] < ends[0] + 5 || ends[2] < ends[1] + 5) return -1;
        // The end is exclusive and leaves out the next 4-byte start code: with entries 3 and 30,
        // the code fills bytes 27 to 30 and the unit is bytes 4 to 26.
        units[0].assign(data + ends[0] + 1, data + ends[1] - 3);
        units[1].assign(data + ends[1] + 1, data + ends[2] - 3);
        units[2].assign(data + ends[2] + 1, data + size);
        // The unit type sits in bits 1 to 6 of the first byte, so 0x40 gives 32, the VPS. A unit
        // of another type is blanked with zeros at its full length, and the call still returns 0.
        const int wanted[3] = {32, 33, 34};
        for (int k = 0; k < 3; ++k)
            if (units[k].empty() || ((units[k][0] >> 1) & 0x3f) != wanted[k])
                std::fill(units[k].begin(), units[k].end(), 0);
    }
    std::vector<uint8_t> result;
    for (const auto& unit : units) appendUnit(result, unit.data(), unit.size());
    out = std::move(result);
    return 0;
}

}  // namespace

FrameExtractorBase::FrameExtractorBase() = default;

// The thread must be joined before the input is closed and the records are deleted, because it
// uses both. A thread that ended by itself on a read error is still joinable and needs the join
// too.
FrameExtractorBase::~FrameExtractorBase() {
    logInfo("~FrameExtractorBase() start");
    mReaderRunning = false;
    if (mReaderThread.joinable()) mReaderThread.join();
    closeMediaInput(&mFormatContext);
    mFreeQueue.deleteAll(mReadyQueue);
    avcodec_parameters_free(&mVideoPar);
    logInfo("~FrameExtractorBase() end");
}

std::array<float, 16> FrameExtractorBase::texMatrix() const {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

void FrameExtractorBase::setFallbackFps(float fps) {
    mFallbackFps = fps > 0 ? fps : 0;
}

// Four frame times: at 30 fps, 4,000,000 / 30 = 133,333. setCutVideoTimestamp divides it by 4
// again to get a single frame.
int64_t FrameExtractorBase::seekWindowUs() const {
    if (mFps > 0) return 4000000 / mFps;
    const float fps = mFallbackFps > 0 ? mFallbackFps : float(kDefaultFps);
    return int64_t(4000000.0f / fps);
}

// Relies on the ranges being in order. With {0, 100} and {200, 300}, 100 and 200 are kept, 150
// falls in the gap and 301 is past the end.
bool FrameExtractorBase::isKeptTime(int64_t t, const CutRanges& ranges) {
    if (ranges.empty()) return true;
    if (t < ranges.front().first || t > ranges.back().second) return false;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first <= t && t <= ranges[i].second) return true;
        if (i + 1 < ranges.size() && ranges[i].second < t && t < ranges[i + 1].first) return false;
    }
    // Ranges whose starts are in order have been decided inside the loop by now.
    return true;
}

int FrameExtractorBase::rewriteParameterSets(int codecClass, const uint8_t* data, size_t size,
                                             std::vector<uint8_t>& out) {
    // The parsers read the first byte or subtract from the size, so empty input has to stop here.
    if (!data || size == 0) return -1;
    if (codecClass == 0) return rewriteAvc(data, size, out);
    if (codecClass == 1) return rewriteHevc(data, size, out);
    return -1;
}

CutRanges FrameExtractorBase::withFrameTails(const CutRanges& ranges, int64_t frameUs) {
    CutRanges out = ranges;
    for (CutRange& r : out) {
        // A negative end, as in the initial {-1, -1}, is left alone, and so is one so large that
        // the sum would overflow. With 33,333, an end of 2,000,000 becomes 2,033,333.
        if (r.second >= 0 && r.second <= std::numeric_limits<int64_t>::max() - frameUs) r.second += frameUs;
    }
    return out;
}

// The tail is worked out from the frame rate known at the time of the call; a rate that changes
// later does not alter it. Until the first call the initial range {-1, -1} lets practically no
// audio through.
void FrameExtractorBase::setCutVideoTimestamp(const CutRanges& ranges) {
    std::lock_guard<std::mutex> lock(mCutMutex);
    mCutVideoTimestamp = ranges;
    // A range's last frame lasts a frame past the range's end: so does its sound.
    mAudioKept = withFrameTails(ranges, seekWindowUs() / 4);
}

// Copies all stream facts into members before the thread starts. Both error returns come earlier,
// so they leave no thread and no open input behind.
int FrameExtractorBase::intBase(int index, AudioPacket* hub, const std::string& fileName,
                                int64_t deltaFirstFrameMonoTime_) {
    logInfo("FrameExtractorBase::intBase index[%d] filename[%s] deltaFirstFrameMonoTime[%zd]", index,
            fileName.c_str(), static_cast<ssize_t>(deltaFirstFrameMonoTime_));
    mIndex = index;
    mAudioPacket = hub;
    deltaFirstFrameMonoTime = deltaFirstFrameMonoTime_;
    mFileName = fileName;

    mFormatContext = openMediaInput(fileName);
    if (!mFormatContext) return 1;
    const int video = av_find_best_stream(mFormatContext, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) {
        logError("av_find_best_stream return AVERROR_DECODER_NOT_FOUND index[%d]", index);
        closeMediaInput(&mFormatContext);
        return 2;
    }
    mVideoStream = video;
    AVStream* stream = mFormatContext->streams[video];
    // Length of a tick in microseconds, about 11.11 for a time base of 1/90000. The packet times
    // are converted with the exact integer base instead.
    mVideoUsPerTick = float(stream->time_base.num) * 1000000.0f / float(stream->time_base.den);
    mVideoTimeBase[0] = stream->time_base.num;
    mVideoTimeBase[1] = stream->time_base.den;
    // A failure is only logged, and the parameters known so far are used.
    const int found = avformat_find_stream_info(mFormatContext, nullptr);
    if (found < 0)
        logError("%s() fail! err = %d, %s", "avformat_find_stream_info", found, errorText(found).c_str());

    const AVCodecParameters* par = stream->codecpar;
    // Stays null when the allocation fails, which the derived class's init() reports as 253.
    mVideoPar = avcodec_parameters_alloc();
    if (mVideoPar) avcodec_parameters_copy(mVideoPar, par);
    mWidth = par->width;
    mHeight = par->height;
    // A rate of 30000/1001 rounds to 30. A zero denominator means the rate is unknown, and 0 sends
    // seekWindowUs to the fallback.
    mFps = stream->avg_frame_rate.den > 0 ? int32_t(std::lround(av_q2d(stream->avg_frame_rate))) : 0;
    if (mFps <= 0) {
        mFps = 0;
        logWarning("FrameExtractorBase::intBase no average frame rate, seek window of %lld us",
                   static_cast<long long>(seekWindowUs()));
    }
    mBitRate = int32_t(par->bit_rate);
    mCodecClass = codecClassOf(par->codec_id);
    if (par->extradata && par->extradata_size > 0) {
        // The raw copy comes first because a failed rewrite leaves its output untouched, so the
        // original bytes remain.
        mParameterSets.assign(par->extradata, par->extradata + par->extradata_size);
        if (mCodecClass == 0 || mCodecClass == 1)
            rewriteParameterSets(mCodecClass, par->extradata, size_t(par->extradata_size), mParameterSets);
    }

    // Without a hub mAudioStream stays -1 and demuxLoop discards the sound.
    if (hub) {
        const int audio = av_find_best_stream(mFormatContext, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio >= 0) {
            mAudioStream = audio;
            const AVStream* a = mFormatContext->streams[audio];
            mAudioUsPerTick = float(a->time_base.num) * 1000000.0f / float(a->time_base.den);
            mAudioTimeBase[0] = a->time_base.num;
            mAudioTimeBase[1] = a->time_base.den;
            hub->setCodecPar(a->codecpar);
        }
    }
    logInfo(
        "FrameExtractorBase::intBase open file [%s] stream count[%d] video[%d] audio[%d] size[%dx%d] delta "
        "startTimestamp[%lld]",
        fileName.c_str(), int(mFormatContext->nb_streams), mVideoStream, mAudioStream, mWidth, mHeight,
        static_cast<long long>(deltaFirstFrameMonoTime));

    // The pool size limits how far the thread reads ahead: once every record is in use,
    // handleVideoPacket waits.
    for (int i = 0; i < mPoolSize; ++i) mFreeQueue.push(new MediaPacket_s());
    // Must be set before the thread starts, or its loop could end at once.
    mReaderRunning = true;
    mReaderThread = std::thread([this] { demuxLoop(); });
    return 0;
}

// Reads until told to stop. A pause or the end of the file only parks the loop, so that a later
// seek can set it going again; another read error ends it.
void FrameExtractorBase::demuxLoop() {
    setThreadName("demux" + std::to_string(mIndex));
    AVPacket* packet = av_packet_alloc();
    while (packet && mReaderRunning) {
        if (mReaderEof || mReaderPause) {
            // The acknowledgement seek() waits for: from here on the demuxer is not touched until
            // the flags are cleared.
            mReaderIdle = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const int read = av_read_frame(mFormatContext, packet);
        if (read < 0) {
            logError("%s() fail! err = %d, %s", "av_read_frame", read, errorText(read).c_str());
            mReaderEof = true;
            // The marker lets the decoder drain and report the end: without it a broken file
            // would stall playback with nothing said.
            mReadyQueue.push(nullptr);
            if (read == AVERROR_EOF) continue;
            // Set before mReaderRunning drops below, so a seek that finds the thread stopped also
            // sees why and can queue another end marker.
            mReadFailed = true;
            break;
        }
        if (packet->stream_index == mVideoStream) {
            handleVideoPacket(packet);
            av_packet_unref(packet);
        } else if (packet->stream_index == mAudioStream && mAudioStream >= 0) {
            // Either releases the packet or moves its contents out, so no unref follows here.
            handleAudioPacket(packet);
        } else {
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    // Also releases a seek that is waiting for the idle flag of a thread that has ended.
    mReaderRunning = false;
}

void FrameExtractorBase::handleAudioPacket(AVPacket* packet) {
    // Stays true without a hub, so the push at the end has a hub to go to.
    bool templateMusic = true;
    if (mAudioPacket) {
        std::lock_guard<std::mutex> lock(mAudioPacket->mutex);
        templateMusic = mAudioPacket->templateAudio;
    }
    if (templateMusic) {
        av_packet_unref(packet);
        return;
    }
    const AVRational base{mAudioTimeBase[0], mAudioTimeBase[1]};
    const int64_t t = av_rescale_q(packet->pts, base, AVRational{1, 1000000});
    bool keep;
    {
        std::lock_guard<std::mutex> lock(mCutMutex);
        // After a seek the demuxer usually restarts ahead of the target; the second test drops the
        // sound from that stretch.
        keep = isKeptTime(t, mAudioKept) && t >= mSeekTarget.load();
    }
    if (!keep) {
        av_packet_unref(packet);
        return;
    }
    AVPacket* copy = av_packet_alloc();
    if (!copy) {
        av_packet_unref(packet);
        return;
    }
    // Hands over the payload without copying it and leaves `packet` blank for the next read.
    av_packet_move_ref(copy, packet);
    // The hub gets microseconds in both fields, not stream ticks.
    copy->pts = t;
    copy->dts = t;
    mAudioPacket->push(copy);
}

int FrameExtractorBase::handleVideoPacket(const AVPacket* packet) {
    while (mReaderRunning) {
        // A seek may begin while this thread waits for a free record. Giving up the packet lets it
        // return to demuxLoop and acknowledge the pause.
        if (mDropPackets) return 0;
        MediaPacket_s* record = nullptr;
        if (!mFreeQueue.popFor(record)) continue;
        if (!record) {
            logError("FrameExtractorBase::handleVideoPacket mediaPacket is nullptr");
            return -1;
        }
        // Checked again because the flag may have risen during the wait; the record goes back so
        // the pool does not shrink.
        if (mDropPackets) {
            record->reset();
            mFreeQueue.push(record);
            return 0;
        }
        const AVRational base{mVideoTimeBase[0], mVideoTimeBase[1]};
        const int64_t ptsUs = av_rescale_q(packet->pts, base, AVRational{1, 1000000});
        // For example, 6006 ticks of 1/90000 are a lead of 66,733 us. This thread is the one
        // writer, so the separate load and store lose no update.
        if (packet->dts != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE && packet->pts > packet->dts) {
            const int64_t lead = av_rescale_q(packet->pts - packet->dts, base, AVRational{1, 1000000});
            if (lead > mReorderLeadUs.load()) mReorderLeadUs = lead;
        }
        if (mFirstFramePts == -1) {
            mFirstFramePts = ptsUs;
            logInfo("First frame timestamp: %ld", static_cast<long>(ptsUs));
        }
        record->type = 0;
        record->streamIndex = mVideoStream;
        record->keyFrame = (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        record->width = mWidth;
        record->height = mHeight;
        // pts and dts stay in stream ticks, as the decoder expects them; ptsUs is the converted
        // time.
        record->pts = packet->pts;
        record->dts = packet->dts;
        record->ptsUs = ptsUs;
        record->setPayload(packet->data, packet->size);
        // A length prefix and a start code are both 4 bytes, so the swap is done in place. The
        // length is read before it is overwritten: 00 00 00 05 at 0 leads to the next prefix at 9.
        if (mPacketLayout != 2) {
            uint8_t* p = record->data.get();
            const int64_t size = record->size;
            int64_t pos = 0;
            while (size - pos > 4) {
                const int64_t length = int64_t(p[pos]) << 24 | int64_t(p[pos + 1]) << 16 |
                                       int64_t(p[pos + 2]) << 8 | int64_t(p[pos + 3]);
                std::memcpy(p + pos, kStartCode, 4);
                // A length that runs past the payload ends the walk.
                if (pos + length + 4 > size) break;
                pos += length + 4;
            }
        }
        mReadyQueue.push(record);
        return 0;
    }
    logError("FrameExtractorBase::handleVideoPacket mediaPacket is nullptr");
    return -1;
}

}  // namespace StitchVideo
