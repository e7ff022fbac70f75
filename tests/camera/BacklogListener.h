#pragma once
// A loopback port whose accept queue is full, so a further connect gets no answer and runs into
// its time-out: listen(fd, 0) and a few non-blocking connects that nobody accepts.
#include <string>
#include <vector>

namespace orvex::test {

class BacklogListener {
public:
    BacklogListener();
    ~BacklogListener();
    BacklogListener(const BacklogListener&) = delete;
    BacklogListener& operator=(const BacklogListener&) = delete;

    bool ok() const { return mListener >= 0; }
    int port() const { return mPort; }
    std::string address() const { return "127.0.0.1:" + std::to_string(mPort); }

private:
    int mListener = -1;
    int mPort = 0;
    std::vector<int> mFillers;
};

}  // namespace orvex::test
