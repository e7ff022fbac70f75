/*
 * Makes HTTP clients that report failure instead of throwing, and cuts requests that run too long.
 * A caller watches a client once, then puts each request between begin and end; meanwhile the
 * library passes every new socket to onSocket, and the watchdog thread shuts down the kept
 * duplicate once dueLocked says so. The guard's state sits under one mutex, and calls that can
 * bring a cut nearer wake the watchdog.
 */
#include "camera/HttpSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

#include "base/PlatformUtils.h"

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

HttpRequestGuard::~HttpRequestGuard() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mQuit = true;
        if (mSocket >= 0) ::close(mSocket);
        mSocket = -1;
    }
    mWake.notify_all();
    // The lock is released before joining, because the watchdog needs it to see mQuit and leave
    // its loop.
    if (mThread.joinable()) mThread.join();
}

void HttpRequestGuard::watch(httplib::Client& client) {
    client.set_socket_options([this](int socket) { onSocket(socket); });
}

void HttpRequestGuard::onSocket(int socket) {
    // The duplicate is close-on-exec from the moment it exists, so a program started meanwhile
    // does not inherit it.
    const int copy = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    std::lock_guard<std::mutex> guard(mMutex);
    if (mSocket >= 0) ::close(mSocket);
    mSocket = copy;
    // A socket made after the cut is cut as soon as the watchdog looks again.
    mWake.notify_all();
}

void HttpRequestGuard::begin(Clock::time_point deadline) {
    std::lock_guard<std::mutex> guard(mMutex);
    // A new thread blocks on mMutex until the fields below are set, so it starts with this
    // request's deadline.
    if (!mThread.joinable()) mThread = std::thread(&HttpRequestGuard::watchdog, this);
    mInFlight = true;
    mDeadline = deadline;
    mCut = Cut::kNone;
    mWake.notify_all();
}

HttpRequestGuard::Cut HttpRequestGuard::end() {
    std::lock_guard<std::mutex> guard(mMutex);
    mInFlight = false;
    if (mSocket >= 0) ::close(mSocket);
    mSocket = -1;
    return mCut;
}

void HttpRequestGuard::cancel() {
    std::lock_guard<std::mutex> guard(mMutex);
    mCancelled = true;
    mWake.notify_all();
}

void HttpRequestGuard::limitDeadline(Clock::time_point limit) {
    std::lock_guard<std::mutex> guard(mMutex);
    mLimit = std::min(mLimit, limit);
    mWake.notify_all();
}

// No wake is needed: at worst the watchdog wakes at the old limit, finds nothing due and computes
// a new wait.
void HttpRequestGuard::allow() {
    std::lock_guard<std::mutex> guard(mMutex);
    mCancelled = false;
    mLimit = Clock::time_point::max();
}

// The caller holds mMutex. With a deadline in 30 s and a limit in 2 s a request is due after 2 s;
// between requests nothing is due, even when cancelled.
bool HttpRequestGuard::dueLocked(Clock::time_point now) const {
    return mInFlight && (mCancelled || now >= std::min(mDeadline, mLimit));
}

void HttpRequestGuard::watchdog() {
    setThreadName("HttpWatchdog");
    // While a request is due to end its socket is shut down again every few milliseconds, so a
    // socket the library makes after the first cut (a reconnect) ends too.
    constexpr auto kRecheck = std::chrono::milliseconds(20);
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mQuit) {
        const auto now = Clock::now();
        if (dueLocked(now)) {
            // Only the first reason is kept: a cancel that arrives after a deadline cut still
            // reports kDeadline, while both found together report kCancelled.
            if (mCut == Cut::kNone) mCut = mCancelled ? Cut::kCancelled : Cut::kDeadline;
            // shutdown acts on the connection itself, so the library's own descriptor is hit too;
            // closing the duplicate would leave it working.
            if (mSocket >= 0) ::shutdown(mSocket, SHUT_RDWR);
            mWake.wait_for(lock, kRecheck);
        } else if (mInFlight && std::min(mDeadline, mLimit) != Clock::time_point::max()) {
            mWake.wait_until(lock, std::min(mDeadline, mLimit));
        } else {
            // No request runs or it has no time limit, so only a notification can change what is
            // due.
            mWake.wait(lock);
        }
    }
}
