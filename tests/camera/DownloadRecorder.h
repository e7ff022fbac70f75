/*
 * Callbacks made here append events to one shared list under a mutex, and the readers work on
 * copies of it, so a test may ask for results while downloads still run. The per-job queries build
 * on one another, down to a single locked copy of the list. A callback keeps the recorder's
 * address, so the recorder must outlive the jobs that hold one.
 */
#pragma once
// Records the download worker's callbacks of several jobs in the one order they happened.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "camera/DownloadUtil.h"

namespace orvex::test {

struct DownloadEvent {
    std::string job;
    int32_t state;
    int64_t received;
    int64_t total;
};

class DownloadRecorder {
public:
    Editor::DownloadCallback callback(const std::string& job) {
        return [this, job](int32_t state, int64_t received, int64_t total) {
            std::lock_guard<std::mutex> guard(mMutex);
            mEvents.push_back({job, state, received, total});
        };
    }
    std::vector<DownloadEvent> events() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mEvents;
    }
    std::vector<DownloadEvent> eventsOf(const std::string& job) const {
        std::vector<DownloadEvent> out;
        // events() takes the mutex itself and std::mutex is not recursive, so this must not hold
        // it.
        for (const auto& event : events()) {
            if (event.job == job) out.push_back(event);
        }
        return out;
    }
    // The job's final callback (state 2 or -1), or state 99 when there is none yet.
    DownloadEvent final(const std::string& job) const {
        // The earliest final event wins if a job reports more than one.
        for (const auto& event : eventsOf(job)) {
            if (event.state == 2 || event.state == -1) return event;
        }
        return {job, 99, 0, 0};
    }
    bool finished(const std::string& job) const { return final(job).state != 99; }
    size_t countOf(const std::string& job, int32_t state) const {
        size_t n = 0;
        for (const auto& event : eventsOf(job)) n += event.state == state;
        return n;
    }

private:
    mutable std::mutex mMutex;
    std::vector<DownloadEvent> mEvents;
};

}  // namespace orvex::test
