#pragma once
// An https server on 127.0.0.1 with certificates made at test time by openssl: a test CA, a
// server certificate for "localhost" and 127.0.0.1, and one for another name only.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orvex::test {

// Writes ca.pem, ca.key, good.pem/good.key (localhost, 127.0.0.1) and other.pem/other.key
// (other.example) into the folder. False when openssl fails.
bool makeTestCertificates(const std::filesystem::path& folder);

class TlsTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Serves body at "/file" with the certificate and key given.
    TlsTestServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
                  std::string body);
    // Answers every GET, whatever its path, through handler (on the server's threads).
    TlsTestServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
                  Handler handler);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool ok() const { return mPort > 0; }
    int port() const { return mPort; }
    // Requests that reached a handler: those that passed the TLS handshake and were read whole.
    int requestCount() const { return mRequests.load(); }

private:
    void start(const std::string& pattern, Handler handler);

    std::unique_ptr<httplib::SSLServer> mServer;
    std::thread mThread;
    std::string mBody;
    std::atomic<int> mRequests{0};
    int mPort = 0;
};

}  // namespace orvex::test
