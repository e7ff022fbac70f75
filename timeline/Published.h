#pragma once
// A value that one thread replaces as a whole and any thread reads: readers take a shared pointer
// to the current immutable copy and keep reading it while the writer publishes newer ones. The
// mutex guards only the pointer copy and swap, never a walk over the value.
#include <cstdint>
#include <memory>
#include <mutex>

template <class T>
class Published {
public:
    explicit Published(std::shared_ptr<const T> value) : mValue(std::move(value)) {}

    std::shared_ptr<const T> load() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mValue;
    }
    // Returns the number of stores so far, this one included.
    uint64_t store(std::shared_ptr<const T> value) {
        std::shared_ptr<const T> previous;  // declared first: freed after the lock is released
        std::lock_guard<std::mutex> lock(mMutex);
        previous.swap(mValue);
        mValue = std::move(value);
        return ++mVersion;
    }
    uint64_t version() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mVersion;
    }

private:
    mutable std::mutex mMutex;
    std::shared_ptr<const T> mValue;
    uint64_t mVersion = 0;
};
