#include "tests/camera/BacklogListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvex::test {

BacklogListener::BacklogListener() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 0) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return;
    }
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
