#include "tests/camera/HostilePeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "tests/camera/LoopbackSocket.h"

namespace orvex::test {

HostilePeer::HostilePeer(HostileReply reply, std::chrono::seconds lifetime)
    : mReply(std::move(reply)), mEnd(std::chrono::steady_clock::now() + lifetime) {
    sockaddr_in address{};
    mListener = listenOnLoopback(8, address);
    if (mListener < 0) return;
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { serve(); });
}

HostilePeer::~HostilePeer() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    if (mListener >= 0) close(mListener);
}

bool HostilePeer::running() const {
    return !mStop && std::chrono::steady_clock::now() < mEnd;
}

void HostilePeer::serve() {
    while (running()) {
        pollfd wait{mListener, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0) continue;
        const int connection = accept(mListener, nullptr, nullptr);
        if (connection < 0) continue;
        ++mConnections;
        answer(connection);
        // A close with unread input would reset the connection and could throw away what the
        // client has not read yet: end the sending side and drain first, for a bounded time.
        shutdown(connection, SHUT_WR);
        char buffer[4096];
        pollfd drain{connection, POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end && poll(&drain, 1, 50) > 0 &&
               read(connection, buffer, sizeof buffer) > 0) {
        }
        close(connection);
    }
}

void HostilePeer::answer(int connection) {
    // Writes give up after a second of a full socket: a client that stopped reading ends it.
    timeval limit{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // The request is read until its head has ended (a body, if any, is small and ignored).
    std::string request;
    char buffer[4096];
    pollfd wait{connection, POLLIN, 0};
    while (request.find("\r\n\r\n") == std::string::npos && running() && poll(&wait, 1, 2000) > 0) {
        const ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    const auto sendAll = [&](const char* data, size_t length) {
        while (length > 0) {
            if (!running()) return false;
            const ssize_t n = send(connection, data, length, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    };
    const std::string head = mReply.head + "\r\n";
    if (!sendAll(head.data(), head.size())) return;
    const std::string& body = mReply.body;
    const size_t piece = mReply.pieceBytes > 0 ? mReply.pieceBytes : body.size();
    for (size_t round = 0; round < mReply.repeat; ++round) {
        for (size_t at = 0; at < body.size(); at += piece) {
            if (mReply.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(mReply.pauseMs));
            const size_t n = std::min(piece, body.size() - at);
            if (!sendAll(body.data() + at, n)) return;
            mBodyBytes += n;
        }
    }
    while (mReply.holdOpen && running()) {
        // Silent, until the client goes away or the peer's time is up.
        if (poll(&wait, 1, 20) > 0 && read(connection, buffer, sizeof buffer) <= 0) return;
    }
}

}  // namespace orvex::test
