/*
 * Accepts loopback connections one at a time on its own thread, reads one request from each,
 * stores its raw bytes and sends a fixed reply. The thread starts only once the listener and port
 * are set. The request list is shared between that thread and the tests, so both sides take the
 * mutex.
 */
#include "tests/camera/RawHttpPeer.h"
#include "tests/camera/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>

namespace orvex::test {
namespace {

// The Content-Length of a request head, 0 when none.
size_t contentLength(const std::string& head) {
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        // Skipping the line break lands on a header name. With "POST / HTTP/1.1" the break is at
        // 15, so the first comparison is at 17.
        at += 2;
        if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0)
            return std::strtoul(head.c_str() + at + 15, nullptr, 10);
    }
    return 0;
}

}  // namespace

RawHttpPeer::RawHttpPeer() {
    sockaddr_in address{};
    const int fd = listenOnLoopback(8, address);
    if (fd < 0) return;
    mListener = fd;
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { serve(); });
}

RawHttpPeer::~RawHttpPeer() {
    // Wakes the thread blocked in accept. The descriptor is closed only after the join, because
    // the thread still uses it until then.
    if (mListener >= 0) shutdown(mListener, SHUT_RDWR);
    if (mThread.joinable()) mThread.join();
    if (mListener >= 0) close(mListener);
}

std::vector<std::string> RawHttpPeer::requests() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mRequests;
}

void RawHttpPeer::serve() {
    for (;;) {
        const int connection = accept(mListener, nullptr, nullptr);
        if (connection < 0) return;  // the listener was shut down
        std::string request;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        // One request a connection, read with a bound so a silent client cannot hold the peer.
        pollfd wait{connection, POLLIN, 0};
        while (poll(&wait, 1, 2000) > 0) {
            const ssize_t n = read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos) headEnd = request.find("\r\n\r\n");
            // The 4 is the blank line's CRLFCRLF: a head ending at 40 with a length of 5 is
            // complete at 49 bytes.
            if (headEnd != std::string::npos &&
                request.size() >= headEnd + 4 + contentLength(request.substr(0, headEnd)))
                break;
        }
        {
            std::lock_guard<std::mutex> guard(mMutex);
            // Stored before the reply goes out, so a client that has its answer finds its request
            // in the list.
            mRequests.push_back(request);
        }
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        (void)!write(connection, reply.data(), reply.size());
        close(connection);
    }
}

}  // namespace orvex::test
