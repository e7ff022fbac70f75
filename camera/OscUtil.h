#pragma once
// The program's one client of the camera's Open Spherical Camera HTTP interface.
//
// While a camera is connected, one thread named "OscUtil" keeps the session alive with a POST of
// "/osc/state" once more than 5 seconds have passed since the previous one, and sends queued
// commands to "/osc/commands/execute" one at a time in the order they were queued. A keep-alive
// answered with 400 or more, or timing out on connect, ends the thread; so does an address the
// HTTP library cannot make a client for.
//
// A camera cannot hold the client: every request ends by its deadline (kCommandDeadline from
// when it is sent), a reply is read up to kMaxReplyBytes, and a reply in a content encoding
// (none is asked for) is refused unread. stop returns within about kStopGrace whatever the
// camera does: the request in flight is cut and the commands still waiting are not sent; their
// callables hear of it as kCancelled.
//
// Threads: connectTo and stop run on the UI thread (and stop once more from the exit-time
// destructor), never on the client thread. executeCommand, post, sessionId and setSessionId may
// be called from any thread, reply callables included. Reply callables and the disconnect
// callable run on the client thread; they must not touch widgets.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "camera/HttpSupport.h"

// (HTTP status, reply body), or (the client's error number from httpErrorNumber, empty) when no
// reply arrived; 14 is a connection time-out. A reply cut at its deadline or for its size is a
// read error (4), a refused content encoding is 13, a request cut or not sent because of stop is
// 7 (OscUtil::kCancelled).
using OscReplyCallback = std::function<void(int status, const std::string& body)>;

// One queued request: the path, the finished JSON body and the reply callable (may be empty).
struct OscCommand {
    std::string path;
    std::string body;
    OscReplyCallback reply;
};

class OscUtil {
public:
    static constexpr int kCancelled = 7;
    static constexpr size_t kMaxReplyBytes = 4u << 20;
    static constexpr std::chrono::milliseconds kCommandDeadline{15000};
    static constexpr std::chrono::milliseconds kStopGrace{700};

    ~OscUtil();

    // Stops a previous thread, drops commands left over from a connection whose thread ended by
    // itself (their callables are never called), and starts the client thread for the address
    // (host or IPv4 address, optionally ":port", no scheme).
    static void connectTo(const std::string& address);
    // Clears the session id; when a thread exists, lets it send the queued commands for at most
    // kStopGrace, cuts what is left (their callables get kCancelled), joins the thread and
    // releases it.
    static void stop();
    static void executeCommand(const std::string& name, const std::string& parameters,
                               OscReplyCallback reply);
    // Queues the command; without a thread it is dropped with a log line and no reply.
    static void post(const std::string& path, const std::string& name, const std::string& parameters,
                     OscReplyCallback reply);
    static std::string sessionId();
    static void setSessionId(const std::string& sessionId);
    static void setDisconnectCallback(std::function<void()> callback);

    // The request body of a command: {"name":N,"parameters":{"sessionId":S,P}}, without the
    // session member for "camera.startSession". The name and the id are written as JSON strings;
    // the parameter text P is a list of members written by the caller and goes in as given.
    static std::string buildBody(const std::string& name, const std::string& sessionId,
                                 const std::string& parameters);

    // The deadline of each request from now on (kCommandDeadline by default). For tests.
    static void setCommandDeadline(std::chrono::milliseconds deadline);

private:
    OscUtil() = default;
    static OscUtil& instance();
    struct Exchange {
        int status;
        std::string body;
    };

    void run(std::string address);
    bool hasCommands();
    // One POST, bounded in time and size; the content type is set when the body is not empty.
    Exchange exchange(httplib::Client& client, const char* path, const std::string& body);

    std::string mSessionId;
    std::unique_ptr<std::thread> mThread;  // guarded by mMutex for readers off the UI thread
    std::deque<OscCommand> mCommands;
    std::mutex mMutex;
    std::function<void()> mDisconnectCallback;
    std::atomic<bool> mRunning{true};
    // When stop gives up on the queue; max while not stopping. Guarded by mMutex.
    std::chrono::steady_clock::time_point mStopDeadline = std::chrono::steady_clock::time_point::max();
    std::atomic<int64_t> mDeadlineMs{kCommandDeadline.count()};
    HttpRequestGuard mGuard;
};
