// The photo viewer's transfer of full photos from a camera: an https server on the loopback
// signed by a test CA serves photos slowly, so quick requests overlap a running transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "camera/HttpSupport.h"
#include "states/JpgDownloader.h"
#include "states/JpgGroupNames.h"
#include "tests/camera/BacklogListener.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TlsTestServer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using orvex::test::tempDir;
using orvex::test::TlsTestServer;
using orvex::test::waitFor;

// Each '|' ends a name, so a trailing one adds no empty entry, while two in a row give an empty
// name between them. Text after the last '|' still counts as a name: "a.jpg|b.jpg" gives the same
// two names as "a.jpg|b.jpg|".
TEST(StatesJpgGroupNames, SplitsTheWayTheGalleryWritesThem) {
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {"a.jpg|", {"a.jpg"}},
        {"a.jpg|b.jpg|", {"a.jpg", "b.jpg"}},
        {"a.jpg||b.jpg|", {"a.jpg", "", "b.jpg"}},
        {"a.jpg|b.jpg", {"a.jpg", "b.jpg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Editor::splitGroupNames(c.text), c.names) << c.text;
}

// The refused names are empty, are a dot name themselves, or hold a slash or backslash. Dots alone
// do not condemn a name: "a..b.jpg" and ".hidden" pass.
TEST(StatesJpgGroupNames, NamesThatLeaveTheFolderAreRefused) {
    for (const char* bad : {"", ".", "..", "../x.jpg", "a/b.jpg", "..\\x.jpg", "/etc/passwd"})
        EXPECT_FALSE(Editor::isSafeGroupName(bad)) << bad;
    for (const char* good : {"IMG_001.jpg", "a..b.jpg", ".hidden"}) EXPECT_TRUE(Editor::isSafeGroupName(good)) << good;
}

class JpgDownload : public ::testing::Test {
protected:
    // The certificates are made once for the whole suite; SetUp then fails each test if that did
    // not work.
    static void SetUpTestSuite() { sMade = orvex::test::makeTestCertificates(tempDir() / "pki"); }
    void SetUp() override {
        ASSERT_TRUE(sMade);
        // The server's certificate is signed by the test CA, so the https client has to be pointed
        // at it. The setting outlives the test, which is why TearDown puts the default back.
        setHttpsCaBundle((tempDir() / "pki" / "ca.pem").string());
        // One folder per test, named after it, so that a photo left by one test cannot satisfy the
        // file checks of another.
        folder = tempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    void TearDown() override { setHttpsCaBundle(kDefaultCaBundle); }

    // The hooks capture the fixture, so a downloader must be gone before the fixture is; the tests
    // keep theirs in local variables.
    Editor::JpgDownloader::Hooks hooks() {
        Editor::JpgDownloader::Hooks h;
        // Keeps what follows the last '/', so ".../photos/a.jpg" becomes "a.jpg" in the test's
        // folder. Without a slash, npos + 1 wraps to 0 and the whole text is the name.
        h.localPathOf = [this](const std::string& request) {
            return (folder / request.substr(request.find_last_of('/') + 1)).string();
        };
        h.onReady = [this](const std::string& file) {
            std::lock_guard<std::mutex> lock(mutex);
            ready.push_back(fs::path(file).filename().string());
        };
        h.onProgress = [this](float p) {
            std::lock_guard<std::mutex> lock(mutex);
            progress.push_back(p);
        };
        return h;
    }
    // Returns a copy, so the caller can compare it without holding the lock while the downloader
    // goes on.
    std::vector<std::string> readyNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return ready;
    }

    // Photos at "/photos/<name>": 40 pieces of 4 kB, 25 ms apart; "missing.jpg" answers 404;
    // "nolength.jpg" comes chunked without a total.
    static void slowPhotos(const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.path.substr(request.path.find_last_of('/') + 1);
        if (name == "missing.jpg") {
            response.status = 404;
            response.set_content("not here", "text/plain");
            return;
        }
        // The provider runs after this handler has returned, so it shares ownership of the piece.
        // The fill is the name's first letter, which lets a test tell from the bytes whose photo
        // it got.
        const auto piece = std::make_shared<std::string>(4096, name.empty() ? 'x' : name[0]);
        // The offset counts the bytes already sent: after 40 * 4096 = 163840 the body is complete.
        // At 25 ms a piece, a photo takes at least one second.
        const auto provide = [piece](size_t offset, httplib::DataSink& sink) {
            std::this_thread::sleep_for(25ms);
            if (offset >= 40 * piece->size()) {
                sink.done();
                return true;
            }
            sink.write(piece->data(), piece->size());
            return true;
        };
        if (name == "nolength.jpg")
            response.set_chunked_content_provider("image/jpeg", [provide](size_t offset, httplib::DataSink& sink) {
                return provide(offset, sink);
            });
        else
            response.set_content_provider(40 * piece->size(), "image/jpeg",
                                          [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                              return provide(offset, sink);
                                          });
    }

    static bool sMade;
    fs::path folder;
    // Guards ready and progress, which the hooks fill while the test thread polls. It is not
    // recursive, so readyNow() must not be called with it held.
    std::mutex mutex;
    std::vector<std::string> ready;
    std::vector<float> progress;
};
bool JpgDownload::sMade = false;

TEST_F(JpgDownload, QuickRequestsTransferOnlyTheLast) {
    TlsTestServer server(tempDir() / "pki" / "good.pem", tempDir() / "pki" / "good.key", slowPhotos);
    ASSERT_TRUE(server.ok());
    const std::string prefix = "https://127.0.0.1:" + std::to_string(server.port()) + "/photos/";
    Editor::JpgDownloader downloader(hooks());
    downloader.request(prefix + "a.jpg");
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "a.jpg"); }, 5s));
    // Leaves the first transfer running well short of its one second, so the next two requests
    // arrive in the middle of it.
    std::this_thread::sleep_for(100ms);
    downloader.request(prefix + "b.jpg");
    downloader.request(prefix + "c.jpg");
    ASSERT_TRUE(waitFor([&] { return !readyNow().empty(); }, 15s));
    // Gives a wrongly surviving transfer time to report before the list is compared exactly.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(readyNow(), std::vector<std::string>{"c.jpg"});
    EXPECT_FALSE(fs::exists(folder / "a.jpg")) << "the cancelled partial file stays";
    EXPECT_FALSE(fs::exists(folder / "b.jpg"));
    // The full length and the single letter show that no bytes of the cancelled photo got into
    // this one.
    EXPECT_EQ(orvex::test::readFile(folder / "c.jpg"), std::string(40 * 4096, 'c'));
    // Asked again, the photo already on disk is handed over without a transfer.
    const int served = server.requestCount();
    downloader.request(prefix + "c.jpg");
    ASSERT_TRUE(waitFor([&] { return readyNow().size() == 2; }, 5s));
    EXPECT_EQ(server.requestCount(), served);
}

TEST_F(JpgDownload, FailuresAreLoggedAndLaterRequestsStillServed) {
    TlsTestServer server(tempDir() / "pki" / "good.pem", tempDir() / "pki" / "good.key", slowPhotos);
    ASSERT_TRUE(server.ok());
    const std::string prefix = "https://127.0.0.1:" + std::to_string(server.port()) + "/photos/";
    // Declared before the downloader, so it is destroyed after it and still captures what the
    // downloader prints while ending.
    orvex::test::StdoutCapture log;
    Editor::JpgDownloader downloader(hooks());
    downloader.request(prefix + "missing.jpg");
    ASSERT_TRUE(waitFor([&] { return log.contains("status[404]"); }, 10s));
    EXPECT_FALSE(fs::exists(folder / "missing.jpg"));
    downloader.request("https:/x.jpg");  // no host
    ASSERT_TRUE(waitFor([&] { return log.contains("host.empty() || path.empty() https:/x.jpg"); }, 5s));
    {
        // Drops what the earlier requests may have reported, so the checks below see the values of
        // "nolength.jpg". The block frees the lock before the waiting starts.
        std::lock_guard<std::mutex> lock(mutex);
        progress.clear();
    }
    downloader.request(prefix + "nolength.jpg");
    ASSERT_TRUE(waitFor([&] { return !readyNow().empty(); }, 15s));
    EXPECT_EQ(readyNow(), std::vector<std::string>{"nolength.jpg"});
    // Taken only after the last readyNow(), which locks the same mutex. As the last local it is
    // also released before the downloader is destroyed, so a hook still running then cannot block
    // on it.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(progress.empty());
    // Without a total the bar is told so, never given a division by zero.
    for (float p : progress) EXPECT_TRUE(p == 0 || p == -1.0f) << p;
}

TEST_F(JpgDownload, LeavingDuringAStalledConnectReturnsSoon) {
    orvex::test::BacklogListener stalled;
    ASSERT_TRUE(stalled.ok());
    // Held by pointer so that its destruction can be timed on its own.
    auto downloader = std::make_unique<Editor::JpgDownloader>(hooks());
    downloader->request("https://" + stalled.address() + "/photos/a.jpg");
    // Time for the connection attempt to begin, so that the destruction meets it under way.
    std::this_thread::sleep_for(500ms);
    const auto start = std::chrono::steady_clock::now();
    downloader.reset();
    // Within the connect time-out at most; the cut of the socket makes it at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(fs::exists(folder / "a.jpg"));
    EXPECT_TRUE(readyNow().empty());
}

}  // namespace
