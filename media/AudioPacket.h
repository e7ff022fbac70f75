#pragma once
// The audio hub: the compressed audio of the open media, fed by the demux thread of lens file 0
// (or by a one-cut template's music) and drained independently by playback and by the export job.
// Every member is guarded by `mutex`; push() and clear() take it themselves, readers of the lists
// and of `codecPar` take it around their whole step. Any thread.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace StitchVideo {

struct AudioPacket {
    // Longest a list grows; adding to a full list drops its oldest packet.
    static constexpr size_t kMaxPackets = 5000;

    AudioPacket() = default;
    ~AudioPacket();
    AudioPacket(const AudioPacket&) = delete;
    AudioPacket& operator=(const AudioPacket&) = delete;

    // Owned copy of the audio stream's codec parameters, or null; its extra-data pointer points
    // into `extraData` (so FFmpeg must not free it: see setCodecPar()).
    AVCodecParameters* codecPar = nullptr;
    std::vector<uint8_t> extraData;
    // Packet times (pts and dts) are microseconds: media time, or the position in template music.
    std::list<AVPacket*> exportList;
    std::list<AVPacket*> playList;
    std::mutex mutex;
    bool templateAudio = false;
    bool exportRunning = false;
    // Counts the replacements of codecPar, so that a reader can tell that its decoder belongs to
    // parameters that are gone (another media, a template's music) even at an equal address.
    uint64_t codecGeneration = 0;

    // Takes `packet` into exportList and a new reference of it into playList.
    void push(AVPacket* packet);
    // Releases every packet of both lists.
    void clear();
    // A seek to `from` (INT64_MAX: the end of the stream): releases the play list and, while an
    // export takes packets, only the export packets from `from` on (the demuxer reads those
    // again); the earlier ones are the export's, which has not taken them yet. Without an export
    // the export list is emptied too.
    void clearForSeek(int64_t from);
    // Set by the export job while it takes packets from the export list.
    void setExportRunning(bool running);
    // Replaces codecPar by a copy of `par` whose extra data lives in `extraData`. Takes the lock.
    void setCodecPar(const AVCodecParameters* par);

private:
    void freeCodecPar();
};

}  // namespace StitchVideo
