// https downloads are verified: accepted with the test CA that signed the server's certificate,
// refused against the system's CAs and refused when the certificate names another host.
#include <gtest/gtest.h>

#include "camera/DownloadUtil.h"
#include "camera/HttpSupport.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/DownloadRecorder.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TlsTestServer.h"

namespace {

using namespace std::chrono_literals;
using Editor::DownloadUtil;
using orvex::test::DownloadRecorder;
using orvex::test::tempDir;
using orvex::test::TlsTestServer;
using orvex::test::waitFor;

class DownloadTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sMade = orvex::test::makeTestCertificates(tempDir() / "pki"); }
    void SetUp() override { ASSERT_TRUE(sMade); }
    void TearDown() override { setHttpsCaBundle(kDefaultCaBundle); }

    static std::filesystem::path pki(const std::string& name) { return tempDir() / "pki" / name; }
    // Runs one job to its end; its final state, or 99 when it had none.
    int fetch(const std::string& url, const std::string& name) {
        DownloadRecorder recorder;
        DownloadUtil::download(url, (tempDir() / name).string(), recorder.callback(name));
        EXPECT_TRUE(waitFor([&] { return recorder.finished(name); }, 15s)) << url;
        return recorder.final(name).state;
    }

    static bool sMade;
    const std::string body = orvex::test::patternBytes(50000, 3);
};
bool DownloadTls::sMade = false;

TEST_F(DownloadTls, TheTestCaIsTrustedForBothNamesOfThisHost) {
    TlsTestServer server(pki("good.pem"), pki("good.key"), body);
    ASSERT_TRUE(server.ok());
    setHttpsCaBundle(pki("ca.pem").string());
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(fetch("https://127.0.0.1:" + port + "/file", "byaddress"), 2);
    EXPECT_EQ(orvex::test::readFile(tempDir() / "byaddress"), body);
    EXPECT_EQ(fetch("https://localhost:" + port + "/file", "byname"), 2);
    EXPECT_EQ(orvex::test::readFile(tempDir() / "byname"), body);
}

TEST_F(DownloadTls, WithoutTheTestCaTheServerIsRefused) {
    TlsTestServer server(pki("good.pem"), pki("good.key"), body);
    ASSERT_TRUE(server.ok());
    orvex::test::StdoutCapture log;
    EXPECT_EQ(fetch("https://127.0.0.1:" + std::to_string(server.port()) + "/file", "untrusted"), -1);
    EXPECT_TRUE(log.contains("DownloadUtil download error [10]"));
    // Refused before a byte came: no empty file is left, nor its temporary one.
    EXPECT_FALSE(std::filesystem::exists(tempDir() / "untrusted"));
    EXPECT_FALSE(std::filesystem::exists(tempDir() / "untrusted_temp"));
}

TEST_F(DownloadTls, ACertificateForAnotherHostIsRefused) {
    TlsTestServer server(pki("other.pem"), pki("other.key"), body);
    ASSERT_TRUE(server.ok());
    setHttpsCaBundle(pki("ca.pem").string());
    EXPECT_EQ(fetch("https://127.0.0.1:" + std::to_string(server.port()) + "/file", "mismatch"), -1);
    EXPECT_EQ(fetch("https://localhost:" + std::to_string(server.port()) + "/file", "mismatch2"), -1);
    EXPECT_FALSE(std::filesystem::exists(tempDir() / "mismatch"));
}

}  // namespace
