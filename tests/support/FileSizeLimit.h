#pragma once
// A stand-in for a full disk: while a FileSizeLimit lives, writes that would make a file larger
// than the limit fail with EFBIG (SIGXFSZ, which would end the process, is ignored meanwhile).
// Process-wide: set it only while no other thread of the test writes files.
#include <sys/resource.h>

#include <csignal>

namespace orvex::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        mActive = getrlimit(RLIMIT_FSIZE, &mSaved) == 0;
        if (!mActive) return;
        mHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = mSaved;
        limited.rlim_cur = bytes;
        mActive = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        if (mActive) setrlimit(RLIMIT_FSIZE, &mSaved);
        if (mHandler != SIG_ERR) std::signal(SIGXFSZ, mHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force (check it with ASSERT_TRUE before relying on it).
    bool active() const { return mActive; }

private:
    struct rlimit mSaved {};
    bool mActive = false;
    void (*mHandler)(int) = SIG_ERR;
};

}  // namespace orvex::test
