#pragma once
// What the camera client and the download worker share about the HTTP library: making a client
// for an address without letting the library throw, the CA bundle that https peers are checked
// against, and the error numbers callers see.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The file of trusted certificate authorities for https peers. Any thread may read or set it;
// a client takes the value current when it is made.
inline constexpr const char* kDefaultCaBundle = "/etc/ssl/certs/ca-certificates.crt";
void setHttpsCaBundle(const std::string& path);
std::string httpsCaBundle();

// A client for "http://host[:port]" or "https://host[:port]". https clients verify the peer's
// certificate chain against httpsCaBundle() and its host name. Null, with error set, for any
// other scheme and for an address the library refuses (it throws on those).
std::unique_ptr<httplib::Client> makeHttpClient(const std::string& schemeHostPort, std::string& error);

// The number reported for a request that got no reply. The camera's protocol and the callers
// use the numbering of the library's later releases (a connection time-out is 14), which
// differs from the installed one, so the enumerators are mapped by name.
int httpErrorNumber(httplib::Error error);

// Ends a client's request in flight from another thread: once its deadline passes, or at once on
// cancel(). The library hands over each socket it makes; a duplicate of its descriptor is kept
// while the request runs, so shutting that socket down from here can never hit a descriptor the
// process has reused meanwhile, and the blocked connect, read or write fails at once.
//
// Threads: begin and end run on the thread that sends the request; cancel and limitDeadline on
// any thread. The guard's own thread, "HttpWatchdog", starts with the first begin.
class HttpRequestGuard {
public:
    using Clock = std::chrono::steady_clock;
    enum class Cut { kNone, kDeadline, kCancelled };

    HttpRequestGuard() = default;
    ~HttpRequestGuard();
    HttpRequestGuard(const HttpRequestGuard&) = delete;
    HttpRequestGuard& operator=(const HttpRequestGuard&) = delete;

    // Makes the client report its sockets to this guard.
    void watch(httplib::Client& client);
    // One request starts; it is cut at the deadline or the limit, whichever comes first.
    void begin(Clock::time_point deadline);
    // The request has returned: whether and why it was cut.
    Cut end();
    // Cuts the request in flight and every later one, until allow().
    void cancel();
    // Every request from now on ends by this time at the latest, until allow().
    void limitDeadline(Clock::time_point limit);
    // Lifts cancel() and limitDeadline().
    void allow();

private:
    void onSocket(int socket);
    void watchdog();
    bool dueLocked(Clock::time_point now) const;

    std::mutex mMutex;  // guards everything below
    std::condition_variable mWake;
    std::thread mThread;
    bool mQuit = false;
    bool mInFlight = false;
    bool mCancelled = false;
    Clock::time_point mDeadline = Clock::time_point::max();
    Clock::time_point mLimit = Clock::time_point::max();
    Cut mCut = Cut::kNone;
    int mSocket = -1;  // our duplicate of the request's socket
};
