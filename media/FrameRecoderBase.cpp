/*
 * Describes the tracks of an output file, opens it and writes compressed video and audio into it.
 * AddVideoTrackInfo must come first, then open, which fetches the time bases; until open succeeds,
 * writes are refused. After that writeVideoPacket handles a video packet and drains the audio
 * queue behind it, so queued audio follows the pace of the video, while WritePacket writes audio
 * directly. stop ends the output thread, writes the remaining audio and closes the file.
 */
#include "media/FrameRecoderBase.h"

#include <cmath>

#include "base/Log.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace StitchVideo {

// 1920 x 1080 at 30 fps gives 69,120 x 30 x 5 = 10,368,000 bits per second, and 5,184,000 for
// "h265". The width is widened before the product so that large pictures do not overflow an int.
int64_t defaultBitRate(int width, int height, float fps, const std::string& codec) {
    int64_t rate = int64_t(float((int64_t(width) * height) / 30) * fps * 5.0f);
    if (codec == "h265") rate /= 2;
    return rate;
}

// With a step of 33,333 us a gap of 40,000 is taken as it is, while a gap of 0, a backward jump or
// one of 100,000 advances the clock by 33,333. The first packet leaves the clock where it stands.
int64_t smoothVideoClock(int64_t clock, int64_t previous, int64_t packetTime, int64_t step) {
    if (previous < 0) return clock;
    const int64_t delta = packetTime - previous;
    return clock + ((delta > 0 && delta <= 2 * step) ? delta : step);
}

AVRational frameRateOf(float fps) {
    // Written as a negation so that NaN is refused together with zero and negative rates.
    if (!(fps > 0)) return AVRational{0, 1};
    const double f = fps;
    const long whole = std::lround(f);
    if (std::fabs(f - double(whole)) < 1e-3) return AVRational{int(whole), 1};
    // For 29.97 the product is 29.99997, which rounds to 30, and 30000/1001 is within 0.001 of the
    // input. A rate such as 12.5 fits neither family and becomes 25/2 below.
    const long ntsc = std::lround(f * 1.001);
    if (std::fabs(f - double(ntsc) * 1000.0 / 1001.0) < 1e-3) return AVRational{int(ntsc * 1000), 1001};
    return av_d2q(f, 1000000);
}

// Computed from the index and not by adding up steps, so rounding does not accumulate: frame 30 at
// 30000/1001 is exactly 1,001,000 us. A rate of {0, 1} gives 0 instead of a division by zero.
int64_t frameTimeUs(int64_t index, AVRational rate) {
    if (rate.num <= 0) return 0;
    return av_rescale(index, int64_t(1000000) * rate.den, rate.num);
}

// A derived part is already destroyed here, so a class whose output thread uses its own members
// must stop that thread in its own destructor. The repeated stop then finds neither thread nor
// writer.
FrameRecoderBase::~FrameRecoderBase() {
    FrameRecoderBase::stop();
}

// AddVideoTrackInfo reads these values and divides by the sample rate, so a later call does not
// change the track and a rate of 0 is not allowed.
void FrameRecoderBase::setAudioFormat(int sampleRate, int channels, std::vector<uint8_t> config) {
    mAudioSampleRate = sampleRate;
    mAudioChannels = channels;
    mAudioConfig = std::move(config);
}

// The output thread reads the hook under the same mutex while it drains the queue.
void FrameRecoderBase::setCallback(AudioHook hook) {
    std::lock_guard<std::mutex> lock(mAudioMutex);
    mAudioHook = std::move(hook);
}

int FrameRecoderBase::AddVideoTrackInfo(EGLContext, const std::string& path, int width, int height, float fps,
                                        bool hasAudio, const ExportInfo& info) {
    mOutputPath = path;
    mWriter = std::make_unique<CZuFFWriter>();
    ZuOutputInfo output;
    output.path = path;
    logError("url:%s", path.c_str());
    mWriter->setOutputInfo(output);
    mHasAudio = hasAudio;
    const bool hevc = info.codec == "h265";
    const int64_t bitrate = info.bitrate != 0 ? info.bitrate : defaultBitRate(width, height, fps, info.codec);
    mFrameRate = frameRateOf(fps);
    logInfo("AddVideoTrackInfo: streamID = %d, codecID = %d, width = %d, height = %d, fps = %d/%d, bitrate = %d",
            0, hevc ? 1 : 0, width, height, mFrameRate.num, mFrameRate.den, int(bitrate));
    mWriter->mVideoCodec = hevc ? 1 : 0;
    ZuVideoInfo video;
    video.streamId = 0;
    std::snprintf(video.mime, sizeof(video.mime), "%s", zuMimeText(hevc ? kZuMimeHevc : kZuMimeAvc));
    video.width = width;
    video.height = height;
    // The writer gets the rate twice: rounded, 30 for 29.97, and as the exact fraction in the next
    // two fields.
    video.fps = int(std::lround(fps));
    video.rateNum = mFrameRate.num;
    video.rateDen = mFrameRate.den;
    video.bitrate = int32_t(bitrate);
    mWriter->setVideoInfo(video);
    if (hasAudio) {
        const int ret = mWriter->AddAudioTrackInfo(mAudioSampleRate, mAudioChannels,
                                                   mAudioConfig.empty() ? nullptr : mAudioConfig.data(),
                                                   int(mAudioConfig.size()));
        if (ret != 0) {
            logError("ZuFFWriterAddAudioTrackInfo failed");
            return -3;
        }
    }
    // 33,367 us at 30000/1001. This is the step smoothVideoClock falls back to.
    m_video_timestep_us = frameTimeUs(1, mFrameRate);
    // One AAC frame of 1,024 samples: 21,333 us at 48 kHz.
    m_audio_timestep_us = int64_t(1024) * 1000000 / mAudioSampleRate;
    logInfo("m_audio_timestep_us:%ld m_video_timestep_us:%ld fps:%f", long(m_audio_timestep_us),
            long(m_video_timestep_us), double(fps));
    return 0;
}

int FrameRecoderBase::open() {
    if (!mWriter || !mWriter->hasOutputInfo()) {
        logError("not set ouput media info");
        logError("ZuFFWriterOpen failed");
        return -1;
    }
    // Set ahead of WriteBlockInit and taken back if that fails.
    mWriter->mInitialised = true;
    mWriter->m_lastPts[0] = -1;
    mWriter->m_lastPts[1] = -1;
    mWriter->mFormatName = "mp4";
    if (mWriter->WriteBlockInit() != 0) {
        mWriter->mInitialised = false;
        logInfo("WriteBlockInit failed ");
        logError("ZuFFWriterOpen failed");
        return -1;
    }
    AVRational base{};
    // Asked for only after WriteBlockInit has succeeded. Packet times are rescaled into these
    // bases, so a wrong base would stretch or shrink the whole track.
    if (!mWriter->getTimeBase(AVMEDIA_TYPE_VIDEO, base)) {
        logError("ZuFFWriterGetTimeBase failed");
        return -2;
    }
    mVideoTimeBase = base;
    if (mHasAudio) {
        if (!mWriter->getTimeBase(AVMEDIA_TYPE_AUDIO, base)) {
            logError("ZuFFWriterGetTimeBase failed");
            return -2;
        }
        mAudioTimeBase = base;
    } else {
        mAudioTimeBase = AVRational{1, 48000};
    }
    // Set last, because the write methods take it as their permission to use the writer and the
    // time bases.
    mHasOpenFile = true;
    return 0;
}

// The ticks are already in the audio time base. Both callers hold the audio mutex. A failed write
// sets mWriteFailed, which nothing here clears again; a call without an open file only returns -1.
int FrameRecoderBase::WriteAudioPacketToFile(const uint8_t* bytes, int size, int64_t ticks) {
    if (!mHasOpenFile) {
        logError("WriteAudioPacketToFile failed, mHasOpenFile is false");
        return -1;
    }
    const int ret = mWriter->Write(CZuFFWriter::kPacketAudio, 100, bytes, size, ticks, 0);
    if (ret != 0) {
        mWriteFailed = true;
        logError("WriteAudioPacketToFile failed: %d", ret);
        return -2;
    }
    return 0;
}

void FrameRecoderBase::writeVideoPacket(const uint8_t* bytes, int size, int64_t packetTime, bool key) {
    int64_t outputTime = packetTime;
    if (mUseAudioClock) {
        // The previous packet time must be replaced after this call, or the gap would come out as
        // 0. The first packet is written at clock 0, whatever its own time.
        mVideoClock = smoothVideoClock(mVideoClock, mPreviousPacketTime, packetTime, m_video_timestep_us);
        mPreviousPacketTime = packetTime;
        outputTime = mVideoClock;
    }
    if (mHasOpenFile) {
        // Records the time of the attempt, even if the write then fails; mVideoWritten is the flag
        // that tells of a success.
        mLastVideoTime = outputTime;
        const int ret = mWriter->Write(CZuFFWriter::kPacketVideo, 0, bytes, size,
                                       av_rescale_q(outputTime, AVRational{1, 1000000}, mVideoTimeBase),
                                       key ? 1 : 0);
        if (ret != 0) {
            mWriteFailed = true;
            logError("WriteVideoPacketToFile failed: %d", ret);
        } else {
            mVideoWritten = true;
        }
    } else {
        logError("WriteVideoPacketToFile failed, mHasOpenFile is false");
    }
    // Runs after a failed video write too, so audio does not pile up behind it.
    ProcessAudioQueue();
}

void FrameRecoderBase::pushAudioPacket(const uint8_t* bytes, unsigned size, int64_t time) {
    // The caller may reuse its buffer after the call. Copying before the lock keeps the output
    // thread's wait short.
    std::vector<uint8_t> copy(bytes, bytes + size);
    std::lock_guard<std::mutex> lock(mAudioMutex);
    mAudioQueue.emplace_back(std::move(copy), time);
}

void FrameRecoderBase::ProcessAudioQueue() {
    std::lock_guard<std::mutex> lock(mAudioMutex);
    while (!mAudioQueue.empty()) {
        auto& front = mAudioQueue.front();
        if (mAudioHook) {
            const uint8_t* bytes = front.first.data();
            unsigned size = unsigned(front.first.size());
            int64_t time = front.second;
            // True means the hook has taken the packet: it is dropped from the queue, neither
            // written nor counted. The hook gets local copies of pointer, size and time, so
            // changing them does not alter what is written below. It runs under the audio mutex
            // and must not call back into a method that locks it.
            if (mAudioHook(&bytes, &size, &time)) {
                mAudioQueue.pop_front();
                continue;
            }
        }
        const int64_t ticks = audioTicks(front.second);
        if (WriteAudioPacketToFile(front.first.data(), int(front.first.size()), ticks) != 0) {
            logError("ProcessAudioQueue: WriteAudioPacketToFile failed, queue=%zu, pts=%lld",
                     mAudioQueue.size(), static_cast<long long>(ticks));
            // The failed packet stays at the front and is tried again on the next drain, which
            // keeps the order and avoids looping on a broken file.
            break;
        }
        mLastAudioTime = front.second;
        ++mAudioPackets;
        mAudioQueue.pop_front();
    }
}

// Writes at once, ahead of whatever is still queued; the mutex keeps the packet count and last
// time consistent with the output thread.
int FrameRecoderBase::WritePacket(const uint8_t* bytes, int size, int64_t time) {
    std::lock_guard<std::mutex> lock(mAudioMutex);
    const int64_t ticks = audioTicks(time);
    if (WriteAudioPacketToFile(bytes, size, ticks) != 0) {
        logError("WritePacket failed");
        return -1;
    }
    ++mAudioPackets;
    mLastAudioTime = time;
    return 0;
}

// On the audio clock the source time is ignored: packet 10 starts at sample 10,240, or 213,333 us
// at 48 kHz, so gaps and jitter in the source vanish. Callers hold the audio mutex because the
// packet count is read here.
int64_t FrameRecoderBase::audioTicks(int64_t time) const {
    if (mUseAudioClock)
        return av_rescale_q(mAudioPackets * 1024, AVRational{1, mAudioSampleRate}, mAudioTimeBase);
    return av_rescale_q(time, AVRational{1, 1000000}, mAudioTimeBase);
}

void FrameRecoderBase::joinOutputThread() {
    if (!mOutputThread) return;
    if (mOutputThread->joinable()) {
        if (mOutputThread->get_id() == std::this_thread::get_id()) {
            // Joining itself would deadlock; the thread is ending anyway.
            logError("output thread cannot wait for itself");
            mOutputThread->detach();
            mOutputThread.reset();
            return;
        }
        mOutputThread->join();
    }
    mOutputThread.reset();
}

// The order matters: the output thread uses the writer, so it must have ended before the last
// audio is written and the writer is closed. Clearing mRunning also lets an output loop leave with
// packets still in the encoder; a caller that wants them must end the stream first.
void FrameRecoderBase::stop() {
    mRunning = false;
    joinOutputThread();
    if (mWriter) {
        if (mHasOpenFile) ProcessAudioQueue();
        // A failed close is kept in mOutputFailed because the writer, and with it the result, is
        // gone after the next line.
        if (mWriter->Close() != 0) mOutputFailed = true;
        mWriter.reset();
    }
    mHasOpenFile = false;
}

}  // namespace StitchVideo
