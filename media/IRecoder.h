#pragma once
// The video recorder interface the export job drives on its encoder thread: init, frames and
// compressed audio in any interleaving, then sendEndOfStream and stop.
#include <EGL/egl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "media/ExportInfo.h"

namespace Editor {
struct StitchToEncode;
}

class IRecoder {
public:
    using AudioHook = std::function<bool(const uint8_t** bytes, unsigned* size, int64_t* time)>;

    virtual ~IRecoder() = default;
    // 0 on success (see FrameRecoderFFmpeg for the other results).
    virtual int init(EGLContext sharedContext, const StitchVideo::ExportInfo& info, bool useAudioClock) = 0;
    virtual void stop() = 0;
    virtual int PushSrcVideoFrame(Editor::StitchToEncode* slot, int64_t time) = 0;
    virtual int WritePacket(const uint8_t* bytes, int size, int64_t time) = 0;
    virtual int sendEndOfStream() = 0;
    virtual std::string getEncoderName() = 0;
    virtual int getPixelFormat() = 0;
    virtual int64_t getLastVideoPts() = 0;
    virtual bool hasWrittenVideo() = 0;
    // A write into the file failed (a full disk, a lost folder): nothing more can be stored.
    virtual bool writeFailed() { return false; }
    virtual int64_t getLastAudioPts() = 0;
    virtual void setCallback(AudioHook hook) { (void)hook; }
    virtual void pushAudioPacket(const uint8_t* bytes, unsigned size, int64_t time) {
        (void)bytes;
        (void)size;
        (void)time;
    }
};
