#pragma once
// A camera that misbehaves on purpose, on 127.0.0.1: every connection gets one scripted reply,
// however the request looks: a head of the test's choosing, then a body that may be huge (a piece
// sent many times over), trickled (pauses between small pieces), in a content encoding nobody
// asked for, or never finished. The peer stops by itself after its lifetime, and every wait in
// it is bounded, so a test that forgets it cannot hang.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace orvex::test {

struct HostileReply {
    std::string head = "HTTP/1.1 200 OK\r\n";  // status line and header lines, each ending in CRLF
    std::string body;                          // sent after the head's blank line...
    size_t repeat = 1;                         // ...this many times
    size_t pieceBytes = 0;                     // written in pieces of this size (0: whole)...
    int pauseMs = 0;                           // ...with this pause before each
    bool holdOpen = false;                     // after the body, keep the connection open, silent
};

class HostilePeer {
public:
    explicit HostilePeer(HostileReply reply, std::chrono::seconds lifetime = std::chrono::seconds(60));
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    bool ok() const { return mListener >= 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(mPort); }
    std::string url(const std::string& path) const { return "http://" + address() + path; }
    // Connections answered so far (the last one may still be in progress).
    int connections() const { return mConnections; }
    // Bytes of body written on all connections.
    size_t bodyBytesSent() const { return mBodyBytes; }

private:
    void serve();
    void answer(int connection);
    bool running() const;

    HostileReply mReply;
    std::chrono::steady_clock::time_point mEnd;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mConnections{0};
    std::atomic<size_t> mBodyBytes{0};
    std::thread mThread;
};

}  // namespace orvex::test
