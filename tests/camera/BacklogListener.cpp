#include "tests/camera/BacklogListener.h"
#include "tests/camera/LoopbackSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvex::test {

BacklogListener::BacklogListener() {
    sockaddr_in address{};
    const int fd = listenOnLoopback(0, address);
    if (fd < 0) return;
    mListener = fd;
    mPort = ntohs(address.sin_port);
    // The queue of a backlog-0 listener holds one connection; a few more make sure it is full.
    constexpr int kFillers = 4;
    for (int i = 0; i < kFillers; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (filler < 0) break;
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        mFillers.push_back(filler);
    }
    usleep(50 * 1000);
}

BacklogListener::~BacklogListener() {
    for (const int filler : mFillers) close(filler);
    if (mListener >= 0) close(mListener);
}

}  // namespace orvex::test
