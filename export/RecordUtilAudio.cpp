// The export job's audio hand-over: source packets from the hub's export list into the recorder,
// kept behind the video, without the audio of cuts, and with AAC silence in place of every
// speed-changed range. Runs on the job's "encodeRun" thread only.
#include <cmath>

#include "base/Log.h"
#include "export/RecordUtil.h"
#include "timeline/KeyFrameType.h"

namespace Editor {

namespace {

bool inKeptRanges(const KeptRangeVector& ranges, int64_t t) {
    for (const KeptRange& r : ranges) {
        if (r.first <= t && t <= r.second) return true;
    }
    return false;
}

}  // namespace

void RecordUtil::sleepIfFlat() {
    if (!mStitchInfo.isPano) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void RecordUtil::writeEncoded(const std::vector<uint8_t>& bytes, int64_t time) {
    if (bytes.empty() || !mRecorder) return;
    // Through the recorder's queue, behind the source packets still waiting there: written
    // directly, silence would overtake them on the audio clock. One AAC frame a packet: a sample
    // holding two would decode to more sound than its duration.
    size_t at = 0;
    for (int32_t size : mAudioEncoder->packetSizes()) {
        if (size <= 0 || at + size_t(size) > bytes.size()) break;
        mRecorder->pushAudioPacket(bytes.data() + at, unsigned(size), time);
        ++mAudioFramesOut;
        at += size_t(size);
        time += mAudioFrameUs;
    }
}

void RecordUtil::handOnPacket(const AVPacket* packet, bool music) {
    const int64_t t = packet->pts;
    const KeyFrameBase* speed = mKeyFrames->findKeyFrameAt(0, t, KEYFRAME_CHANGE_SPEED);
    if (speed) {
        const SpeedSegment* segment = nullptr;
        for (const SpeedSegment& s : mSpeedSegments) {
            if (s.t0 <= t && t <= s.t1) {
                segment = &s;
                break;
            }
        }
        // The packet itself is dropped: a speed range's audio is exactly its silence.
        if (segment) encodeSpeedSegmentSilence(*speed, segment, t);
        return;
    }
    if (music) {
        pushSourcePacket(packet);
        return;
    }
    // Where the packet belongs in the file: as far after the frame it comes with as it is in the
    // source. A packet after that frame's span has no picture (a cut, the end), and one whose place
    // the sound already passed would push everything after it late.
    const FrameMark* mark = nullptr;
    const FrameMark* next = nullptr;
    for (auto it = mFrameMarks.rbegin(); it != mFrameMarks.rend(); ++it) {
        if (it->source <= t) {
            mark = &*it;
            break;
        }
        next = &*it;
    }
    if (!mark) return;
    const int64_t offset = t - mark->source;
    // The last frame before a cut or the end: of its span, the packets that mostly lie inside.
    const bool lastOfRange = !next || next->source - mark->source > mFrameStepUs + 1000;
    if (offset >= mFrameStepUs || (lastOfRange && offset + mAudioFrameUs / 2 > mFrameStepUs)) return;
    const int64_t place = mark->output + offset;
    const int64_t clock = audioClockUs();
    // Three quarters of a frame either way before anything is dropped or filled: at exactly half
    // a frame off, each would undo the other packet after packet.
    const int64_t slack = mAudioFrameUs * 3 / 4;
    if (clock > place + slack) return;
    // The sound fell behind its picture (a cut between packets): silence up to the packet's place,
    // one frame a packet (the encoder's own priming would add a frame to each of its runs).
    const int64_t behind = place - clock > slack ? (place - clock + mAudioFrameUs / 2) / mAudioFrameUs : 0;
    for (int64_t i = 0; i < behind && !mSilentFrame.empty(); ++i) {
        mRecorder->pushAudioPacket(mSilentFrame.data(), unsigned(mSilentFrame.size()), t);
        ++mAudioFramesOut;
    }
    pushSourcePacket(packet);
}

void RecordUtil::pushSourcePacket(const AVPacket* packet) {
    mRecorder->pushAudioPacket(packet->data, unsigned(packet->size), packet->pts);
    ++mAudioFramesOut;
    mLastAudioTime = packet->pts;
}

int64_t RecordUtil::audioClockUs() const {
    return mAudioFramesOut * 1024 * 1000000 / mAudioRate;
}

bool RecordUtil::encodeSpeedSegmentSilence(const KeyFrameBase& keyFrame, const SpeedSegment* segment,
                                           int64_t time) {
    if (!segment || mReplacedSegments.count(segment->t0) || time < segment->t0) return false;
    const int64_t kept = segment->keptLength;
    int64_t target;
    if (keyFrame.params[0] >= 1000) {
        double coefficient = 0;
        for (int i = 0; i < 200; ++i) {
            coefficient += 1.0 / std::max(getSpeedCurveValue(float(i) / 200.0f, &keyFrame), 0.01f) / 200.0;
        }
        target = int64_t(double(kept) * coefficient);
        logInfo("Preset curve speed change: Original duration=%lld, Target duration=%lld, Coefficient=%f",
                static_cast<long long>(kept), static_cast<long long>(target), coefficient);
    } else {
        const float s = keyFrame.params[0] > 0.01f ? keyFrame.params[0] : 0.01f;
        target = int64_t(float(kept) / s);
    }
    if (target <= kept) {
        if (target == kept) return false;
        // One AAC frame is the least silence there is.
        if (target < mAudioFrameUs + 1) target = mAudioFrameUs;
    }
    if (target <= 0) return false;
    const int64_t frames = (target * mAudioRate / 1000000 + 1023) / 1024;
    if (mSilentFrame.empty()) {
        encodeSilence(frames * 1024, segment->t0);
    } else {
        // Whole silent frames, as many as the range lasts in the file: a run through the encoder
        // comes out a frame longer (its priming), which a short export cannot absorb.
        for (int64_t i = 0; i < frames && mRunning.load(); ++i) {
            mRecorder->pushAudioPacket(mSilentFrame.data(), unsigned(mSilentFrame.size()),
                                       segment->t0 + i * mAudioFrameUs);
            ++mAudioFramesOut;
        }
    }
    mReplacedSegments.insert(segment->t0);
    return true;
}

void RecordUtil::makeSilentFrame() {
    // A frame from the middle of a run of silence: it decodes to silence after any frame.
    const std::vector<uint8_t> zeros(size_t(1024) * 2 * mAudioChannels, 0);
    std::vector<uint8_t> out;
    int32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        if (mAudioEncoder->Encode(zeros.data(), int32_t(zeros.size()), out, size) && size > 0) {
            const std::vector<int32_t>& sizes = mAudioEncoder->packetSizes();
            if (!sizes.empty() && sizes.back() > 0 && size_t(sizes.back()) <= out.size())
                mSilentFrame.assign(out.end() - sizes.back(), out.end());
        }
    }
    mAudioEncoder->Flush(out, size);
}

void RecordUtil::encodeSilence(int64_t samples, int64_t time) {
    std::vector<uint8_t> out;
    int32_t size = 0;
    if (mAudioEncoder->Flush(out, size)) writeEncoded(out, time);
    const std::vector<uint8_t> zeros(size_t(1024) * 2 * mAudioChannels, 0);
    int64_t remaining = samples;
    while (mRunning.load() && remaining > 0) {
        const int64_t n = std::min<int64_t>(remaining, 1024);
        if (mAudioEncoder->Encode(zeros.data(), int32_t(n * 2 * mAudioChannels), out, size) && size > 0) {
            writeEncoded(out, (samples - remaining) * 1000000 / mAudioRate + time);
        }
        remaining -= n;
    }
    if (mAudioEncoder->Flush(out, size)) writeEncoded(out, samples * 1000000 / mAudioRate + time);
}

void RecordUtil::markFrame(int64_t frameTime) {
    if (frameTime < 0) return;
    if (!mFrameMarks.empty() && frameTime < mFrameMarks.back().source) {
        // Back in time: later audio is accepted again from there.
        mLastAudioTime = -1;
        mFrameMarks.clear();
    }
    mFrameMarks.push_back({frameTime, mOutputClock});
    while (mFrameMarks.size() > kFrameMarks) mFrameMarks.pop_front();
}

void RecordUtil::handOverAudio(int64_t frameTime, float progress) {
    markFrame(frameTime);
    StitchVideo::AudioPacket* hub = mAudio;
    if (!hub) {
        sleepIfFlat();
        return;
    }
    bool sleep = false;
    {
        std::lock_guard<std::mutex> lock(hub->mutex);
        auto& list = hub->exportList;
        auto release = [&list] {
            AVPacket* p = list.front();
            list.pop_front();
            av_packet_free(&p);
        };
        if (list.empty()) {
            sleep = true;
        } else if (!hub->templateAudio) {
            for (auto it = list.begin(); it != list.end();) {
                if (inKeptRanges(mAudioRanges, (*it)->pts)) {
                    ++it;
                } else {
                    AVPacket* p = *it;
                    it = list.erase(it);
                    av_packet_free(&p);
                }
            }
        }
        const bool nearEnd = progress > 0.995f;
        if (sleep) {
        } else if (!mRecorder->hasWrittenVideo() && frameTime >= 0) {
            // Audio waits for the first video packet. At the end of the frame stream it goes on
            // all the same: an encoder with a look-ahead longer than a short export writes its
            // first packet only when it is flushed, and the recorder queues the sound until then.
            sleep = true;
        } else if (hub->templateAudio) {
            // Music is timed against the output, from its first packet's position on: two
            // packets a turn, more while the music is due behind the clock (at frame rates
            // below 24 two packets fall short of a frame's time).
            if (mOutputClock != -1 && !list.empty() && mOutputClock >= list.front()->pts) {
                const int take = nearEnd ? 1000 : 2;
                for (int i = 0; i < take || (!list.empty() && list.front()->pts <= mOutputClock); ++i) {
                    if (list.empty()) {
                        mAudio = nullptr;  // the music ran out: the rest is silent
                        break;
                    }
                    if (list.front()->pts >= mLastAudioTime) handOnPacket(list.front(), true);
                    release();
                }
            }
        } else if (list.empty()) {
            sleep = true;
        } else {
            if (mOutputClock == -1 || (frameTime >= 0 && frameTime < list.front()->pts)) {
                sleep = true;
            } else {
                // Audio waits behind the picture; at the end of the frame stream the rest goes
                // as far as the last frame reaches.
                while (!list.empty()) {
                    AVPacket* p = list.front();
                    if (frameTime >= 0 && p->pts > frameTime) break;
                    if (p->pts >= mLastAudioTime) handOnPacket(p, false);
                    release();
                }
            }
        }
    }
    if (sleep) sleepIfFlat();
}

}  // namespace Editor
