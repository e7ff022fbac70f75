// openMediaInput over every kind of source text, judged by the packets each input gives, and
// the descriptor callbacks and the media-time offset on their own.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "media/MediaInput.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/TestSupport.h"

// Opens one recorded clip through several kinds of source text and compares the packets read back,
// hashing payloads so that differing content shows as well as a differing count. The path's own
// packet list is the reference, and the loopback peers and raw descriptors have to reproduce it,
// or at least reach a minimum count. The capture device is process-wide state that the fixture
// resets around each test, so a test may change it freely. The remaining tests check the log line
// of a failed open, call the descriptor callbacks directly with offsets beyond 32 bits, and work
// through a table of time offsets.
extern char** environ;

namespace fs = std::filesystem;
using StitchVideo::closeMediaInput;
using StitchVideo::openMediaInput;

namespace {

struct Packet {
    int stream;
    int64_t pts, dts;
    int size;
    uint64_t hash;
    bool operator==(const Packet&) const = default;
};

// Mixes each byte in by exclusive-or and then a multiplication, letting the product wrap modulo
// 2^64, so the order of the bytes matters as well as their values. An empty payload gives the
// start value. The result is compared only with hashes from this same function.
uint64_t fnv(const uint8_t* data, int size) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Every packet of the input in demux order; closes the input.
std::vector<Packet> readAll(AVFormatContext* input, int limit = 1 << 30) {
    // The limit is tested before the read, so a limit of 3 reads exactly three packets and leaves
    // the rest unread. Any negative result ends the loop, so a read error part way looks like the
    // end and shows up as a shorter list.
    std::vector<Packet> out;
    AVPacket* p = av_packet_alloc();
    while (int(out.size()) < limit && av_read_frame(input, p) >= 0) {
        // Fields and hash are taken before the unref below, which drops the packet's reference to
        // its payload; nothing in the list points back into the input.
        out.push_back({p->stream_index, p->pts, p->dts, p->size, fnv(p->data, p->size)});
        av_packet_unref(p);
    }
    av_packet_free(&p);
    // This passes the address of the local parameter, so the caller's own pointer is not cleared.
    // Callers must look at streams before calling readAll and must not touch the input afterwards.
    closeMediaInput(&input);
    return out;
}

// Standard output written while fn runs (the log's red lines go there).
std::string capturedLog(const std::function<void()>& fn) {
    // googletest allows one standard output capture at a time, so fn must not start its own.
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// Counts line ends, so a last line without a newline would not be counted.
int lineCount(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

// A free loopback port (bound once, then released for the peer).
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel to choose a free one;
    // getsockname below then reports which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Whether something listens on 127.0.0.1:port, read from the kernel's table (a probing connect
// would use up a peer that takes one connection only).
bool listening(int port) {
    std::ifstream f("/proc/net/tcp");
    std::string line;
    char want[16];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    while (std::getline(f, line))
        if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
    return false;
}

// A loopback peer process, killed (by its own id) when the test ends.
class Peer {
public:
    // Starts the peer and returns true once its port is listening. On a timeout it returns false
    // with the process still running, and the destructor then ends it.
    bool start(const std::vector<std::string>& argv, const fs::path& cwd, int port) {
        std::vector<char*> args;
        // The pointers refer to the strings inside argv, which outlive the spawn call. The cast is
        // needed because posix_spawnp takes non-const pointers, and the null added below ends the
        // list.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The working directory changes in the child alone, so the test's own relative paths keep
        // their meaning.
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        // The peer's output goes to the null device, so it cannot mix with the test's output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int err = posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) return false;
        // The wait looks at the port and not at the process, so a peer that exits at once is
        // reported only after the full 20 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!listening(port)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    ~Peer() {
        // The id stays -1 when start was never called, and kill with -1 would signal every process
        // the user may signal.
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            // Collects the child so that no zombie is left. It also works when the peer has
            // already ended by itself, because its id stays reserved until this wait.
            waitpid(mPid, nullptr, 0);
        }
    }

private:
    pid_t mPid = -1;
};

class MediaInput : public ::testing::Test {
protected:
    // Loading the recording is a fatal assertion, so a test body does not run without its files.
    // The device is also set here, so a test does not depend on what ran before it.
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording("h264", rec));
        lens0 = rec.lensPath(0);
        StitchVideo::setCaptureDevice("v4l2", "/dev/video0");
    }
    void TearDown() override { StitchVideo::setCaptureDevice("v4l2", "/dev/video0"); }
    orvex::test::RecordingFolder rec;
    std::string lens0;
};

TEST_F(MediaInput, EverySourceKindOpens) {
    const std::vector<Packet> truth = readAll(openMediaInput(lens0));
    // A list this long keeps the comparisons below from passing on two empty or nearly empty
    // lists.
    ASSERT_GT(truth.size(), 60u);

    const fs::path tmp = orvex::test::tempDir();
    // The http peer serves a copy with its movie box first, as a streaming server would.
    const fs::path web = tmp / "web";
    fs::create_directories(web);
    const auto copy =
        orvex::test::run("ffmpeg -nostdin -v error -y -i '" + lens0 +
                         "' -map 0 -c copy -movflags +faststart '" + (web / "fast.mp4").string() + "'");
    ASSERT_EQ(copy.exitCode, 0) << copy.output;
    const int httpPort = freePort();
    Peer http;
    ASSERT_TRUE(http.start({"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(httpPort)},
                           web, httpPort));
    const int tcpPort = freePort();
    Peer tcp;
    const std::string tcpUrl = "tcp://127.0.0.1:" + std::to_string(tcpPort);
    // The transport stream has its own clock and its own framing of the video, so its packets
    // cannot equal the MP4 ones and the case asks for a count only. This peer serves one
    // connection, so the table may open its URL once.
    ASSERT_TRUE(tcp.start({"ffmpeg", "-nostdin", "-v", "error", "-i", lens0, "-map", "0:v", "-c", "copy",
                           "-f", "mpegts", "-listen", "1", tcpUrl},
                          tmp, tcpPort));

    const int fd = open(lens0.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // This descriptor is read to its end first, leaving its offset at the end of the file. Its
    // case passes only when opening goes back to the start.
    const int spentFd = open(lens0.c_str(), O_RDONLY | O_CLOEXEC);
    char sink[65536];
    while (read(spentFd, sink, sizeof sink) > 0) {
    }

    struct Case {
        std::string name, source;
        bool samePackets;  // the same packets as the path gives
        int minPackets;
    };
    // The order matters: "descriptor" and "descriptor with blanks and sign" share one fd. The
    // later case therefore also needs the earlier one to have left the descriptor open after
    // closing its input, and to cope with an offset that has already moved.
    const Case cases[] = {
        {"path", lens0, true, 0},
        {"descriptor", "_" + std::to_string(fd), true, 0},
        {"descriptor read to its end", "_" + std::to_string(spentFd), true, 0},
        {"descriptor with blanks and sign", "_ +" + std::to_string(fd), true, 0},
        {"http", "http://127.0.0.1:" + std::to_string(httpPort) + "/fast.mp4", true, 0},
        {"tcp", tcpUrl, false, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVFormatContext* input = openMediaInput(c.source);
        ASSERT_NE(input, nullptr);
        const auto packets = readAll(input);
        if (c.samePackets)
            EXPECT_TRUE(packets == truth) << packets.size() << " packets against " << truth.size();
        else
            EXPECT_GE(int(packets.size()), c.minPackets);
    }
    close(fd);
    close(spentFd);
}

TEST_F(MediaInput, CaptureDeviceStandIn) {
    // libavdevice's "lavfi" input through the same path the camera's device takes.
    StitchVideo::setCaptureDevice("lavfi", "testsrc=size=64x48:rate=30");
    // Both texts must lead to the device: the bare word, and a path that merely contains it as a
    // folder. No such folder has to exist.
    for (const char* source : {"usb_camera", "/media/card/usb_camera/clip"}) {
        SCOPED_TRACE(source);
        AVFormatContext* input = openMediaInput(source);
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(input->nb_streams, 1u);
        EXPECT_EQ(input->streams[0]->codecpar->width, 64);
        EXPECT_EQ(input->streams[0]->codecpar->height, 48);
        // The test picture source has no end, so the read needs a limit.
        EXPECT_EQ(readAll(input, 3).size(), 3u);
    }
}

TEST_F(MediaInput, FailuresGiveOneRedLineAndNoInput) {
    struct Case {
        std::string name, source, device, logged;
    };
    // The codes come from different steps: -2 is the negated ENOENT of a missing file, 99999999999
    // is above the largest int of 2147483647, and 987654 fits an int but names no open descriptor,
    // so the first lseek fails.
    const Case cases[] = {
        {"missing file", "/nonexistent/orvex/0.mp4", "",
         "avformat_open_input failed error[-2] No such file or directory"},
        {"no device node", "usb_camera", "/dev/orvex-no-such-video", "avformat_open_input failed error["},
        {"no descriptor number", "_file0", "", "no descriptor number"},
        {"descriptor beyond int", "_99999999999", "", "no descriptor number"},
        {"closed descriptor", "_987654", "", "lseek() fail!"},
        {"unknown device format", "usb_camera", "", "av_find_input_format failed"},
    };
    // The device set for one case stays set for the next. That does no harm here, because each
    // case with the source usb_camera sets its own device first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "unknown device format")
            StitchVideo::setCaptureDevice("orvex-no-such-format", "x");
        else if (!c.device.empty())
            StitchVideo::setCaptureDevice("v4l2", c.device);
        // Starting from a non-null value shows that the null tested below was really returned and
        // was not just left over.
        AVFormatContext* input = reinterpret_cast<AVFormatContext*>(1);
        const std::string log = capturedLog([&] { input = openMediaInput(c.source); });
        EXPECT_EQ(input, nullptr);
        // One line exactly: a failure must neither pass silently nor be reported again by an outer
        // step. FFmpeg's own messages go to standard error by default and are not counted.
        EXPECT_EQ(lineCount(log), 1) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(MediaInput, DescriptorCallbacksPastFourGigabytes) {
    const fs::path path = orvex::test::tempDir() / "sparse.bin";
    // The file is 5368709120 bytes long and the marker sits at 4294967419. An offset cut to 32
    // bits would land at 123, inside the hole, where reading gives zeros instead of the marker.
    const int64_t size = 5LL << 30, at = (4LL << 30) + 123;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Setting the length without writing leaves a hole, so on a file system with sparse files the
    // 5 GiB take almost no space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    const char marker[] = "orvex-past-4-GiB";
    ASSERT_EQ(pwrite(fd, marker, sizeof marker, at), ssize_t(sizeof marker));
    // The opaque value is the descriptor number itself, not the address of a variable that holds
    // it.
    void* opaque = reinterpret_cast<void*>(intptr_t(fd));

    EXPECT_EQ(StitchVideo::descriptorSeek(opaque, 0, AVSEEK_SIZE), size);
    EXPECT_EQ(StitchVideo::descriptorSeek(opaque, at, SEEK_SET), at);
    uint8_t buffer[8192] = {};
    // The marker is 17 bytes with its terminating zero, so the text read back can be compared as a
    // C string. The next check expects the offset to have moved on by the same 17.
    ASSERT_EQ(StitchVideo::descriptorRead(opaque, buffer, int(sizeof marker)), int(sizeof marker));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), marker);
    EXPECT_EQ(StitchVideo::descriptorSeek(opaque, 0, SEEK_CUR), at + int64_t(sizeof marker));
    EXPECT_EQ(StitchVideo::descriptorSeek(opaque, -10, SEEK_END), size - 10);
    // Never more than the I/O buffer at once.
    EXPECT_EQ(StitchVideo::descriptorSeek(opaque, at - 5000, SEEK_SET), at - 5000);
    // 8192 bytes are asked for and far more remain in the file, so the 4096 returned is the
    // callback's own bound and not the end of the file.
    EXPECT_EQ(StitchVideo::descriptorRead(opaque, buffer, int(sizeof buffer)), 4096);
    EXPECT_EQ(StitchVideo::descriptorSeek(opaque, size, SEEK_SET), size);
    // The end must come back as AVERROR_EOF and not as the 0 that read() gives, since libavformat
    // expects that code from a read callback.
    EXPECT_EQ(StitchVideo::descriptorRead(opaque, buffer, 16), AVERROR_EOF);
    EXPECT_LT(StitchVideo::descriptorSeek(opaque, -1, SEEK_SET), 0);
    EXPECT_LT(StitchVideo::descriptorSeek(opaque, 0, 7), 0);
    close(fd);
    // The number no longer names an open file. No other file may be opened between the close and
    // these checks, because the kernel could hand out the same number again.
    EXPECT_LT(StitchVideo::descriptorRead(opaque, buffer, 16), 0);
    EXPECT_LT(StitchVideo::descriptorSeek(opaque, 0, AVSEEK_SIZE), 0);
    fs::remove(path);
}

TEST_F(MediaInput, MediaTimeOffsetTable) {
    // Lens files with a movie-header first-frame time and the camera's keys, written by the
    // project's fixture writer over a recording's lens file.
    const fs::path tmp = orvex::test::tempDir();
    const std::string fixture = orvex::test::sourcePath("tools/mp4fixture/mp4fixture.py").string();
    struct Case {
        std::string name;
        int64_t firstFrame;       // movie header
        std::string key0, multi;  // ZuFirstFrameUs0, ZuMemomotionTimeMulti ("" absent)
        int64_t offset;
    };
    // The offset is ZuFirstFrameUs0 minus the header time times the multiplier, with an absent
    // multiplier counting as 1. For multiplier 2 that is 2500000 - 1000000 * 2 = 500000. In the
    // last row 4000001 * 0.5 is 2000000.5, cut to 2000000, which gives 500000; cutting the
    // difference instead would give 499999. Without a header time or without the key the result is
    // 0.
    const Case cases[] = {
        {"no first-frame time", 0, "2500000", "", 0},
        {"no ZuFirstFrameUs0", 2000000, "", "", 0},
        {"multiplier 1", 2000000, "2500000", "", 500000},
        {"multiplier 2", 1000000, "2500000", "2.0", 500000},
        {"key before the header time", 3000000, "2500000", "1.0", -500000},
        {"half speed truncates the product", 4000001, "2500000", "0.5", 500000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array names the output file, which works because the loop takes
        // c by reference.
        const fs::path xml = tmp / "keys.xml", out = tmp / (std::to_string(&c - cases) + ".mp4");
        // The stream is a temporary that is destroyed at the end of this statement, so the XML is
        // flushed and closed before the fixture script reads it.
        std::ofstream(xml) << "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                              "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
                              "<GSpherical:Spherical>true</GSpherical:Spherical>"
                           << (c.key0.empty() ? ""
                                              : "<GSpherical:ZuFirstFrameUs0>" + c.key0 +
                                                    "</GSpherical:ZuFirstFrameUs0>")
                           << (c.multi.empty() ? ""
                                               : "<GSpherical:ZuMemomotionTimeMulti>" + c.multi +
                                                     "</GSpherical:ZuMemomotionTimeMulti>")
                           << "</rdf:SphericalVideo>";
        const auto r = orvex::test::run("python3 '" + fixture + "' patch '" + rec.lensPath(1) + "' '" +
                                        out.string() + "' --first-frame-us " + std::to_string(c.firstFrame) +
                                        " --track-xml 0:'" + xml.string() + "'");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(StitchVideo::getMediaTimeOffset(out.string()), c.offset);
    }
    // A recording's own files: its lens files carry no keys, its preview no header time.
    EXPECT_EQ(StitchVideo::getMediaTimeOffset(rec.lensPath(0)), 0);
    EXPECT_EQ(StitchVideo::getMediaTimeOffset(rec.previewPath()), 0);
    // A file that cannot be opened gives the same 0 as one without an offset, so callers cannot
    // tell the two apart.
    EXPECT_EQ(StitchVideo::getMediaTimeOffset("/nonexistent/orvex.mp4"), 0);
}

}  // namespace
