/*
 * Sends commands to a camera one at a time over HTTP from a single worker thread. post builds a
 * body with the current session and queues it; run takes commands from the front, sends them
 * through exchange and calls their reply callables on the worker, polling the camera's state in
 * between. mMutex covers the queue, the session, the thread pointer and the stop deadline, and is
 * released during requests and callables. connectTo has to come before post; it first ends an
 * earlier connection through stop, which gives queued commands a grace before they are cancelled.
 */
#include "camera/OscUtil.h"

#include <chrono>
#include <cstdlib>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "camera/CredentialMask.h"
#include "camera/JsonText.h"

namespace {

constexpr auto kKeepAliveInterval = std::chrono::seconds(5);
constexpr auto kIdleWait = std::chrono::milliseconds(10);
constexpr time_t kConnectTimeoutSeconds = 5;
// Must stay equal to what httpErrorNumber returns for ConnectionTimeout, since run compares the
// keep-alive's status with it.
constexpr int kConnectionTimeout = 14;
const char* const kCommandPath = "/osc/commands/execute";

}  // namespace

OscUtil& OscUtil::instance() {
    static OscUtil util;
    return util;
}

OscUtil::~OscUtil() {
    stop();
    // A thread still joinable here would terminate the program; stop has joined it.
}

// parameters is spliced in unescaped, so it must be ready JSON members without outer braces. Name
// "a.b", session "s1" and parameters "x":1 give
// {"name":"a.b","parameters":{"sessionId":"s1","x":1}}; with empty parameters the comma is left
// out. The command that starts a session carries no sessionId.
std::string OscUtil::buildBody(const std::string& name, const std::string& sessionId,
                               const std::string& parameters) {
    std::string body = "{\"name\":" + jsonStringLiteral(name) + ",\"parameters\":{";
    if (name != "camera.startSession") {
        body += "\"sessionId\":" + jsonStringLiteral(sessionId);
        if (!parameters.empty()) body += ',';
    }
    body += parameters;
    body += "}}";
    return body;
}

void OscUtil::setCommandDeadline(std::chrono::milliseconds deadline) {
    instance().mDeadlineMs = deadline.count();
}

void OscUtil::connectTo(const std::string& address) {
    OscUtil& self = instance();
    stop();
    logInfo("OscUtil::connectTo [%s]", address.c_str());
    // Lifts the limit that stop put on the guard; otherwise requests of the new connection would
    // be cut at the old grace's end.
    self.mGuard.allow();
    std::lock_guard<std::mutex> guard(self.mMutex);
    self.mStopDeadline = std::chrono::steady_clock::time_point::max();
    if (!self.mCommands.empty()) {
        // Left by a thread that ended by itself: their bodies carry the old session and their
        // callables may belong to screens that are gone.
        logWarning("OscUtil dropped %zu commands of the last connection", self.mCommands.size());
        self.mCommands.clear();
    }
    self.mRunning = true;
    self.mThread = std::make_unique<std::thread>(&OscUtil::run, &self, address);
}

// Blocks until the worker has ended, so it must not be called from a reply or disconnect callable:
// those run on the worker, which would then join itself.
void OscUtil::stop() {
    OscUtil& self = instance();
    std::thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(self.mMutex);
        self.mSessionId.clear();
        thread = self.mThread.get();
    }
    if (!thread) return;
    {
        // The queue gets the grace; then the request in flight is cut.
        std::lock_guard<std::mutex> guard(self.mMutex);
        self.mStopDeadline = std::min(self.mStopDeadline, std::chrono::steady_clock::now() + kStopGrace);
        self.mGuard.limitDeadline(self.mStopDeadline);
    }
    self.mRunning = false;
    // mThread stays set while joining: reply callables may still queue commands, which the
    // thread sends (or cancels, once the grace is over) before it ends.
    if (thread->joinable()) thread->join();
    // The lock is taken again only after the join, since the worker needs mMutex for the queue and
    // callables may call post.
    std::lock_guard<std::mutex> guard(self.mMutex);
    self.mThread.reset();
}

void OscUtil::executeCommand(const std::string& name, const std::string& parameters, OscReplyCallback reply) {
    post(kCommandPath, name, parameters, std::move(reply));
}

void OscUtil::post(const std::string& path, const std::string& name, const std::string& parameters,
                   OscReplyCallback reply) {
    OscUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    if (!self.mThread) {
        logError("OscUtil::post mThread is null %s", name.c_str());
        return;
    }
    // The session is written into the body now, under the same lock, so a later setSessionId does
    // not change commands already queued.
    self.mCommands.push_back(
        OscCommand{path, buildBody(name, self.mSessionId, parameters), std::move(reply)});
}

std::string OscUtil::sessionId() {
    OscUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    return self.mSessionId;
}

void OscUtil::setSessionId(const std::string& sessionId) {
    OscUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    self.mSessionId = sessionId;
}

void OscUtil::setDisconnectCallback(std::function<void()> callback) {
    OscUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    self.mDisconnectCallback = std::move(callback);
}

bool OscUtil::hasCommands() {
    std::lock_guard<std::mutex> guard(mMutex);
    return !mCommands.empty();
}

OscUtil::Exchange OscUtil::exchange(httplib::Client& client, const char* path, const std::string& body) {
    using Clock = std::chrono::steady_clock;
    httplib::Request request;
    request.method = "POST";
    request.path = path;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        request.headers = httplib::Headers{{"_zu-token", mSessionId}, {"_zu-osc", "zuOSC"}};
    }
    if (!body.empty()) request.headers.emplace("Content-Type", "application/json");
    request.body = body;

    // The handlers return false to abort, which makes send fail; refusal remembers why, as the
    // library's error would not tell the two cases apart.
    enum class Refusal { kNone, kEncoding, kSize } refusal = Refusal::kNone;
    std::string encoding;
    std::string reply;
    request.response_handler = [&](const httplib::Response& response) {
        encoding = response.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") {
            refusal = Refusal::kEncoding;
            return false;
        }
        // A declared length is refused before the body is read; a chunked reply declares none, so
        // the receiver counts as well. Exactly kMaxReplyBytes is accepted.
        if (response.has_header("Content-Length") &&
            response.get_header_value<uint64_t>("Content-Length") > kMaxReplyBytes) {
            refusal = Refusal::kSize;
            return false;
        }
        return true;
    };
    request.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        if (reply.size() + length > kMaxReplyBytes) {
            refusal = Refusal::kSize;
            return false;
        }
        reply.append(data, length);
        return true;
    };

    client.set_connection_timeout(kConnectTimeoutSeconds, 0);
    mGuard.begin(Clock::now() + std::chrono::milliseconds(mDeadlineMs.load()));
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool sent = client.send(request, response, error);
    const HttpRequestGuard::Cut cut = mGuard.end();

    // A whole reply counts even if the cut came just as it finished. Below, the cut is judged
    // before the library's error, because shutting the socket down surfaces there as an ordinary
    // transport failure.
    if (sent && refusal == Refusal::kNone) return Exchange{response.status, std::move(reply)};
    // A deadline hit while stopping means the grace ran out, so it is reported as cancelled and
    // not as a slow camera.
    if (cut == HttpRequestGuard::Cut::kCancelled || (cut == HttpRequestGuard::Cut::kDeadline && !mRunning)) {
        return Exchange{kCancelled, std::string()};
    }
    if (cut == HttpRequestGuard::Cut::kDeadline) {
        logError("OscUtil %s: no whole reply within %lld ms", path,
                 static_cast<long long>(mDeadlineMs.load()));
        return Exchange{httpErrorNumber(httplib::Error::Read), std::string()};
    }
    if (refusal == Refusal::kEncoding) {
        logError("OscUtil %s: refused a reply in the content encoding [%s]", path,
                 loggableBody(encoding).c_str());
        return Exchange{httpErrorNumber(httplib::Error::Compression), std::string()};
    }
    if (refusal == Refusal::kSize) {
        logError("OscUtil %s: refused a reply of more than %zu bytes", path, kMaxReplyBytes);
        return Exchange{httpErrorNumber(httplib::Error::Read), std::string()};
    }
    return Exchange{httpErrorNumber(error), std::string()};
}

void OscUtil::run(std::string address) {
    setThreadName("OscUtil");
    std::string error;
    std::unique_ptr<httplib::Client> client = makeHttpClient("http://" + address, error);
    if (client) {
        logInfo("create httplib client: http://%s", address.c_str());
        // Nothing is asked in an encoding, and nothing is inflated behind the size check.
        client->set_decompress(false);
        mGuard.watch(*client);
    } else {
        logError("OscUtil cannot make a client for [%s]: %s", address.c_str(), error.c_str());
        // The loop is skipped, but the end of run still calls the disconnect callable.
        mRunning = false;
    }
    auto lastKeepAlive = std::chrono::steady_clock::now();

    while (client) {
        if (!mRunning && !hasCommands()) break;

        const auto now = std::chrono::steady_clock::now();
        // Once stopping, only the queue is worked off.
        if (mRunning && now - lastKeepAlive > kKeepAliveInterval) {
            lastKeepAlive = now;
            const int status = exchange(*client, "/osc/state", std::string()).status;
            // Replies from 400 up and a connection time-out end the connection; other transport
            // numbers, such as 4 for a failed read, do not, and the next poll follows after more
            // than 5 s.
            if (status >= 400 || status == kConnectionTimeout) {
                logInfo("OscUtil disconnect address[%s] status[%d]", address.c_str(), status);
                mRunning = false;
                break;
            }
        }

        OscCommand command;
        bool taken = false;
        bool pastStop = false;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            if (!mCommands.empty()) {
                command = std::move(mCommands.front());
                mCommands.pop_front();
                taken = true;
                // Judged as the command is taken: after the grace it is not sent, but its callable
                // still runs, with kCancelled.
                pastStop = std::chrono::steady_clock::now() >= mStopDeadline;
            }
        }
        if (!taken) {
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + kIdleWait);
            continue;
        }

        Exchange reply{kCancelled, std::string()};
        if (!pastStop) {
            logInfo("osc command post: %s", loggableBody(command.body).c_str());
            reply = exchange(*client, command.path.c_str(), command.body);
        }
        if (reply.status != 200) {
            logError("OscUtil post error [%d] %s", reply.status, loggableBody(reply.body).c_str());
        }
        // No lock is held here, so the callable may call post or setSessionId; the next command
        // waits until it returns.
        if (command.reply) command.reply(reply.status, reply.body);
    }

    logInfo("OscUtil run end");
    std::function<void()> disconnect;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mSessionId.clear();
        // Copied under the lock and called outside it, so the callable may use methods that take
        // mMutex, such as setDisconnectCallback. It is called after a requested stop as well as
        // after a lost connection.
        disconnect = mDisconnectCallback;
    }
    if (disconnect) disconnect();
    client.reset();
}
