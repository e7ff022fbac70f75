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
        at += size_t(size);
        time += mAudioFrameUs;
    }
}

void RecordUtil::handOnPacket(AVPacket* packet) {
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
    mRecorder->pushAudioPacket(packet->data, unsigned(packet->size), t);
    mLastAudioTime = t;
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
    std::vector<uint8_t> out;
    int32_t size = 0;
    if (mAudioEncoder->Flush(out, size)) writeEncoded(out, time);
    const int64_t samples = (target * mAudioRate / 1000000 + 1023) / 1024 * 1024;
    const std::vector<uint8_t> zeros(size_t(1024) * 2 * mAudioChannels, 0);
    int64_t remaining = samples;
    while (mRunning.load() && remaining > 0) {
        const int64_t n = std::min<int64_t>(remaining, 1024);
        if (mAudioEncoder->Encode(zeros.data(), int32_t(n * 2 * mAudioChannels), out, size) && size > 0) {
            writeEncoded(out, (samples - remaining) * 1000000 / mAudioRate + segment->t0);
        }
        remaining -= n;
    }
    if (mAudioEncoder->Flush(out, size)) writeEncoded(out, target + segment->t0);
    mReplacedSegments.insert(segment->t0);
    return true;
}

void RecordUtil::handOverAudio(int64_t frameTime, float progress) {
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
                if (inKeptRanges(mKeptRanges, (*it)->pts)) {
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
        } else if (!mRecorder->hasWrittenVideo()) {
            sleep = true;
        } else if (hub->templateAudio) {
            // Music is timed against the output, from its first packet's position on.
            if (mOutputClock != -1 && !list.empty() && mOutputClock >= list.front()->pts) {
                const int take = nearEnd ? 1000 : 2;
                for (int i = 0; i < take; ++i) {
                    if (list.empty()) {
                        mAudio = nullptr;  // the music ran out: the rest is silent
                        break;
                    }
                    if (list.front()->pts >= mLastAudioTime) handOnPacket(list.front());
                    release();
                }
            }
        } else if (list.empty()) {
            sleep = true;
        } else {
            const int64_t previous = mPreviousFrameTime;
            int64_t gap = 0;
            if (previous >= 0 && frameTime >= 0) {
                gap = std::llabs(previous - frameTime) / 1000;
                if (frameTime < previous) {
                    mLastAudioTime = -1;
                    mPreviousFrameTime = frameTime;
                }
            }
            if (!nearEnd && (mOutputClock == -1 || frameTime < list.front()->pts)) {
                sleep = true;
                mPreviousFrameTime = frameTime;
            } else if (gap >= 200 && !nearEnd) {
                // A cut: the audio between the two frames is not in the output.
                for (auto it = list.begin(); it != list.end();) {
                    const int64_t t = (*it)->pts;
                    if (t > mPreviousFrameTime && t < frameTime) {
                        AVPacket* p = *it;
                        it = list.erase(it);
                        av_packet_free(&p);
                    } else {
                        ++it;
                    }
                }
                mPreviousFrameTime = frameTime;
            } else {
                while (!list.empty()) {
                    AVPacket* p = list.front();
                    if (p->pts > frameTime && !nearEnd) break;
                    if (p->pts >= mLastAudioTime) handOnPacket(p);
                    release();
                }
                mPreviousFrameTime = frameTime;
            }
        }
    }
    if (sleep) sleepIfFlat();
}

}  // namespace Editor
