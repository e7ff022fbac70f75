#pragma once
// Sound playback of the open media: the program-wide playback thread ("AudioUtil") that takes the
// compressed packets of the audio hub's play list, decodes them with FFmpeg, converts them with
// libswresample and queues them on SDL's default playback device (queued output, no callback).
//
// The device is always 48000 Hz, 2 channels of 32-bit float, 2048 sample frames: every source
// layout, rate and sample format is converted to it, so s16/s32 and planar decoders, mono and more
// than two channels (mixed down) all play at their pitch. The decoder and the converter are made
// again whenever the hub's codec parameters are replaced (another media, a template's music), and
// the converter whenever a frame's format differs from the one it was made for.
//
// Threads: the owner (the main window) constructs the object, which starts the thread at once;
// the thread touches SDL only at the first decoded frame, so SDL's audio subsystem must be
// initialised before any media with sound is opened. At shut-down the owner clears mRunning, and
// joins with join() before SDL's audio is shut down. The flags are written by their owners on any
// thread (mPlaying, mExporting by the player's draw; mMuted by the player's start; mFlush by the
// decoder thread at a seek and by the template-music change, cleared here). A seek empties the hub
// first (AudioPacket::clear) and then raises mFlush, so no sound of before the seek survives it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "media/AudioGate.h"
#include "media/AudioPacket.h"

namespace Editor {

class AudioUtil {
public:
    // The one output format of the device.
    static constexpr int kDeviceRate = 48000;
    static constexpr int kDeviceChannels = 2;
    static constexpr int kDeviceFrames = 2048;

    // Flags false, hub empty, mRunning true; then starts the playback thread.
    AudioUtil();
    // Stops and joins the thread if the owner has not; then the hub releases its packets.
    virtual ~AudioUtil();
    AudioUtil(const AudioUtil&) = delete;
    AudioUtil& operator=(const AudioUtil&) = delete;

    // Waits for the playback thread to end (after mRunning was cleared); a second call returns at
    // once. The thread closes its device before it ends.
    void join();
    // The open player's gate, or null when no player is open. After setGate returns, the previous
    // gate is no longer called, so the player may destroy it then. Any thread.
    void setGate(AudioGate* gate);

    std::atomic<bool> mRunning{true};
    std::thread mThread;
    std::atomic<bool> mPlaying{false};
    std::atomic<bool> mMuted{false};
    std::atomic<bool> mFlush{false};
    std::atomic<bool> mExporting{false};
    StitchVideo::AudioPacket mAudioPacket;

private:
    void run();

    std::mutex mGateMutex;  // held while the thread asks the gate
    AudioGate* mGate = nullptr;
};

}  // namespace Editor
