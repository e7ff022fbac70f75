#pragma once
// An https file server on 127.0.0.1 with certificates made at test time by openssl: a test CA,
// a server certificate for "localhost" and 127.0.0.1, and one for another name only.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace orvex::test {

// Writes ca.pem, ca.key, good.pem/good.key (localhost, 127.0.0.1) and other.pem/other.key
// (other.example) into the folder. False when openssl fails.
bool makeTestCertificates(const std::filesystem::path& folder);

class TlsTestServer {
public:
    // Serves body at "/file" with the certificate and key given.
    TlsTestServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
                  std::string body);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool ok() const { return mPort > 0; }
    int port() const { return mPort; }

private:
    std::unique_ptr<httplib::SSLServer> mServer;
    std::thread mThread;
    std::string mBody;
    int mPort = 0;
};

}  // namespace orvex::test
