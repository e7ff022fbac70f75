#pragma once
// A blocking first-in first-out queue between two threads. A frame extractor keeps two of them
// over its packet records: the free queue (empty records, filled by the decoder thread, emptied
// by the demux thread) and the ready queue (filled records in demux order, the other way round).
// A null element is legal: the demux thread pushes one into the ready queue as the end-of-stream
// marker. Every operation takes only this queue's own mutex, never another queue's, so two
// queues can be used from two threads in any order without a lock-order problem.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <type_traits>

namespace StitchVideo {

template <class T>
class ZuQueue {
public:
    // How long one wait of popFor lasts: short, so that a waiting thread returns to its own loop
    // and sees its stop, seek and drop flags within about this time.
    static constexpr std::chrono::milliseconds kWait{2};

    ZuQueue() = default;
    // A queue whose waits last `wait` instead (tests use a long one to tell a wake-up by a push
    // from the end of a wait).
    explicit ZuQueue(std::chrono::milliseconds wait) : mWait(wait) {}
    virtual ~ZuQueue() = default;
    ZuQueue(const ZuQueue&) = delete;
    ZuQueue& operator=(const ZuQueue&) = delete;

    // Appends at the back and wakes one waiting consumer.
    void push(T element) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mItems.push_back(element);
        }
        mCondition.notify_one();
    }

    // Takes the front element. An empty queue is waited on in steps of kWait (or the wait given
    // at construction); a wait that runs
    // out with the queue still empty gives false (a spurious wake-up starts a new wait).
    bool popFor(T& out) {
        std::unique_lock<std::mutex> lock(mMutex);
        while (mItems.empty()) {
            if (mCondition.wait_for(lock, mWait) == std::cv_status::timeout && mItems.empty()) return false;
        }
        out = mItems.front();
        mItems.pop_front();
        return true;
    }

    // Moves every element into `other`, front first, without waiting; null elements (the
    // end-of-stream marker) are dropped. Used by a seek to hand every filled record back.
    void moveAllTo(ZuQueue& other) {
        T element;
        while (tryPop(element))
            if (element) other.push(element);
    }

    // For the owner's destructor only, on the free queue: takes every record back from `ready`,
    // then deletes all records of this queue (null markers are skipped).
    void deleteAll(ZuQueue& ready) {
        static_assert(std::is_pointer_v<T>, "deleteAll owns pointer elements");
        ready.moveAllTo(*this);
        T element;
        while (tryPop(element)) delete element;
    }

    size_t size() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mItems.size();
    }

private:
    bool tryPop(T& out) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mItems.empty()) return false;
        out = mItems.front();
        mItems.pop_front();
        return true;
    }

    const std::chrono::milliseconds mWait = kWait;
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<T> mItems;
};

}  // namespace StitchVideo
