#pragma once
// A loopback HTTP peer that keeps every request exactly as its bytes arrived (the HTTP
// library's server drops headers whose value is empty) and answers each with 200 and "{}".
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvex::test {

class RawHttpPeer {
public:
    RawHttpPeer();
    ~RawHttpPeer();
    RawHttpPeer(const RawHttpPeer&) = delete;
    RawHttpPeer& operator=(const RawHttpPeer&) = delete;

    bool ok() const { return mListener >= 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(mPort); }
    // Head and body of every request so far, one element each.
    std::vector<std::string> requests() const;

private:
    void serve();

    int mListener = -1;
    int mPort = 0;
    std::thread mThread;
    mutable std::mutex mMutex;
    std::vector<std::string> mRequests;
};

}  // namespace orvex::test
