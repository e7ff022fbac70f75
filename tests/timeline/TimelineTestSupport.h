#pragma once
// Helpers shared by the key-frame tests: putting a finished key frame straight into a manager's
// list, and keeping the managers' information log lines out of the test output.
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "timeline/KeyFrameManager.h"

namespace timeline_test {

// Appends a key frame as a file read would (no sorting, no saving; the point flag from the
// registry, parameters in slot order) and publishes the list for the worker-side queries.
inline Editor::KeyFrame& addKeyFrame(Editor::KeyFrameManager& m, int type, int wid, int64_t t0, int64_t t1,
                                     std::initializer_list<float> params = {}) {
    Editor::KeyFrame& k = m.mKeyFrames.emplace_back();
    k.type = type;
    k.wid = static_cast<int16_t>(wid);
    k.t0 = t0;
    k.t1 = t1;
    const KeyFrameTypeInfo* info = m.typeInfo(type);
    k.point = info && info->point;
    int i = 0;
    for (float p : params) k.params[i++] = p;
    m.publishSnapshot();
    return k;
}

// Sends standard output to /dev/null while it lives.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        mSaved = dup(STDOUT_FILENO);
        int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved;
};

}  // namespace timeline_test
