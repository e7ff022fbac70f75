#include "camera/HttpSupport.h"

#include <mutex>
#include <stdexcept>

namespace {

std::mutex gCaBundleLock;
std::string gCaBundle = kDefaultCaBundle;

}  // namespace

void setHttpsCaBundle(const std::string& path) {
    std::lock_guard<std::mutex> guard(gCaBundleLock);
    gCaBundle = path;
}

std::string httpsCaBundle() {
    std::lock_guard<std::mutex> guard(gCaBundleLock);
    return gCaBundle;
}

std::unique_ptr<httplib::Client> makeHttpClient(const std::string& schemeHostPort, std::string& error) {
    const size_t separator = schemeHostPort.find("://");
    const std::string scheme =
        separator == std::string::npos ? std::string() : schemeHostPort.substr(0, separator);
    if (scheme != "http" && scheme != "https") {
        error = "unsupported scheme";
        return nullptr;
    }
    std::unique_ptr<httplib::Client> client;
    try {
        client = std::make_unique<httplib::Client>(schemeHostPort);
    } catch (const std::exception& e) {
        // An out-of-range port, among others, makes the library's parser throw.
        error = e.what();
        return nullptr;
    }
    if (!client->is_valid()) {
        error = "client could not be made";
        return nullptr;
    }
    if (scheme == "https") {
        client->enable_server_certificate_verification(true);
        client->set_ca_cert_path(httpsCaBundle());
    }
    return client;
}

int httpErrorNumber(httplib::Error error) {
    using E = httplib::Error;
    switch (error) {
        case E::Success:
            return 0;
        case E::Unknown:
            return 1;
        case E::Connection:
            return 2;
        case E::BindIPAddress:
            return 3;
        case E::Read:
            return 4;
        case E::Write:
            return 5;
        case E::ExceedRedirectCount:
            return 6;
        case E::Canceled:
            return 7;
        case E::SSLConnection:
            return 8;
        case E::SSLLoadingCerts:
            return 9;
        case E::SSLServerVerification:
            return 10;
        // 11 is the later releases' host-name verification failure, which the installed
        // library reports as SSLServerVerification.
        case E::UnsupportedMultipartBoundaryChars:
            return 12;
        case E::Compression:
            return 13;
        case E::ConnectionTimeout:
            return 14;
    }
    return 1;
}
