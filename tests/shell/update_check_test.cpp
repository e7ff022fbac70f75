// The update check. A test https server plays the update service; each reply maps to one
// result and one announcement, a build not above ours removes the installer folder, and nothing
// is sent anywhere unless the service address is https.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "base/UpdateFileDir.h"
#include "base/UserEvent.h"
#include "camera/HttpSupport.h"
#include "shell/MainWindow.h"
#include "shell/UpdateCheck.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TlsTestServer.h"

using orvex::test::tempDir;
using orvex::test::TlsTestServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The event codes one UpdateCheck announced, from whichever thread, and the result of the record
// that was published when each was announced (kNoRecord when none was).
class Announcements {
public:
    // The results these tests expect are 0 or negative, so 1 cannot be mistaken for the result of
    // a real record.
    static constexpr int kNoRecord = 1;

    // The callback keeps a pointer to this object, so the object has to outlive the check that
    // calls it; the tests declare it before the check for that reason. The record is fetched
    // before the lock is taken, so mLock covers just the two lists.
    UpdateCheck::Announce callback() {
        return [this](int code) {
            const UpdateCheck* source = mSource.load();
            const auto info = source ? source->updateInfo() : nullptr;
            std::lock_guard<std::mutex> lock(mLock);
            mCodes.push_back(code);
            mResults.push_back(info ? info->result : kNoRecord);
        };
    }
    // The check whose record is read at each announcement.
    void watch(const UpdateCheck* source) { mSource = source; }
    // Swapping hands over the codes and leaves the list empty, so each call returns what came
    // since the last one. The results are a separate list: taking the codes does not clear them.
    std::vector<int> take() {
        std::lock_guard<std::mutex> lock(mLock);
        std::vector<int> codes;
        codes.swap(mCodes);
        return codes;
    }
    std::vector<int> takeResults() {
        std::lock_guard<std::mutex> lock(mLock);
        std::vector<int> results;
        results.swap(mResults);
        return results;
    }

private:
    // Atomic because watch() runs on the test's thread while an announcement may come from the
    // check's own. It starts null since the check needs the callback to be constructed, and can be
    // named here only afterwards.
    std::atomic<const UpdateCheck*> mSource{nullptr};
    std::mutex mLock;
    std::vector<int> mCodes;
    std::vector<int> mResults;
};

// What the test service answers next, and what it was asked last.
struct Service {
    std::mutex lock;
    int status = 200;
    std::string body;
    std::string lastTarget;

    // Status and body change under one lock, so a request served at the same moment cannot get the
    // new status with the old body.
    void answer(int s, const std::string& b) {
        std::lock_guard<std::mutex> guard(lock);
        status = s;
        body = b;
    }
    std::string target() {
        std::lock_guard<std::mutex> guard(lock);
        return lastTarget;
    }
    // The handler refers to this object, so a Service is declared before the server that uses it
    // and is destroyed after it. The stored target is the path with its query string, which lets
    // tests compare the whole request.
    TlsTestServer::Handler handler() {
        return [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> guard(lock);
            lastTarget = request.target;
            response.status = status;
            response.set_content(body, "application/json");
        };
    }
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // The address is zero-initialised, so bind() asks for port 0 and the system picks a free one;
    // getsockname() then reads back which. The socket never listens and is closed before the
    // return, so a connection to the port is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    // The port is kept in network byte order: 8080 is the bytes 1F 90, which a little-endian
    // machine would read as 36895 without ntohs().
    return ntohs(address.sin_port);
}

// The condition is tested before the clock, so one that already holds gives true even with a limit
// of zero. The predicate runs on the calling thread about every 2 ms, so what it reads from other
// threads needs its own locking.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sMade = orvex::test::makeTestCertificates(tempDir() / "pki"); }
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without
    // certificates. The test CA is set again for each test because TearDown() puts the default
    // bundle back.
    void SetUp() override {
        ASSERT_TRUE(sMade);
        setHttpsCaBundle(pki("ca.pem").string());
    }
    void TearDown() override { setHttpsCaBundle(kDefaultCaBundle); }

    static fs::path pki(const std::string& name) { return tempDir() / "pki" / name; }
    static std::string address(int port) { return "https://127.0.0.1:" + std::to_string(port); }
    // Only these three fields are filled in; a test that depends on appVersion or nonChinese sets
    // them on the returned request.
    static UpdateCheck::Request request(const std::string& base, int form = FORM_DESKTOP) {
        UpdateCheck::Request r;
        r.baseAddress = base;
        r.form = form;
        r.publish = "1";
        return r;
    }
    // Runs one check to its end.
    static std::shared_ptr<const UpdateInfo> run(UpdateCheck& check, const UpdateCheck::Request& r) {
        // join() makes the check synchronous for the caller: once it returns, the record can be
        // read without polling, and the same check can be started again.
        check.startCheckUpdate(r);
        check.join();
        EXPECT_FALSE(check.checking());
        return check.updateInfo();
    }
    // The installer folder with one download in it.
    static fs::path fillUpdateFolder() {
        const fs::path dir = getUpdateFileDir();
        // The stream is a temporary, destroyed at the end of the statement, so the file is written
        // and closed before a check can look at the folder.
        std::ofstream(dir / "1881.exe") << "installer";
        return dir;
    }

    static bool sMade;
};
bool UpdateCheckTest::sMade = false;

TEST_F(UpdateCheckTest, EachReplyGivesItsResultAndAnnouncement) {
    // The result is 0 for a reply that could be read, -61 when no update is offered, -62 when the
    // reply has the wrong shape, and the negated HTTP status otherwise. The code is 1 just for a
    // build above ours, and the folder goes only when the result is 0 and the build is not above
    // ours.
    struct Case {
        const char* what;
        int status;
        std::string body;
        int result;
        int buildNumber;
        int code;
        bool folderRemoved;
    };
    // An unfinished JSON prefix: each case that uses it appends the build number's value, any
    // further members and the two closing braces.
    const std::string update = R"({"data":{"update":true,"build_number":)";
    // Our build counts as 1880. " +1900rc" reads as 1900, which is above it: code 1, folder kept.
    // A missing build number reads as 0, which is not above it: code 0, folder removed.
    // 99999999999 does not fit a 32-bit int and counts as unreadable, not as a very new build.
    // With "update" false, even 1881 is ignored and the build number stays 0.
    const std::vector<Case> cases = {
        {"newer build", 200, update + R"("1881","version":"2.1","file_url":"https://dl/x"}})", 0, 1881, 1,
         false},
        {"our own build", 200, update + R"("1880","version":"2.0"}})", 0, 1880, 0, true},
        {"older build", 200, update + R"("17"}})", 0, 17, 0, true},
        {"blanks, sign and a tail", 200, update + R"(" +1900rc"}})", 0, 1900, 1, false},
        {"no build number", 200, R"({"data":{"update":true}})", 0, 0, 0, true},
        {"build number as a number", 200, update + R"(1881}})", -62, 0, 0, false},
        {"build number without digits", 200, update + R"("new"}})", -62, 0, 0, false},
        {"build number out of range", 200, update + R"("99999999999"}})", -62, 0, 0, false},
        {"update false", 200, R"({"data":{"update":false,"build_number":"1881"}})", -61, 0, 0, false},
        {"no update member", 200, R"({"data":{}})", -61, 0, 0, false},
        {"update not a boolean", 200, R"({"data":{"update":"true"}})", -62, 0, 0, false},
        {"data an array", 200, R"({"data":[1]})", -62, 0, 0, false},
        {"no data", 200, R"({"update":true})", -62, 0, 0, false},
        {"top level an array", 200, R"([{"data":{}}])", -62, 0, 0, false},
        {"not JSON", 200, "<html>", -62, 0, 0, false},
        {"not found", 404, "{}", -404, 0, 0, false},
        {"server error", 500, "", -500, 0, 0, false},
    };
    Service service;
    TlsTestServer server(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(server.ok());
    Announcements announced;
    UpdateCheck check(announced.callback());
    // Has to come before the first start, or the announcements would be recorded with kNoRecord.
    announced.watch(&check);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled again for every case, because an earlier case may have removed the folder and a
        // later one has to show whether it does so itself.
        const fs::path folder = fillUpdateFolder();
        service.answer(c.status, c.body);
        const std::shared_ptr<const UpdateInfo> info = run(check, request(address(server.port())));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->result, c.result);
        EXPECT_EQ(info->buildNumber, c.buildNumber);
        EXPECT_EQ(announced.take(), std::vector<int>{c.code});
        // The callback itself asked for the record. Had the announcement come first, this list
        // would hold kNoRecord instead of the case's result.
        EXPECT_EQ(announced.takeResults(), std::vector<int>{c.result})
            << "published whole before it is announced";
        EXPECT_EQ(fs::exists(folder), !c.folderRemoved);
    }
    // One request for each case: a 404 or 500 is not tried again, and an offered update causes no
    // further request to this server.
    EXPECT_EQ(server.requestCount(), static_cast<int>(cases.size()));
}

TEST_F(UpdateCheckTest, AnOfferedUpdateKeepsItsTextsAndAskedWithTheStoredPublish) {
    Service service;
    TlsTestServer server(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(server.ok());
    // The version holds escaped quotes, to show that the text is unescaped, and file_url is a
    // number where a string is expected. That wrong type empties one field and does not make the
    // whole reply unreadable.
    service.answer(200, R"({"data":{"update":true,"build_number":"1881","version":"2.1 \"beta\"",)"
                        R"("desc":"Fixes","file_size":"123","file_md5":"0123abcd","file_url":7}})");
    UpdateCheck check([](int) {});
    UpdateCheck::Request r = request(address(server.port()));
    // Differs from the "1" that request() fills in, so the target below shows that the value comes
    // from the request.
    r.publish = "0";
    const auto info = run(check, r);
    ASSERT_TRUE(info);
    EXPECT_EQ(service.target(), "/api/pc_editor/update?type=windows&publish=0");
    EXPECT_EQ(info->version, "2.1 \"beta\"");
    EXPECT_EQ(info->desc, "Fixes");
    EXPECT_EQ(info->fileSize, "123");
    EXPECT_EQ(info->fileMd5, "0123abcd");
    EXPECT_EQ(info->fileUrl, "") << "a text member that is no string reads empty";
}

TEST_F(UpdateCheckTest, TheLoggedReplyShowsNoSecretEscapeOrWholeLongBody) {
    Service service;
    TlsTestServer server(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(server.ok());
    // The escape and bell characters are raw bytes in the body, not JSON escapes, so parsing fails
    // and the reply is logged as a failure. A terminal would obey them by clearing the screen and
    // setting its title. The 4000 letters make the body too long to be logged whole.
    const std::string body =
        "{\"data\":{\"update\":false},\"sessionId\":\"SECRET-U1\",\"authCode\":\"SECRET-U2\","
        "\"note\":\"\x1b[2J\x1b]0;t\x07\",\"pad\":\"" +
        std::string(4000, 'p') + "\"}";
    service.answer(200, body);
    orvex::test::StdoutCapture log;
    UpdateCheck check([](int) {});
    const auto info = run(check, request(address(server.port())));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->result, kUpdateUnreadableReply) << "raw control characters are no JSON";
    const std::string text = log.text();
    const size_t line = text.find("MainWindow::checkUpdate() failed client.Get: ");
    ASSERT_NE(line, std::string::npos) << text;
    // Cut at the line's end, so the masked value and the byte count must both stand on the line
    // that reports the failure. The count is the size of the full body, not of the part logged.
    const std::string logged = text.substr(line, text.find('\n', line) - line);
    EXPECT_NE(logged.find("\"sessionId\":\"******\""), std::string::npos) << logged;
    EXPECT_NE(logged.find("... (" + std::to_string(body.size()) + " bytes)"), std::string::npos) << logged;
    // These searches cover all the captured output, not just the line above, so a value printed by
    // another log line would be found too.
    for (const char* secret : {"SECRET-U1", "SECRET-U2"}) EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
}

TEST_F(UpdateCheckTest, TheAppHostFormAsksItsOwnPathAndKeepsTheFolder) {
    Service service;
    TlsTestServer server(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(server.ok());
    // Build 1880 makes the desktop form remove the folder, so a folder that survives here is due
    // to the form and not to the build number.
    service.answer(200, R"({"data":{"update":true,"build_number":"1880"}})");
    const fs::path folder = fillUpdateFolder();
    UpdateCheck check([](int) {});
    UpdateCheck::Request r = request(address(server.port()), FORM_HARMONY);
    r.appVersion = "3.4.5";
    r.nonChinese = false;
    ASSERT_TRUE(run(check, r));
    EXPECT_EQ(service.target(), "/api/orvex_app/update?version=3.4.5&local=zh&channel=harmony");
    EXPECT_TRUE(fs::exists(folder)) << "only the desktop form removes the installer folder";
    // The same request with one flag turned: "local" changes from zh to en and the rest of the
    // target stays as it was.
    r.nonChinese = true;
    run(check, r);
    EXPECT_EQ(service.target(), "/api/orvex_app/update?version=3.4.5&local=en&channel=harmony");
}

TEST_F(UpdateCheckTest, UnverifiedPeersAndAClosedPortGiveClientErrors) {
    Service service;
    service.answer(200, R"({"data":{"update":true,"build_number":"1881"}})");
    Announcements announced;
    UpdateCheck check(announced.callback());
    // Client errors share the result field with HTTP statuses, and both are stored negated.
    const int verification = -httpErrorNumber(httplib::Error::SSLServerVerification);

    // The test CA is still set here, so this part has to come before the bundle is changed below.
    // The service would offer a newer build, yet the count of 0 shows that the handshake failed
    // before any request was sent.
    TlsTestServer otherName(pki("other.pem"), pki("other.key"), service.handler());
    ASSERT_TRUE(otherName.ok());
    EXPECT_EQ(run(check, request(address(otherName.port())))->result, verification)
        << "certificate of another host";
    EXPECT_EQ(otherName.requestCount(), 0);

    TlsTestServer good(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(good.ok());
    // The certificate accepted in the other tests is now refused, because the default bundle does
    // not hold the test CA.
    setHttpsCaBundle(kDefaultCaBundle);
    EXPECT_EQ(run(check, request(address(good.port())))->result, verification) << "signed by an unknown CA";
    EXPECT_EQ(good.requestCount(), 0);

    EXPECT_EQ(run(check, request(address(closedPort())))->result,
              -httpErrorNumber(httplib::Error::Connection));
    // Nothing was taken in between, so the list holds one code 0 for each of the three runs.
    EXPECT_EQ(announced.take(), (std::vector<int>{0, 0, 0}));
}

TEST_F(UpdateCheckTest, NothingIsSentUnlessTheAddressIsHttps) {
    // A plain http server that counts what reaches it; stopped and joined however the test ends.
    struct PlainServer {
        httplib::Server server;
        std::thread thread;
        // Atomic because httplib calls handlers on its own worker threads while the test reads the
        // count.
        std::atomic<int> requests{0};
        int port = 0;
        PlainServer() {
            server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
                ++requests;
                response.set_content(R"({"data":{"update":true,"build_number":"1881"}})", "application/json");
            });
            // Binding comes before the thread starts, so the port is known once the constructor
            // ends. A failed bind gives a negative port, which the assertion after the struct
            // catches.
            port = server.bind_to_any_port("127.0.0.1");
            thread = std::thread([this] { server.listen_after_bind(); });
        }
        ~PlainServer() {
            // listen_after_bind() returns only once the server is stopped, so joining first would
            // wait for ever.
            server.stop();
            thread.join();
        }
    } plain;
    ASSERT_GT(plain.port, 0);
    Service service;
    TlsTestServer tls(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(tls.ok());
    const std::string tlsPort = std::to_string(tls.port());

    Announcements announced;
    UpdateCheck check(announced.callback());
    // The addresses are empty, plain http, without a scheme, ftp, https with a path, and https
    // without a host. Four of them name a port where a server really listens, so a request sent by
    // mistake could arrive and be counted. Each element is a std::string because the braced list
    // needs a single type.
    for (const std::string& base :
         {std::string(), "http://127.0.0.1:" + std::to_string(plain.port), "127.0.0.1:" + tlsPort,
          "ftp://127.0.0.1:" + tlsPort, "https://127.0.0.1:" + tlsPort + "/api", std::string("https://")}) {
        SCOPED_TRACE(base);
        check.startCheckUpdate(request(base));
        // Refused at once, on this thread: no check runs, the failure is already published.
        EXPECT_FALSE(check.checking());
        const auto info = check.updateInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->result, kUpdateNotAsked);
        EXPECT_EQ(announced.take(), std::vector<int>{0});
    }
    // No check was started, so this must return at once. The counts are read after it so that no
    // request can still be under way.
    check.join();
    EXPECT_EQ(plain.requests.load(), 0);
    EXPECT_EQ(tls.requestCount(), 0);
}

TEST_F(UpdateCheckTest, ASecondStartWhileOneRunsStartsNothing) {
    // These are declared before the server because its handler uses them until the server is gone.
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    TlsTestServer server(
        pki("good.pem"), pki("good.key"), [&](const httplib::Request&, httplib::Response& response) {
            std::unique_lock<std::mutex> guard(lock);
            // The reply is held back until the test releases it. The limit of 4 s keeps the
            // handler from waiting for ever if the test ends early on a failed assertion.
            changed.wait_for(guard, 4s, [&] { return release; });
            response.set_content(R"({"data":{"update":true,"build_number":"1881"}})", "application/json");
        });
    ASSERT_TRUE(server.ok());
    Announcements announced;
    UpdateCheck check(announced.callback());
    check.startCheckUpdate(request(address(server.port())));
    // Waits for the first request to reach the server, so the second start below comes while the
    // first check is waiting for its reply.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }, 5s));
    EXPECT_TRUE(check.checking());
    EXPECT_EQ(check.updateInfo(), nullptr) << "no record while the check runs";
    check.startCheckUpdate(request(address(server.port())));
    {
        std::lock_guard<std::mutex> guard(lock);
        // The flag stays true, so the handler does not hold back the request of the later run. A
        // notification sent before the handler waits is not missed either, as the wait tests the
        // flag first.
        release = true;
    }
    changed.notify_all();
    check.join();
    EXPECT_EQ(server.requestCount(), 1);
    // One code for two starts: the ignored start announces nothing, not even a failure.
    EXPECT_EQ(announced.take(), std::vector<int>{1});
    ASSERT_TRUE(check.updateInfo());
    EXPECT_EQ(check.updateInfo()->buildNumber, 1881);

    // Once it has ended, the next start runs a new check.
    run(check, request(address(server.port())));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(UpdateCheckTest, ReadersOnOtherThreadsSeeNoRecordOrAWholeOne) {
    Service service;
    service.answer(200, R"({"data":{"update":true,"build_number":"1881","version":"2.1","desc":"notes"}})");
    TlsTestServer server(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(server.ok());
    UpdateCheck check([](int) {});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Polls without a pause while checks replace the record. Having no record is allowed; a record
    // with any of the three fields missing is counted as torn. The shared pointer keeps the record
    // alive while it is compared, even if a new check drops it.
    std::thread reader([&] {
        while (!stop.load()) {
            const auto info = check.updateInfo();
            if (info && (info->buildNumber != 1881 || info->version != "2.1" || info->desc != "notes"))
                ++torn;
        }
    });
    // Each run goes from no record to a full one, which gives the reader five such changes to
    // catch. No ASSERT may stand between the thread's start and its join: an early return would
    // destroy a joinable std::thread, which ends the program.
    for (int i = 0; i < 5; ++i) run(check, request(address(server.port())));
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// The main window takes the address and "publish" from the application preferences and
// announces through SDL's event queue.
class MainWindowUpdateCheck : public UpdateCheckTest {
protected:
    void SetUp() override {
        UpdateCheckTest::SetUp();
        // The event queue has to exist before the window, which announces its results through it.
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        gAppPreferences.init("");
        window = std::make_unique<Editor::MainWindow>();
    }
    void TearDown() override {
        // The window goes first, while SDL and the preferences it uses are still there. Both
        // preferences are then removed, so the next test starts with no service set.
        window.reset();
        gAppPreferences.remove(kUpdateServicePreference);
        gAppPreferences.remove("check_update_publish");
        SDL_Quit();
        UpdateCheckTest::TearDown();
    }
    // Empties the whole queue and drops every other event, so a second call returns only codes
    // announced since the first.
    std::vector<int> announcedCodes() {
        std::vector<int> codes;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == ON_UPDATE_CHECKED) codes.push_back(e.user.code);
        }
        return codes;
    }
    std::unique_ptr<Editor::MainWindow> window;
};

TEST_F(MainWindowUpdateCheck, NoServiceByDefault) {
    // With no address set the check is refused on this thread, so the record and the event can be
    // read straight away, without waiting. The refusal is still announced, as code 0.
    window->startCheckUpdate();
    EXPECT_FALSE(window->updateChecking());
    ASSERT_TRUE(window->updateInfo());
    EXPECT_EQ(window->updateInfo()->result, kUpdateNotAsked);
    EXPECT_EQ(announcedCodes(), std::vector<int>{0});
}

TEST_F(MainWindowUpdateCheck, TheServiceFromThePreferences) {
    Service service;
    TlsTestServer server(pki("good.pem"), pki("good.key"), service.handler());
    ASSERT_TRUE(server.ok());
    service.answer(200, R"({"data":{"update":true,"build_number":"1881","version":"2.1"}})");
    ASSERT_TRUE(gAppPreferences.setString(kUpdateServicePreference, address(server.port())));
    ASSERT_TRUE(gAppPreferences.setString("check_update_publish", "0"));
    window->startCheckUpdate();
    // The window's check is not joined here but polled. The queue is read just once below, so the
    // event must already be in it when updateChecking() turns false.
    ASSERT_TRUE(waitFor([&] { return !window->updateChecking(); }, 15s));
    EXPECT_EQ(service.target(), "/api/pc_editor/update?type=windows&publish=0");
    ASSERT_TRUE(window->updateInfo());
    EXPECT_EQ(window->updateInfo()->version, "2.1");
    EXPECT_EQ(announcedCodes(), std::vector<int>{1});
}

}  // namespace
