#include "camera/OscUtil.h"

#include <chrono>
#include <cstdlib>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "camera/CredentialMask.h"
#include "camera/HttpSupport.h"
#include "camera/JsonText.h"

namespace {

constexpr auto kKeepAliveInterval = std::chrono::seconds(5);
constexpr auto kIdleWait = std::chrono::milliseconds(10);
constexpr time_t kConnectTimeoutSeconds = 5;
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

void OscUtil::connectTo(const std::string& address) {
    OscUtil& self = instance();
    stop();
    logInfo("OscUtil::connectTo [%s]", address.c_str());
    std::lock_guard<std::mutex> guard(self.mMutex);
    if (!self.mCommands.empty()) {
        // Left by a thread that ended by itself: their bodies carry the old session and their
        // callables may belong to screens that are gone.
        logWarning("OscUtil dropped %zu commands of the last connection", self.mCommands.size());
        self.mCommands.clear();
    }
    self.mRunning = true;
    self.mThread = std::make_unique<std::thread>(&OscUtil::run, &self, address);
}

void OscUtil::stop() {
    OscUtil& self = instance();
    std::thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(self.mMutex);
        self.mSessionId.clear();
        thread = self.mThread.get();
    }
    if (!thread) return;
    self.mRunning = false;
    // mThread stays set while joining: reply callables may still queue commands, which the
    // thread sends before it ends.
    if (thread->joinable()) thread->join();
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

void OscUtil::run(std::string address) {
    setThreadName("OscUtil");
    std::string error;
    std::unique_ptr<httplib::Client> client = makeHttpClient("http://" + address, error);
    if (client) {
        logInfo("create httplib client: http://%s", address.c_str());
    } else {
        logError("OscUtil cannot make a client for [%s]: %s", address.c_str(), error.c_str());
        mRunning = false;
    }
    auto lastKeepAlive = std::chrono::steady_clock::now();
    auto headers = [this] {
        std::lock_guard<std::mutex> guard(mMutex);
        return httplib::Headers{{"_zu-token", mSessionId}, {"_zu-osc", "zuOSC"}};
    };

    while (client) {
        if (!mRunning && !hasCommands()) break;

        const auto now = std::chrono::steady_clock::now();
        if (now - lastKeepAlive > kKeepAliveInterval) {
            lastKeepAlive = now;
            client->set_connection_timeout(kConnectTimeoutSeconds, 0);
            const httplib::Result result = client->Post("/osc/state", headers());
            const int status = result ? result->status : httpErrorNumber(result.error());
            if (status >= 400 || status == kConnectionTimeout) {
                logInfo("OscUtil disconnect address[%s] status[%d]", address.c_str(), status);
                mRunning = false;
                break;
            }
        }

        OscCommand command;
        bool taken = false;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            if (!mCommands.empty()) {
                command = std::move(mCommands.front());
                mCommands.pop_front();
                taken = true;
            }
        }
        if (!taken) {
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + kIdleWait);
            continue;
        }

        logInfo("osc command post: %s", maskCredentials(command.body).c_str());
        client->set_connection_timeout(kConnectTimeoutSeconds, 0);
        const httplib::Result result =
            client->Post(command.path, headers(), command.body, "application/json");
        const int status = result ? result->status : httpErrorNumber(result.error());
        const std::string body = result ? result->body : std::string();
        if (status != 200) logError("OscUtil post error [%d] %s", status, body.c_str());
        if (command.reply) command.reply(status, body);
    }

    logInfo("OscUtil run end");
    std::function<void()> disconnect;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mSessionId.clear();
        disconnect = mDisconnectCallback;
    }
    if (disconnect) disconnect();
    client.reset();
}
