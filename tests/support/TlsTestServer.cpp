/*
 * Runs an HTTPS server on the loopback address for tests and makes the certificates it can
 * present. makeTestCertificates creates a short-lived authority and two server certificates signed
 * by it. Both constructors then end in start, which registers a counting handler, binds a free
 * port and serves from a background thread until the destructor stops it.
 */
#include "tests/support/TlsTestServer.h"

#include <chrono>
#include <fstream>

#include "tests/support/TestSupport.h"

namespace orvex::test {
namespace {

bool leafCertificate(const std::filesystem::path& folder, const std::string& name, const std::string& subject,
                     const std::string& altNames) {
    // Expects ca.pem and ca.key in the folder already. The paths go into the shell between single
    // quotes, so the folder name must not contain one.
    const std::string dir = folder.string();
    {
        // The inner scope closes the file, so its text is on disk before openssl reads it.
        std::ofstream ext(folder / (name + ".ext"));
        ext << "subjectAltName=" << altNames << "\n";
    }
    const std::string ecKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    return run("openssl req" + ecKey + " -keyout '" + dir + "/" + name + ".key' -out '" + dir + "/" + name +
               ".csr' -subj '/CN=" + subject + "' 2>&1")
                   .exitCode == 0 &&
           run("openssl x509 -req -in '" + dir + "/" + name + ".csr' -CA '" + dir + "/ca.pem' -CAkey '" +
               dir + "/ca.key' -CAcreateserial -days 2 -out '" + dir + "/" + name + ".pem' -extfile '" + dir +
               "/" + name + ".ext' 2>&1")
                   .exitCode == 0;
}

}  // namespace

bool makeTestCertificates(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::string dir = folder.string();
    const RunResult ca =
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" + dir +
            "/ca.key' -out '" + dir +
            "/ca.pem' -days 2 -subj '/CN=Orvex Test CA' -addext 'basicConstraints=critical,CA:TRUE' "
            "-addext 'keyUsage=critical,keyCertSign,cRLSign' 2>&1");
    return ca.exitCode == 0 && leafCertificate(folder, "good", "localhost", "DNS:localhost,IP:127.0.0.1") &&
           leafCertificate(folder, "other", "other.example", "DNS:other.example");
}

TlsTestServer::TlsTestServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
                             std::string body)
    : mBody(std::move(body)) {
    mServer = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    // The handler reads mBody through this, so the object must stay at its address while the
    // server runs.
    start("/file", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(mBody, "application/octet-stream");
    });
}

TlsTestServer::TlsTestServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
                             Handler handler) {
    mServer = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    start(".*", std::move(handler));
}

void TlsTestServer::start(const std::string& pattern, Handler handler) {
    if (!mServer->is_valid()) return;
    mServer->Get(pattern, [this, handler = std::move(handler)](const httplib::Request& request,
                                                               httplib::Response& response) {
        // Counts only GET requests that match the pattern: with "/file", a request for another
        // path leaves the count unchanged.
        ++mRequests;
        handler(request, response);
    });
    // Binding happens before the thread starts, so the port is known once the constructor returns.
    // A port of 0 means that nothing is being served.
    mPort = mServer->bind_to_any_port("127.0.0.1");
    if (mPort <= 0) {
        mPort = 0;
        return;
    }
    // The thread holds a bare pointer to the server, which the destructor keeps alive until the
    // join. The wait below lets a test connect as soon as construction ends.
    mThread = std::thread([server = mServer.get()] { server->listen_after_bind(); });
    while (!mServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsTestServer::~TlsTestServer() {
    // Stopping must precede the join, because the thread stays in listen_after_bind until then.
    // After a failed start there is no thread to join.
    if (mServer) mServer->stop();
    if (mThread.joinable()) mThread.join();
}

}  // namespace orvex::test
