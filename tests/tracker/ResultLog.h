#pragma once
// Collects what onResult callbacks receive, from whichever thread they run on.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tracker/ObjectInfo.h"

namespace orvex::test {

struct Answer {
    int tag = 0;  // which request's callback ran
    std::vector<gf::Detection::ObjectInfo> list;
    std::thread::id thread;
};

class ResultLog {
public:
    // The callback of request `tag`.
    auto callback(int tag) {
        return [this, tag](std::vector<gf::Detection::ObjectInfo>& list) {
            std::lock_guard<std::mutex> lock(mLock);
            mAnswers.push_back({tag, list, std::this_thread::get_id()});
            mChanged.notify_all();
        };
    }
    // Waits until `count` answers have come; false after 10 s.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mAnswers.size() >= count; });
    }
    std::vector<Answer> answers() {
        std::lock_guard<std::mutex> lock(mLock);
        return mAnswers;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Answer> mAnswers;
};

}  // namespace orvex::test
