#pragma once
// The player's scrub thread "decorderPreviewRun" (the system keeps "decorderPreview"): while the
// seek bar is dragged it decodes single frames of the media's low-resolution preview file at the
// requested times into the decode state's preview set, which the renderer shows at once. A
// preview over 1024 pixels on a side shows the first frame after the key frame at or before the
// time; a smaller one keeps up to two key-frame intervals of packets (at most 60) with their
// decoded frames, so that scrubbing inside them needs no seek and reuses decoded frames.
//
// Threads: runs on its own thread only, over a PlayerDecodeState that outlives it. Without a
// request, and while an export runs, it sleeps on the state's wake-up (at most 100 ms, 500 ms
// while exporting, before it looks again).
#include <EGL/egl.h>

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace Editor {

class PlayerDecodeState;

class PreviewDecoder {
public:
    // The thread body.
    static void run(PlayerDecodeState& state, EGLDisplay display, EGLContext uiContext);

private:
    struct CacheEntry {
        int64_t time = 0;  // the packet's time, stream time base
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;  // width 0 until decoded
        bool sent = false;         // the packet went to the decoder (it may have given no frame)
    };

    explicit PreviewDecoder(PlayerDecodeState& state) : mState(state) {}
    ~PreviewDecoder();
    bool open(const std::string& path);
    void loop();
    // The decoded frame for a stream time, or null.
    AVFrame* findLarge(int64_t target);
    AVFrame* findSmall(int64_t target);
    void seekTo(int64_t target);
    void clearCache();
    CacheEntry* cachePacket(AVPacket* packet);

    PlayerDecodeState& mState;
    AVFormatContext* mInput = nullptr;
    AVCodecContext* mCodec = nullptr;
    int mStream = -1;
    int mWidth = 0, mHeight = 0;
    int mTimeBase[2] = {1, 1};
    int64_t mOffset = 0;
    bool mCameraFile = false;  // untagged streams hold full-range values
    std::vector<CacheEntry> mCache;
};

}  // namespace Editor
