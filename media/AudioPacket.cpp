/*
 * Keeps two lists of references to the same compressed packets, so that each reader can take or
 * lose packets without affecting the other. The lists own their packets: whatever is dropped,
 * cleared or left at destruction is freed here, while a reader that removes a packet takes over
 * its release. The helpers expect the caller to hold the mutex.
 */
#include "media/AudioPacket.h"

#include <cstring>

namespace StitchVideo {

namespace {

// Adding packet 5001 frees the first one, so a list that nobody drains stays bounded.
void appendBounded(std::list<AVPacket*>& list, AVPacket* packet) {
    list.push_back(packet);
    while (list.size() > AudioPacket::kMaxPackets) {
        AVPacket* oldest = list.front();
        list.pop_front();
        av_packet_free(&oldest);
    }
}

void releaseAll(std::list<AVPacket*>& list) {
    for (AVPacket* packet : list) av_packet_free(&packet);
    list.clear();
}

}  // namespace

AudioPacket::~AudioPacket() {
    releaseAll(exportList);
    releaseAll(playList);
    freeCodecPar();
}

void AudioPacket::push(AVPacket* packet) {
    if (!packet) return;
    // Cloned before the lock, to keep it short, and before the packet enters a list, where another
    // thread could take and free it. The clone shares the data. If it fails, only the export list
    // gets the packet.
    AVPacket* copy = av_packet_clone(packet);
    std::lock_guard<std::mutex> lock(mutex);
    appendBounded(exportList, packet);
    if (copy) appendBounded(playList, copy);
}

void AudioPacket::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    releaseAll(exportList);
    releaseAll(playList);
}

void AudioPacket::clearForSeek(int64_t from) {
    std::lock_guard<std::mutex> lock(mutex);
    releaseAll(playList);
    if (!exportRunning) {
        releaseAll(exportList);
        return;
    }
    for (auto it = exportList.begin(); it != exportList.end();) {
        // With `from` at 1000, packets at 900, 1000 and 1100 leave only 900. With INT64_MAX
        // practically everything stays.
        if ((*it)->pts >= from) {
            AVPacket* packet = *it;
            it = exportList.erase(it);
            av_packet_free(&packet);
        } else {
            ++it;
        }
    }
}

void AudioPacket::setExportRunning(bool running) {
    std::lock_guard<std::mutex> lock(mutex);
    exportRunning = running;
}

void AudioPacket::freeCodecPar() {
    if (!codecPar) return;
    // The extra data belongs to `extraData`, not to FFmpeg's allocator.
    codecPar->extradata = nullptr;
    codecPar->extradata_size = 0;
    avcodec_parameters_free(&codecPar);
}

void AudioPacket::setCodecPar(const AVCodecParameters* par) {
    std::lock_guard<std::mutex> lock(mutex);
    ++codecGeneration;
    // Must precede clearing extraData, into which the old parameters point. `par` must therefore
    // not be codecPar itself.
    freeCodecPar();
    extraData.clear();
    if (!par) return;
    codecPar = avcodec_parameters_alloc();
    if (!codecPar) return;
    const uint8_t* sourceExtra = par->extradata;
    const int sourceExtraSize = par->extradata_size;
    // A shallow copy without the extra data, so that avcodec_parameters_copy allocates none of its
    // own.
    AVCodecParameters plain = *par;
    plain.extradata = nullptr;
    plain.extradata_size = 0;
    avcodec_parameters_copy(codecPar, &plain);
    if (sourceExtra && sourceExtraSize > 0) {
        // FFmpeg readers expect the padding after the extra data.
        extraData.assign(size_t(sourceExtraSize) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(extraData.data(), sourceExtra, size_t(sourceExtraSize));
        codecPar->extradata = extraData.data();
        codecPar->extradata_size = sourceExtraSize;
    }
}

}  // namespace StitchVideo
