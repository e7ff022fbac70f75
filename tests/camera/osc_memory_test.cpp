// What a flooding camera costs: each reply is taken by the camera client in a process of its own
// (this program started again), whose memory high-water mark (VmHWM) is read once the reply has
// been handled. The
// camera sends 600 MB announced, 600 MB without a length, and a gzip body that inflates to 512 MiB.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "camera/OscUtil.h"
#include "tests/camera/HostilePeer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using orvex::test::HostilePeer;
using orvex::test::HostileReply;

long highWaterKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// 512 MiB of zeros, gzip-compressed (about half a megabyte).
std::string gzipBomb() {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (int i = 0; i < 512; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        const int flush = i == 511 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

const char* const kChildFlag = "--take-reply";

struct Outcome {
    int status = -1;
    long highWaterKb = -1;
};

// In a process of its own (this program, started again): connect, send one command, wait for
// its reply, and print its status and the high-water mark.
Outcome takeReplyInAChild(const std::string& address) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto result = orvex::test::run("'" + self + "' " + kChildFlag + " " + address);
    Outcome outcome;
    const size_t at = result.output.find("reply: ");
    if (at == std::string::npos || std::sscanf(result.output.c_str() + at, "reply: %d %ld", &outcome.status,
                                               &outcome.highWaterKb) != 2) {
        ADD_FAILURE() << result.output;
    }
    return outcome;
}

int childTakesReply(const std::string& address) {
    std::atomic<int> status{-1};
    OscUtil::connectTo(address);
    OscUtil::executeCommand("camera.listFiles", "", [&](int s, const std::string&) { status = s; });
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (status == -1 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    OscUtil::stop();
    std::printf("reply: %d %ld\n", status.load(), highWaterKb());
    return 0;
}

TEST(OscMemory, FloodedAndCompressedRepliesStayFarUnderAHundredMegabytes) {
    const std::string piece(1 << 20, 'x');
    const std::string bomb = gzipBomb();
    ASSERT_LT(bomb.size(), 1u << 20);
    const struct {
        const char* what;
        HostileReply reply;
        int status;
    } cases[] = {
        {"600 MB announced", {"HTTP/1.1 200 OK\r\nContent-Length: 600000000\r\n", piece, 600}, 4},
        {"600 MB without a length", {"HTTP/1.1 200 OK\r\nConnection: close\r\n", piece, 600}, 4},
        {"a gzip bomb",
         {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) +
              "\r\n",
          bomb},
         13},
    };
    for (const auto& c : cases) {
        HostilePeer peer(c.reply);
        ASSERT_TRUE(peer.ok());
        const Outcome outcome = takeReplyInAChild(peer.address());
        EXPECT_EQ(outcome.status, c.status) << c.what;
        ASSERT_GT(outcome.highWaterKb, 0) << c.what;
        EXPECT_LT(outcome.highWaterKb, 100 * 1024) << c.what;
        std::printf("%s: high-water mark %ld kB\n", c.what, outcome.highWaterKb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) return childTakesReply(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
