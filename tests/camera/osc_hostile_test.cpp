// The camera client against a camera that misbehaves: stop comes back within a second whatever
// the camera is doing, a trickled reply ends at the command's deadline, oversized and encoded
// replies are refused, and the error line shows neither credentials nor terminal escapes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "camera/CredentialMask.h"
#include "camera/OscUtil.h"
#include "tests/camera/BacklogListener.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/HostilePeer.h"
#include "tests/camera/StdoutCapture.h"

namespace {

using namespace std::chrono_literals;
using orvex::test::HostilePeer;
using orvex::test::HostileReply;
using orvex::test::waitFor;

using Replies = orvex::test::OscReplies;

class OscHostile : public ::testing::Test {
protected:
    void SetUp() override {
        OscUtil::setDisconnectCallback([this] { ++disconnects; });
    }
    void TearDown() override {
        // stop goes first because it still calls the disconnect callable for a live connection.
        // The deadline is shared by all tests, so the 1000 ms that one of them sets must not stay.
        OscUtil::stop();
        OscUtil::setDisconnectCallback(nullptr);
        OscUtil::setCommandDeadline(OscUtil::kCommandDeadline);
    }
    std::atomic<int> disconnects{0};
};

// One byte every 300 ms of an announced 100: the reply would take 30 s.
HostileReply trickle() {
    HostileReply reply;
    reply.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n";
    reply.body = std::string(100, ' ');
    reply.pieceBytes = 1;
    // Bytes arrive steadily, so a timeout for silence longer than 300 ms does not end this reply;
    // a limit on the whole exchange does.
    reply.pauseMs = 300;
    return reply;
}

TEST_F(OscHostile, StopReturnsWithinASecondWhateverTheCameraDoes) {
    HostilePeer trickling(trickle());
    ASSERT_TRUE(trickling.ok());
    orvex::test::BacklogListener silent;  // takes no connection at all
    ASSERT_TRUE(silent.ok());
    for (const std::string& address : {trickling.address(), silent.address()}) {
        disconnects = 0;
        OscUtil::connectTo(address);
        Replies replies;
        OscUtil::executeCommand("camera.listFiles", "", replies.callback());
        // The second command waits behind the first and is not sent; its callable still has to be
        // called with kCancelled.
        OscUtil::executeCommand("camera.closeSession", "", replies.callback());
        std::this_thread::sleep_for(400ms);  // the first request is in flight
        const auto start = std::chrono::steady_clock::now();
        OscUtil::stop();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 1s) << address;
        // No waiting here: stop has to make both calls before it returns.
        ASSERT_EQ(replies.size(), 2u) << address;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(replies.at(i).status, OscUtil::kCancelled) << address;
            EXPECT_EQ(replies.at(i).body, "") << address;
        }
        EXPECT_EQ(disconnects.load(), 1) << address;
    }
    // One connection for two commands: the queued closeSession did not reach the peer.
    EXPECT_EQ(trickling.connections(), 1);
}

TEST_F(OscHostile, ATrickledReplyEndsAtTheCommandDeadline) {
    HostilePeer trickling(trickle());
    ASSERT_TRUE(trickling.ok());
    OscUtil::setCommandDeadline(1000ms);
    orvex::test::StdoutCapture log;
    OscUtil::connectTo(trickling.address());
    Replies replies;
    const auto start = std::chrono::steady_clock::now();
    OscUtil::executeCommand("camera.listFiles", "", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 5s));
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower limit shows that the deadline and not an earlier failure ended the reply; the
    // upper one leaves 600 ms, two of the peer's pauses, against the 30 s of the full reply.
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 1600ms);
    EXPECT_EQ(replies.at(0).status, 4);
    EXPECT_EQ(replies.at(0).body, "");
    EXPECT_TRUE(log.contains("OscUtil /osc/commands/execute: no whole reply within 1000 ms"));
    // The client goes on with the next command.
    OscUtil::executeCommand("camera.listFiles", "", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 2; }, 5s));
    // A second connection: the cut one is not used again, so late bytes of the first reply cannot
    // pass for the second.
    EXPECT_EQ(trickling.connections(), 2);
}

TEST_F(OscHostile, OversizedAndEncodedRepliesAreRefused) {
    const size_t overCap = OscUtil::kMaxReplyBytes + 1;
    // In the block count, overCap / 65536 rounds down, so + 2 ends more than one block past the
    // cap. In the chunked case 10000 is hexadecimal for those 65536 bytes. The last case is
    // exactly kMaxReplyBytes long, so a reply that just fills the cap is still accepted.
    const struct {
        const char* what;
        HostileReply reply;
        int status;
        // Status 4 is also what a dropped connection gives, so the logged text is what shows a
        // refusal; null where none is expected.
        const char* logged;
    } cases[] = {
        {"an announced length over the cap",
         {"HTTP/1.1 200 OK\r\nContent-Length: 600000000\r\n", std::string(65536, 'x'), 10},
         4,
         "refused a reply of more than"},
        {"a body without a length that goes past the cap",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n", std::string(65536, 'x'), overCap / 65536 + 2},
         4,
         "refused a reply of more than"},
        {"a chunked body that goes past the cap",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "10000\r\n" + std::string(65536, 'x') + "\r\n",
          overCap / 65536 + 2},
         4,
         "refused a reply of more than"},
        {"gzip, not asked for",
         {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 20\r\n", std::string(20, '\0')},
         13,
         "refused a reply in the content encoding [gzip]"},
        {"a reply just under the cap",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(OscUtil::kMaxReplyBytes) + "\r\n",
          std::string(OscUtil::kMaxReplyBytes, '{')},
         200,
         nullptr},
    };
    for (const auto& c : cases) {
        HostilePeer peer(c.reply);
        ASSERT_TRUE(peer.ok());
        orvex::test::StdoutCapture log;
        OscUtil::connectTo(peer.address());
        Replies replies;
        OscUtil::executeCommand("camera.listFiles", "", replies.callback());
        ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 10s)) << c.what;
        EXPECT_EQ(replies.at(0).status, c.status) << c.what;
        EXPECT_EQ(replies.at(0).body.size(), c.status == 200 ? OscUtil::kMaxReplyBytes : 0u) << c.what;
        if (c.logged) EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // Stops the client while the peer and the replies of this round still exist.
        OscUtil::stop();
    }
}

TEST_F(OscHostile, ThePostErrorLineHidesCredentialsEscapesAndLength) {
    // The note holds a title change, a clear-screen and C2 9B, the UTF-8 form of the control
    // character U+009B, which starts a sequence like ESC [ does. The literal breaks before 31m
    // because a hex escape takes in every hex digit that follows: \x9b31 would be read as one
    // number.
    const std::string body =
        "{\"state\":\"error\",\"sessionId\":\"SID-SECRET-1\",\"results\":{\"authCode\":"
        "\"CODE-SECRET-2\"},\"note\":\"\x1b]0;owned\x07\x1b[2J\xc2\x9b"
        "31m\",\"pad\":\"" +
        std::string(5000, 'p') + "\"}";
    HostileReply reply;
    reply.head =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    reply.body = body;
    HostilePeer peer(reply);
    ASSERT_TRUE(peer.ok());
    orvex::test::StdoutCapture log;
    OscUtil::connectTo(peer.address());
    Replies replies;
    // A third secret that the reply does not repeat, so it tests what is logged about the request.
    OscUtil::executeCommand("camera.startSession", "\"_auth\": \"CODE-SECRET-3\"", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 5s));
    // The caller gets the reply as it came.
    EXPECT_EQ(replies.at(0).status, 500);
    EXPECT_EQ(replies.at(0).body, body);
    OscUtil::stop();
    const std::string text = log.text();
    const size_t line = text.find("OscUtil post error [500] ");
    ASSERT_NE(line, std::string::npos) << text;
    const std::string errorLine = text.substr(line, text.find('\n', line) - line);
    EXPECT_NE(errorLine.find(std::string("\"sessionId\":\"") + kCredentialMask + "\""), std::string::npos);
    EXPECT_NE(errorLine.find("... (" + std::to_string(body.size()) + " bytes)"), std::string::npos);
    // The text around the body takes 25 characters in front and 16 behind, so 100 leaves room for
    // both.
    EXPECT_LT(errorLine.size(), kLoggedBodyBytes + 100);
    // These search the whole captured text, not just the error line, so the logged command is
    // covered as well.
    for (const char* secret : {"SID-SECRET-1", "CODE-SECRET-2", "CODE-SECRET-3"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    for (const char control : {'\x1b', '\x07'}) EXPECT_EQ(text.find(control), std::string::npos);
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
}

}  // namespace
