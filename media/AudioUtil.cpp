#include "media/AudioUtil.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <SDL.h>

#include <chrono>
#include <vector>

#include "base/Log.h"
#include "base/PlatformUtils.h"

namespace Editor {

namespace {

using Clock = std::chrono::steady_clock;

// The playback thread's own objects: the decoder of the hub's current codec parameters, the
// converter to the device format and the device.
struct Playback {
    AVCodecContext* decoder = nullptr;
    uint64_t generation = 0;  // of the hub's parameters the decoder was made from
    SwrContext* converter = nullptr;
    // The input the converter was made for (also after a failed attempt, so that a format that
    // cannot be converted is tried and logged once, not on every frame).
    int convertFormat = AV_SAMPLE_FMT_NONE;
    int convertRate = 0;
    AVChannelLayout convertLayout{};
    SDL_AudioDeviceID device = 0;
    bool paused = false;
    std::vector<float> samples;  // interleaved device-format samples of the last frame

    ~Playback() {
        dropDecoder();
        closeDevice();
    }

    void dropConverter() {
        swr_free(&converter);
        av_channel_layout_uninit(&convertLayout);
        convertFormat = AV_SAMPLE_FMT_NONE;
        convertRate = 0;
    }

    void dropDecoder() {
        avcodec_free_context(&decoder);
        dropConverter();
    }

    void closeDevice() {
        if (!device) return;
        SDL_PauseAudioDevice(device, 1);
        SDL_ClearQueuedAudio(device);
        SDL_CloseAudioDevice(device);
        device = 0;
    }

    // False (with the red line) when the device cannot be opened.
    bool openDevice() {
        if (SDL_GetNumAudioDevices(0) <= 0) {
            logError("SDL_GetNumAudioDevices(0) is 0");
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = AudioUtil::kDeviceRate;
        want.format = AUDIO_F32;
        want.channels = AudioUtil::kDeviceChannels;
        want.samples = AudioUtil::kDeviceFrames;
        want.callback = nullptr;  // queued output
        logInfo("audioSpec.freq = %d", want.freq);
        logInfo("audioSpec.format = %d", want.format);
        logInfo("audioSpec.channels = %d", want.channels);
        logInfo("audioSpec.samples = %d", want.samples);
        SDL_AudioSpec have{};
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device) {
            logError("couldn't open audio: %s", SDL_GetError());
            return false;
        }
        SDL_PauseAudioDevice(device, 0);
        paused = false;
        return true;
    }

    // Converts `frame` into `samples`; the number of sample frames there, or -1.
    int convert(const AVFrame* frame) {
        AVChannelLayout layout{};
        // Some demuxers (PCM in QuickTime among them) give only a channel count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        const bool same = frame->format == convertFormat && frame->sample_rate == convertRate &&
                          av_channel_layout_compare(&layout, &convertLayout) == 0;
        if (!same) {
            dropConverter();
            convertFormat = frame->format;
            convertRate = frame->sample_rate;
            av_channel_layout_copy(&convertLayout, &layout);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            const int made =
                swr_alloc_set_opts2(&converter, &stereo, AV_SAMPLE_FMT_FLT, AudioUtil::kDeviceRate, &layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            const char* name = av_get_sample_fmt_name(AVSampleFormat(frame->format));
            if (made < 0 || swr_init(converter) < 0) {
                logError("audioRun cannot convert %s %d Hz %d channels", name ? name : "?",
                         frame->sample_rate, layout.nb_channels);
                swr_free(&converter);
            } else {
                logInfo("audioRun converting %s %d Hz %d channels to flt %d Hz %d channels", name,
                        frame->sample_rate, layout.nb_channels, AudioUtil::kDeviceRate,
                        AudioUtil::kDeviceChannels);
            }
        }
        av_channel_layout_uninit(&layout);
        if (!converter) return -1;
        const int capacity = swr_get_out_samples(converter, frame->nb_samples);
        if (capacity <= 0) return 0;
        samples.resize(size_t(capacity) * AudioUtil::kDeviceChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(samples.data());
        const int got = swr_convert(converter, &out, capacity,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(got, text, sizeof(text));
            logError("%s() fail! err = %d, %s", "swr_convert", got, text);
        }
        return got;
    }
};

// What the turn's check of the hub's codec parameters found.
enum class Codec { None, Ready, Failed };

// Makes the decoder of the hub's parameters when there is none or the parameters were replaced.
Codec prepareDecoder(StitchVideo::AudioPacket& hub, Playback& p) {
    std::unique_lock<std::mutex> lock(hub.mutex);
    if (!hub.codecPar) return p.decoder ? Codec::Ready : Codec::None;
    if (p.decoder && p.generation == hub.codecGeneration) return Codec::Ready;
    if (p.decoder) {
        // Another media or a template's music: its sound must neither go through the old
        // decoder nor follow what is still queued of the old one.
        logInfo("audioRun codec parameters changed: codec %d, %d Hz, %d channels",
                int(hub.codecPar->codec_id), hub.codecPar->sample_rate, hub.codecPar->ch_layout.nb_channels);
        p.dropDecoder();
        if (p.device) SDL_ClearQueuedAudio(p.device);
    }
    const AVCodec* codec = avcodec_find_decoder(hub.codecPar->codec_id);
    if (!codec) {
        logError("audioRun audio not found codec: %d", int(hub.codecPar->codec_id));
        return Codec::Failed;
    }
    p.decoder = avcodec_alloc_context3(codec);
    if (!p.decoder) {
        logError("audioRun could not allocate audio codec context");
        return Codec::Failed;
    }
    p.generation = hub.codecGeneration;
    const int copied = avcodec_parameters_to_context(p.decoder, hub.codecPar);
    lock.unlock();
    if (copied < 0 || avcodec_open2(p.decoder, codec, nullptr) < 0) {
        logError("audioRun avcodec_open2 error");
        return Codec::Failed;
    }
    return Codec::Ready;
}

}  // namespace

AudioUtil::AudioUtil() {
    mThread = std::thread([this] { run(); });
}

AudioUtil::~AudioUtil() {
    mRunning = false;
    join();
}

void AudioUtil::join() {
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

void AudioUtil::setGate(AudioGate* gate) {
    std::lock_guard<std::mutex> lock(mGateMutex);
    mGate = gate;
}

void AudioUtil::run() {
    setThreadName("AudioUtil");
    logInfo("audioRun start");
    AVFrame* frame = av_frame_alloc();
    Playback p;
    while (frame && mRunning) {
        std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(1));
        if (mExporting) continue;
        const Codec codec = prepareDecoder(mAudioPacket, p);
        if (codec == Codec::None) continue;
        if (codec == Codec::Failed) break;

        if (p.device) {
            if (!mPlaying) {
                if (!p.paused) SDL_PauseAudioDevice(p.device, 1);
                p.paused = true;
                continue;
            }
            if (mFlush) {
                SDL_ClearQueuedAudio(p.device);
                avcodec_flush_buffers(p.decoder);
                p.dropConverter();  // its delay line holds sound of before the seek
                mFlush = false;
                continue;
            }
        }
        if (p.paused) {
            SDL_PauseAudioDevice(p.device, 0);
            p.paused = false;
        }

        AVPacket* packet = nullptr;
        bool inSpeedRange = false;
        bool holdBack = false;
        {
            std::lock_guard<std::mutex> lock(mAudioPacket.mutex);
            if (mAudioPacket.playList.empty()) continue;
            AVPacket* first = mAudioPacket.playList.front();
            {
                std::lock_guard<std::mutex> gateLock(mGateMutex);
                if (mGate && mGate->inSpeedRange(first->pts)) {
                    inSpeedRange = true;
                    const int64_t position = mGate->decodePosition();
                    holdBack = position >= 0 && position < first->pts;
                }
            }
            if (!holdBack) {
                mAudioPacket.playList.pop_front();
                packet = first;
            }
        }
        if (holdBack) {
            // The packet stays first until the player's decoder has passed it.
            std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(2));
            continue;
        }
        if (inSpeedRange) {
            av_packet_free(&packet);
            continue;
        }

        const int sent = avcodec_send_packet(p.decoder, packet);
        if (sent == AVERROR(EAGAIN)) {
            logWarning("audioRun avcodec_send_packet EAGAIN");
        } else if (sent < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(sent, text, sizeof(text));
            logError("%s() fail! err = %d, %s", "avcodec_send_packet", sent, text);
        }
        av_packet_free(&packet);

        // Every frame the packet gave: a decoder may give more than one, and one left behind
        // would make the next send fail and lose that packet.
        bool deviceFailed = false;
        while (avcodec_receive_frame(p.decoder, frame) == 0) {
            if (!p.device) {
                // The first frame only opens the device; it is not heard.
                deviceFailed = !p.openDevice();
                av_frame_unref(frame);
                if (deviceFailed) break;
                continue;
            }
            const int count = p.convert(frame);
            av_frame_unref(frame);
            if (count <= 0 || !mPlaying || mMuted) continue;
            const auto bytes = static_cast<Uint32>(size_t(count) * kDeviceChannels * sizeof(float));
            if (SDL_QueueAudio(p.device, p.samples.data(), bytes) < 0)
                logError("Device FAILED to queue %u more bytes: %s", unsigned(bytes), SDL_GetError());
        }
        if (deviceFailed) break;
    }
    av_frame_free(&frame);
    p.dropDecoder();
    p.closeDevice();
    logInfo("AudioUtil::run end");
}

}  // namespace Editor
