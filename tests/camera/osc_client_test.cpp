// The camera client against the fake camera: request bodies and headers on the wire, the
// command queue's order, replies and failures, stop and reconnection. None of these waits for
// a keep-alive (the first one is due 5 s after a connection starts).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "camera/OscUtil.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/FakeOscCamera.h"
#include "tests/camera/RawHttpPeer.h"
#include "tests/camera/StdoutCapture.h"

namespace {

using namespace std::chrono_literals;
using orvex::test::FakeOscCamera;
using orvex::test::Injection;
using orvex::test::waitFor;

const char* const kExecute = "/osc/commands/execute";

using Replies = orvex::test::OscReplies;

// OscUtil is static and outlives each test, so TearDown resets what a test may leave in it. SetUp
// starts a camera but does not connect: the tests choose the address, and one of them needs the
// client to have no thread.
class OscClient : public ::testing::Test {
protected:
    void SetUp() override {
        camera = std::make_unique<FakeOscCamera>(orvex::test::makeCameraFiles("files", {{"a.jpg", 100}}));
        ASSERT_TRUE(camera->start());
        OscUtil::setDisconnectCallback([this] { ++disconnects; });
    }
    void TearDown() override {
        // The order matters: stopping a live connection calls the disconnect callable, which holds
        // this fixture's address, so it is removed only afterwards. The session id is emptied
        // because one test expects an empty token header without setting the id itself.
        OscUtil::stop();
        OscUtil::setDisconnectCallback(nullptr);
        OscUtil::setSessionId("");
    }

    std::unique_ptr<FakeOscCamera> camera;
    std::atomic<int> disconnects{0};
};

TEST_F(OscClient, BodiesAreByteExactWithIdsEscapedAndParametersAsGiven) {
    // startSession gets no sessionId; the other names get it as the first parameter, even when it
    // is empty. The given parameters follow as plain text: [np,nv] is not valid JSON and the space
    // in "_auth": "x" stays, so a body passed through a JSON library would not match. Names and
    // ids are escaped: a"b\c goes out as a\"b\\c.
    const struct {
        std::string sessionId;
        std::string name;
        std::string parameters;
        std::string body;
    } cases[] = {
        {"S", "camera.startSession", "", R"({"name":"camera.startSession","parameters":{}})"},
        {"", "camera.delete", "", R"({"name":"camera.delete","parameters":{"sessionId":""}})"},
        {"S", "camera.closeSession", "", R"({"name":"camera.closeSession","parameters":{"sessionId":"S"}})"},
        {"S1", "camera.listFiles", R"("entryCount":20,"fileTypes":[np,nv])",
         R"({"name":"camera.listFiles","parameters":{"sessionId":"S1","entryCount":20,"fileTypes":[np,nv]}})"},
        {"S", "camera.startSession", R"("_auth": "x")",
         R"({"name":"camera.startSession","parameters":{"_auth": "x"}})"},
        {"a\"b\\c", "camera.delete", R"("fileUrls":[])",
         R"({"name":"camera.delete","parameters":{"sessionId":"a\"b\\c","fileUrls":[]}})"},
        {"S", "we\"ird", "", R"({"name":"we\"ird","parameters":{"sessionId":"S"}})"},
    };
    OscUtil::connectTo(camera->address());
    Replies replies;
    for (const auto& c : cases) {
        // The id changes between commands without waiting for a reply, so each body has to be
        // built with the id current when it is queued. Built at sending time, the fourth body
        // could carry a later case's id in place of S1.
        OscUtil::setSessionId(c.sessionId);
        OscUtil::executeCommand(c.name, c.parameters, replies.callback());
    }
    ASSERT_TRUE(waitFor([&] { return replies.size() == std::size(cases); }, 3s));
    const auto sent = camera->requestsTo(kExecute);
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sent[i].body, cases[i].body) << i;
        EXPECT_EQ(OscUtil::buildBody(cases[i].name, cases[i].sessionId, cases[i].parameters), cases[i].body)
            << i;
    }
}

TEST_F(OscClient, EveryRequestCarriesBothHeadersAndOnlyCommandsAContentType) {
    OscUtil::connectTo(camera->address());
    OscUtil::setSessionId("TOKEN_7");
    Replies replies;
    OscUtil::executeCommand("camera.listFiles", R"("entryCount":1)", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 3s));
    const auto sent = camera->requestsTo(kExecute);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("_zu-token"), "TOKEN_7");
    EXPECT_EQ(sent[0].header("_zu-osc"), "zuOSC");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(replies.at(0).status, 200);
    EXPECT_NE(replies.at(0).body.find("\"entries\""), std::string::npos);
}

TEST_F(OscClient, WithoutASessionTheTokenHeaderGoesOutEmpty) {
    // Read from the wire: the fake camera's server would drop a header with an empty value.
    orvex::test::RawHttpPeer peer;
    ASSERT_TRUE(peer.ok());
    OscUtil::connectTo(peer.address());
    Replies replies;
    OscUtil::executeCommand("camera.startSession", "", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 3s));
    EXPECT_EQ(replies.at(0).status, 200);
    EXPECT_EQ(replies.at(0).body, "{}");
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& raw = requests[0];
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(raw.rfind("POST /osc/commands/execute HTTP/1.1\r\n", 0), 0u) << raw;
    // The line ends on both sides pin the whole header line: the second one, right after the
    // space, shows that the value is empty.
    EXPECT_NE(raw.find("\r\n_zu-token: \r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\n_zu-osc: zuOSC\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << raw;
    const std::string body = R"({"name":"camera.startSession","parameters":{}})";
    // The last 46 + 4 characters must be the blank line and the body, so the headers end there and
    // nothing follows the body.
    EXPECT_EQ(raw.substr(raw.size() - body.size() - 4), "\r\n\r\n" + body) << raw;
}

TEST_F(OscClient, ThreeCommandsGoInQueueOrderOneAtATime) {
    Injection slow;
    slow.delayMs = 150;
    camera->inject(kExecute, slow);
    OscUtil::connectTo(camera->address());
    Replies replies;
    // Filled on the client's thread while the test polls its size, hence the lock in both lambdas.
    std::vector<int> order;
    std::mutex orderLock;
    for (int i = 0; i < 3; ++i) {
        OscUtil::executeCommand("camera.listFiles", "\"entryCount\":" + std::to_string(i),
                                [&, i](int, const std::string&) {
                                    std::lock_guard<std::mutex> guard(orderLock);
                                    order.push_back(i);
                                });
    }
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> guard(orderLock);
            return order.size() == 3;
        },
        5s));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    const auto sent = camera->requestsTo(kExecute);
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(sent[i].body.find("\"entryCount\":" + std::to_string(i)), std::string::npos);
    // The camera holds every reply for 150 ms, so a request that did not wait for the previous
    // reply would arrive sooner than that after it.
    EXPECT_GE(sent[1].time - sent[0].time, 140ms);
    // Ten ms are left for timing inaccuracy. The second gap is needed too: requests two and three
    // sent together after the first reply would pass the first check but arrive about 0 ms apart.
    EXPECT_GE(sent[2].time - sent[1].time, 140ms);
}

TEST_F(OscClient, ErrorStatusReachesTheCallableWithItsBodyAndIsLogged) {
    Injection failing;
    failing.status = 500;
    failing.body = R"({"state":"error"})";
    camera->inject(kExecute, failing);
    orvex::test::StdoutCapture log;
    OscUtil::connectTo(camera->address());
    Replies replies;
    OscUtil::executeCommand("camera.delete", "", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 3s));
    EXPECT_EQ(replies.at(0).status, 500);
    EXPECT_EQ(replies.at(0).body, R"({"state":"error"})");
    EXPECT_TRUE(log.contains(R"(OscUtil post error [500] {"state":"error"})"));
}

TEST_F(OscClient, NoReplyGivesTheErrorNumberAndAnEmptyBody) {
    Injection dropped;
    dropped.drop = true;
    camera->inject(kExecute, dropped);
    OscUtil::connectTo(camera->address());
    Replies replies;
    OscUtil::executeCommand("camera.delete", "", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 3s));
    EXPECT_EQ(replies.at(0).status, 4);  // a read error
    EXPECT_EQ(replies.at(0).body, "");
}

TEST_F(OscClient, WithoutAThreadACommandIsDroppedWithItsNameLogged) {
    orvex::test::StdoutCapture log;
    Replies replies;
    // No connectTo has run in this test and the previous TearDown stopped any earlier thread, so
    // nobody is there to take the command.
    OscUtil::executeCommand("camera.listFiles", "", replies.callback());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(replies.size(), 0u);
    // The line end right after the name shows that the parameters are not printed behind it.
    EXPECT_TRUE(log.contains("OscUtil::post mThread is null camera.listFiles\n"));
    EXPECT_TRUE(camera->requests().empty());
}

TEST_F(OscClient, StopSendsTheQueuedCommandsThenDisconnectsOnce) {
    Injection slow;
    slow.delayMs = 200;
    camera->inject(kExecute, slow);
    OscUtil::connectTo(camera->address());
    OscUtil::setSessionId("S");
    Replies replies;
    OscUtil::executeCommand("camera.listFiles", "", replies.callback());
    OscUtil::executeCommand("camera.closeSession", "", replies.callback());
    // Called while the first reply is still held back. stop has to block until both commands are
    // answered, about 2 x 200 = 400 ms, since the checks below do not wait.
    OscUtil::stop();
    EXPECT_EQ(replies.size(), 2u);
    EXPECT_EQ(camera->requestsTo(kExecute).size(), 2u);
    EXPECT_EQ(disconnects.load(), 1);
    EXPECT_EQ(OscUtil::sessionId(), "");
    // With no connection left, a second stop has nothing to report: the callable runs once for the
    // connection, not for each call of stop.
    OscUtil::stop();
    EXPECT_EQ(disconnects.load(), 1);
}

TEST_F(OscClient, ReplyCallablesMayQueueFurtherCommands) {
    OscUtil::connectTo(camera->address());
    Replies replies;
    // This callable runs while the client is working through its queue. If it were called with a
    // plain mutex of the queue held, executeCommand would wait for that mutex for ever and the
    // second reply would not come.
    OscUtil::executeCommand("camera.startSession", "", [&](int status, const std::string& body) {
        // Records the first reply before the next command is queued, so index 1 is surely the
        // listFiles reply.
        replies.callback()(status, body);
        OscUtil::executeCommand("camera.listFiles", R"("entryCount":1)", replies.callback());
    });
    ASSERT_TRUE(waitFor([&] { return replies.size() == 2; }, 3s));
    EXPECT_EQ(replies.at(1).status, 200);
}

TEST_F(OscClient, AnAddressTheLibraryRejectsEndsTheConnectionNotTheProgram) {
    orvex::test::StdoutCapture log;
    // The port is far above 65535 and does not even fit a 32-bit integer. An exception that left
    // the client's thread for such an address would end the whole test program.
    OscUtil::connectTo("127.0.0.1:99999999999");
    ASSERT_TRUE(waitFor([&] { return disconnects.load() == 1; }, 3s));
    EXPECT_TRUE(log.contains("OscUtil run end"));
    // The client works again for the next address.
    OscUtil::connectTo(camera->address());
    Replies replies;
    OscUtil::executeCommand("camera.closeSession", "", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 1; }, 3s));
    EXPECT_EQ(replies.at(0).status, 200);
}

TEST_F(OscClient, TheCommandLogMasksCredentials) {
    orvex::test::StdoutCapture log;
    OscUtil::connectTo(camera->address());
    OscUtil::setSessionId("SECRET_SESSION");
    Replies replies;
    // The two credentials take different ways: the code is in this command's parameters, the
    // session id in the token header and in the listFiles body.
    OscUtil::executeCommand("camera.startSession", R"("_auth": "SECRET_CODE","timeout":200)",
                            replies.callback());
    OscUtil::executeCommand("camera.listFiles", "", replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 2; }, 3s));
    const std::string text = log.text();
    // Without this check an empty log would pass the two that follow.
    EXPECT_NE(text.find("osc command post: "), std::string::npos);
    EXPECT_EQ(text.find("SECRET_CODE"), std::string::npos);
    EXPECT_EQ(text.find("SECRET_SESSION"), std::string::npos);
    // The camera itself gets the values unchanged.
    const auto sent = camera->requestsTo(kExecute);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body.find("SECRET_CODE"), std::string::npos);
    EXPECT_EQ(sent[1].header("_zu-token"), "SECRET_SESSION");
}

TEST_F(OscClient, FakeCameraListsPagesDeletesAndGroups) {
    camera = std::make_unique<FakeOscCamera>(
        orvex::test::makeCameraFiles("many", {{"1.jpg", 10}, {"2.jpg", 10}, {"3.jpg", 10}, {"g1.jpg", 10}}));
    ASSERT_TRUE(camera->start());
    camera->addGroup("G", {"g1.jpg"});
    OscUtil::connectTo(camera->address());
    Replies replies;
    OscUtil::executeCommand("camera.listFiles", R"("entryCount":2,"fileTypes":[np,nv])", replies.callback());
    // Paging goes by the last URL already seen: after 2.jpg come 3.jpg and g1.jpg.
    OscUtil::executeCommand("camera.listFiles",
                            R"("entryCount":2,"lastFileUrl":")" + camera->fileUrl("2.jpg") + R"(")",
                            replies.callback());
    // Queued after both listings, so 1.jpg is still in the first page while entryNames, read after
    // all replies, no longer has it.
    OscUtil::executeCommand("camera.delete", R"("fileUrls":[")" + camera->fileUrl("1.jpg") + R"("])",
                            replies.callback());
    OscUtil::executeCommand("_camera.listFilesInGroup", R"("entryCount":5,"mediaType":"image","groupId":"G")",
                            replies.callback());
    ASSERT_TRUE(waitFor([&] { return replies.size() == 4; }, 3s));
    const auto names = [](const std::string& body) {
        std::vector<std::string> out;
        // Kept in a named variable: the loop refers into it, and a temporary parsed in the loop
        // header could be gone before the first round.
        const nlohmann::json reply = nlohmann::json::parse(body);
        for (const auto& entry : reply["results"]["entries"]) out.push_back(entry["name"]);
        return out;
    };
    EXPECT_EQ(names(replies.at(0).body), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    EXPECT_EQ(names(replies.at(1).body), (std::vector<std::string>{"3.jpg", "g1.jpg"}));
    EXPECT_EQ(camera->entryNames(), (std::vector<std::string>{"2.jpg", "3.jpg", "g1.jpg"}));
    EXPECT_EQ(names(replies.at(3).body), (std::vector<std::string>{"g1.jpg"}));
    // auto copies the element, so it survives the parsed document it comes from, which is gone at
    // the end of this line.
    const auto entry = nlohmann::json::parse(replies.at(0).body)["results"]["entries"][0];
    for (const char* key :
         {"_childFilesNames", "_duration", "dateTimeZone", "filePath", "_fileType", "fileUrl", "name", "size",
          "thumbnailUrl", "width", "height", "_groupCount", "groupId"}) {
        EXPECT_TRUE(entry.contains(key)) << key;
    }
}

}  // namespace
