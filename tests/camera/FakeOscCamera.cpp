/*
 * Answers the camera's HTTP requests from memory and from a fixture folder. Both server routes
 * lead to one handler, which records the request, applies any fault injected for its path, and
 * then serves a file, the state or a command. Listings come from the fixture names until entries
 * are scripted, and from the scripted ones after that. Server threads and test threads share this
 * data under one mutex that is not recursive, so helpers that run with it held must not call the
 * public functions that lock it.
 */
#include "tests/camera/FakeOscCamera.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace orvex::test {
namespace {

// Binary mode keeps the bytes and the length exactly as they are on disk.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A string member's value with its JSON escapes undone, or empty; the body need not be JSON.
std::string stringField(const std::string& body, const std::string& key) {
    // The first occurrence of the key counts, however deeply it is nested. Escaped quotes do not
    // end the value: a\/b is captured whole and becomes a/b below.
    const std::regex pattern("\"" + key + "\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\"");
    std::smatch match;
    if (!std::regex_search(body, match, pattern)) return std::string();
    // Parsing the quoted text as JSON undoes the escapes. With exceptions off, a bad escape yields
    // a discarded value, and the raw text is returned instead.
    const nlohmann::json text = nlohmann::json::parse("\"" + match[1].str() + "\"", nullptr, false);
    return text.is_string() ? text.get<std::string>() : match[1].str();
}

int intField(const std::string& body, const std::string& key, int fallback) {
    // Only a bare number matches; a quoted one gives the fallback, as does a missing key.
    const std::regex pattern("\"" + key + "\"\\s*:\\s*(-?[0-9]+)");
    std::smatch match;
    return std::regex_search(body, match, pattern) ? std::stoi(match[1].str()) : fallback;
}

// The elements of an array member, quotes and blanks stripped: ["a","b"] and [a, b] alike.
std::vector<std::string> listField(const std::string& body, const std::string& key) {
    // The list ends at the first closing bracket and is split at commas, so an item can hold
    // neither.
    const std::regex pattern("\"" + key + "\"\\s*:\\s*\\[([^\\]]*)\\]");
    std::smatch match;
    std::vector<std::string> items;
    if (!std::regex_search(body, match, pattern)) return items;
    std::stringstream list(match[1].str());
    std::string item;
    while (std::getline(list, item, ',')) {
        item.erase(
            std::remove_if(item.begin(), item.end(), [](char c) { return c == '"' || std::isspace(c); }),
            item.end());
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

}  // namespace

// The map compares names by exact case, unlike HTTP itself. An absent header gives an empty
// string.
std::string RecordedRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

FakeOscCamera::FakeOscCamera(std::filesystem::path fixtureFolder) : mFolder(std::move(fixtureFolder)) {
    std::vector<std::string> names;
    std::error_code error;
    // The error code makes a folder that cannot be opened an empty camera. Sub-folders are left
    // out of the listing, though files in them can be served.
    for (const auto& item : std::filesystem::directory_iterator(mFolder, error)) {
        if (item.is_regular_file()) names.push_back(item.path().filename().string());
    }
    // Directory order is unspecified; sorting gives the same listing on each run.
    std::sort(names.begin(), names.end());
    mEntries = names;
}

FakeOscCamera::~FakeOscCamera() {
    stop();
}

// Binding happens here, before the thread starts, so a busy port is reported to the caller and the
// chosen port is known on return.
bool FakeOscCamera::start(int port) {
    mServer = std::make_unique<httplib::Server>();
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    mServer->Get(".*", handler);
    mServer->Post(".*", handler);
    if (port == 0) {
        mPort = mServer->bind_to_any_port("127.0.0.1");
        if (mPort <= 0) return false;
    } else {
        if (!mServer->bind_to_port("127.0.0.1", port)) return false;
        mPort = port;
    }
    // The thread gets the plain pointer and so never reads mServer, but the server must live until
    // the thread is joined. The wait below means that on return the server is accepting, and that
    // a following stop() finds it running.
    mServerThread = std::thread([server = mServer.get()] { server->listen_after_bind(); });
    while (!mServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters: stopping ends the listen call, joining waits for it, and only then may the
// server be destroyed. A second call does nothing, so the destructor can call it after a test did.
void FakeOscCamera::stop() {
    if (mServer) mServer->stop();
    if (mServerThread.joinable()) mServerThread.join();
    mServer.reset();
}

void FakeOscCamera::setRefusing(bool refusing) {
    if (refusing) {
        stop();
    } else if (!mServer) {
        // mPort survives stop(), so clients find the camera at the address they already had.
        // Clearing while the server runs changes nothing.
        start(mPort);
    }
}

// Replaces the path's earlier injection whole and stays in force until cleared. The path is
// matched exactly and without its query.
void FakeOscCamera::inject(const std::string& path, const Injection& injection) {
    std::lock_guard<std::mutex> guard(mMutex);
    mInjections[path] = injection;
}

void FakeOscCamera::clearInjections() {
    std::lock_guard<std::mutex> guard(mMutex);
    mInjections.clear();
}

void FakeOscCamera::setNextSessionId(const std::string& id) {
    std::lock_guard<std::mutex> guard(mMutex);
    mNextSessionId = id;
}

void FakeOscCamera::addGroup(const std::string& groupId, const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> guard(mMutex);
    mGroups[groupId] = names;
}

void FakeOscCamera::setEntries(std::vector<nlohmann::json> entries) {
    std::lock_guard<std::mutex> guard(mMutex);
    mScripted = std::move(entries);
    // Even an empty list switches over, giving a camera without entries; nothing switches back to
    // the fixture files.
    mUseScripted = true;
    scriptedChanged();
}

// Called with the mutex held, after each change of mScripted. Both vectors must keep the same
// length and order, because listings use one index for both.
void FakeOscCamera::scriptedChanged() {
    mScriptedText.clear();
    for (const auto& entry : mScripted) mScriptedText.push_back(entry.dump());
}

void FakeOscCamera::setPageLimit(int limit) {
    std::lock_guard<std::mutex> guard(mMutex);
    mPageLimit = limit;
}

std::vector<std::vector<std::string>> FakeOscCamera::listedPages() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mPages;
}

std::vector<RecordedRequest> FakeOscCamera::requests() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mRequests;
}

std::vector<RecordedRequest> FakeOscCamera::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    // requests() locks and returns a copy, so the filtering needs no lock.
    for (auto& request : requests()) {
        if (request.path == path) out.push_back(request);
    }
    return out;
}

void FakeOscCamera::clearRequests() {
    std::lock_guard<std::mutex> guard(mMutex);
    mRequests.clear();
}

std::vector<std::string> FakeOscCamera::entryNames() const {
    std::lock_guard<std::mutex> guard(mMutex);
    if (!mUseScripted) return mEntries;
    std::vector<std::string> names;
    for (const auto& entry : mScripted) names.push_back(entry.value("name", std::string()));
    return names;
}

Injection FakeOscCamera::injectionFor(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mMutex);
    const auto found = mInjections.find(path);
    return found == mInjections.end() ? Injection{} : found->second;
}

// Takes no lock, so command() can call it while holding the mutex. The size is read from disk at
// each call and is 0 for a missing file. A group id also turns the kind from "np" to "itp".
nlohmann::json FakeOscCamera::entryFor(const std::string& name, const std::string& groupId) const {
    std::error_code error;
    const auto size = std::filesystem::file_size(mFolder / name, error);
    return nlohmann::json{{"_childFilesNames", nlohmann::json::array({name})},
                          {"_duration", "0"},
                          {"dateTimeZone", "2026:12:24 10:30:00+01:00"},
                          {"filePath", "/DCIM/" + name},
                          {"_fileType", groupId.empty() ? "np" : "itp"},
                          {"fileUrl", fileUrl(name)},
                          {"name", name},
                          {"size", error ? 0 : static_cast<int64_t>(size)},
                          {"thumbnailUrl", fileUrl(name) + "?type=thumb"},
                          {"width", 5760},
                          {"height", 2880},
                          {"_groupCount", groupId.empty() ? 0 : 1},
                          {"groupId", groupId}};
}

void FakeOscCamera::handle(const httplib::Request& request, httplib::Response& response) {
    {
        // Recording comes first, so requests that are then delayed, dropped or refused show up
        // too. The lock ends with this block because injectionFor() takes it again.
        std::lock_guard<std::mutex> guard(mMutex);
        RecordedRequest record{
            request.method, request.path, request.body, {}, std::chrono::steady_clock::now()};
        for (const auto& [name, value] : request.headers) record.headers.emplace(name, value);
        mRequests.push_back(std::move(record));
    }
    const Injection injection = injectionFor(request.path);
    // The sleep holds no lock, so other requests are answered meanwhile. It comes before the other
    // faults and can be combined with them.
    if (injection.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(injection.delayMs));
    if (injection.drop) {
        // Announces 1024 bytes and fails at the first read, so the client sees headers but no
        // body.
        response.set_content_provider(1024, "application/octet-stream",
                                      [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    if (injection.status != 0) {
        response.status = injection.status;
        response.set_content(injection.body, "application/json");
        return;
    }
    // The path excludes the query, so an address ending in "?type=thumb" gets the whole file.
    if (request.path.rfind("/files/", 0) == 0) {
        serveFile(request.path.substr(7), injection, response);
        return;
    }
    if (request.path == "/osc/state") {
        std::lock_guard<std::mutex> guard(mMutex);
        // The fingerprint counts the recorded requests, this one included, and so changes with
        // each request; clearing the requests starts it again.
        response.set_content(
            nlohmann::json{
                {"fingerprint", "FIG_" + std::to_string(mRequests.size())},
                {"state", {{"batteryLevel", 0.8}, {"_sessionId", request.get_header_value("_zu-token")}}}}
                .dump(),
            "application/json");
        return;
    }
    if (request.path == "/osc/commands/execute") {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            // The scripted listing is ready-made text, so it is answered here and not through
            // command(), which returns a JSON value. The lock must be released before command() is
            // reached, as that takes it too.
            if (mUseScripted && stringField(request.body, "name") == "camera.listFiles") {
                response.set_content(listScripted(request.body), "application/json");
                return;
            }
        }
        int status = 200;
        const nlohmann::json reply = command(request.body, status);
        response.status = status;
        response.set_content(reply.dump(), "application/json");
        return;
    }
    response.status = 404;
}

void FakeOscCamera::serveFile(const std::string& name, const Injection& injection,
                              httplib::Response& response) {
    const size_t slash = name.find('/');
    const bool nested = slash != std::string::npos;
    // One sub-folder is allowed: "rec/0.mp4" passes this test if it exists, while "a/b/c", "../x"
    // and "/x" get 404.
    if (name.empty() || name.find("..") != std::string::npos ||
        (nested && name.find('/', slash + 1) != std::string::npos) || name.front() == '/' ||
        name.back() == '/' || !std::filesystem::is_regular_file(mFolder / name)) {
        response.status = 404;
        response.set_content("no such file", "text/plain");
        return;
    }
    // The providers below run after this function has returned, so they share ownership of the
    // bytes. One read also keeps the reply consistent if the file changes while it is sent.
    auto content = std::make_shared<std::string>(readWhole(mFolder / name));
    const size_t piece = injection.slowPieceBytes > 0 ? injection.slowPieceBytes : 16384;
    const auto interval = std::chrono::milliseconds(injection.slowIntervalMs);
    if (injection.chunked) {
        response.set_chunked_content_provider(
            "application/octet-stream", [content, piece, interval](size_t offset, httplib::DataSink& sink) {
                // Without a length, done() is the only sign of the end. An empty file gets there
                // at once.
                if (offset >= content->size()) {
                    sink.done();
                    return true;
                }
                if (interval.count() > 0) std::this_thread::sleep_for(interval);
                const size_t n = std::min(piece, content->size() - offset);
                return sink.write(content->data() + offset, n);
            });
        return;
    }
    // A file of 1000 bytes cut short announces 2000 and sends 500, so the client can notice the
    // missing rest only from the length.
    const size_t sent = injection.cutShort ? content->size() / 2 : content->size();
    const size_t announced = injection.cutShort ? content->size() * 2 : content->size();
    response.set_content_provider(
        announced, "application/octet-stream",
        [content, piece, interval, sent](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= sent) return false;  // closes the connection before the announced end
            if (interval.count() > 0) std::this_thread::sleep_for(interval);
            const size_t n = std::min(piece, sent - offset);
            return sink.write(content->data() + offset, n);
        });
}

// Status is written only for an unknown command, so the caller sets it to 200 beforehand. Takes
// the mutex for the whole command.
nlohmann::json FakeOscCamera::command(const std::string& body, int& status) {
    const std::string name = stringField(body, "name");
    std::lock_guard<std::mutex> guard(mMutex);
    auto done = [&](nlohmann::json results) {
        return nlohmann::json{{"name", name}, {"state", "done"}, {"results", std::move(results)}};
    };
    if (name == "camera.startSession") {
        // A preset id serves one session and does not advance the counter: after "X" the next
        // default is still "SID_1" if none was given before.
        std::string id = mNextSessionId;
        mNextSessionId.clear();
        if (id.empty()) id = "SID_" + std::to_string(++mSessionCounter);
        return done({{"sessionId", id}, {"timeout", 200}});
    }
    if (name == "camera.closeSession") return done(nlohmann::json::object());
    if (name == "_camera.startLivePreview") {
        return done({{"previewUrl", "127.0.0.1:" + std::to_string(mPort) + "/live"}});
    }
    if (name == "camera.listFiles") {
        const int count = intField(body, "entryCount", 100);
        const std::string last = stringField(body, "lastFileUrl");
        // An unknown or already deleted last address leaves this at 0, so the listing starts again
        // from the top. With five entries, the second as last and a count of 2, the reply holds
        // the third and fourth and a total of 5.
        size_t from = 0;
        if (!last.empty()) {
            for (size_t i = 0; i < mEntries.size(); ++i) {
                if (fileUrl(mEntries[i]) == last) from = i + 1;
            }
        }
        nlohmann::json entries = nlohmann::json::array();
        for (size_t i = from; i < mEntries.size() && static_cast<int>(entries.size()) < count; ++i) {
            entries.push_back(entryFor(mEntries[i]));
        }
        return done({{"entries", entries}, {"totalEntries", mEntries.size()}});
    }
    if (name == "camera.delete") {
        for (const std::string& url : listField(body, "fileUrls")) {
            // The address is removed from both listings, whichever is in use. An unknown address
            // is ignored and the reply is still "done"; the file itself stays on disk and can
            // still be fetched.
            std::erase_if(mScripted,
                          [&](const nlohmann::json& entry) { return entry.value("fileUrl", "") == url; });
            scriptedChanged();
            mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                          [&](const std::string& entry) { return fileUrl(entry) == url; }),
                           mEntries.end());
        }
        return done(nlohmann::json::object());
    }
    if (name == "_camera.listFilesInGroup") {
        const std::string groupId = stringField(body, "groupId");
        const int count = intField(body, "entryCount", 100);
        nlohmann::json entries = nlohmann::json::array();
        const auto group = mGroups.find(groupId);
        // An unknown group is answered with an empty list, not an error. The total here counts the
        // entries returned, after the limit.
        if (group != mGroups.end()) {
            for (const std::string& member : group->second) {
                if (static_cast<int>(entries.size()) >= count) break;
                entries.push_back(entryFor(member, groupId));
            }
        }
        return done({{"entries", entries}, {"totalEntries", entries.size()}});
    }
    status = 400;
    return nlohmann::json{{"name", name}, {"state", "error"}, {"error", {{"code", "unknownCommand"}}}};
}

// The caller holds the mutex. Filtering by kind comes before paging, so the last address is looked
// up among entries of the wanted kinds and the total counts only those.
std::string FakeOscCamera::listScripted(const std::string& body) {
    const int asked = intField(body, "entryCount", 100);
    // A set limit replaces the asked count even when it is larger: limit 500 with "entryCount" 50
    // gives up to 500.
    const int count = mPageLimit > 0 ? mPageLimit : asked;
    const std::string last = stringField(body, "lastFileUrl");
    // The kinds asked for; an entry without a kind is listed whatever was asked.
    const std::vector<std::string> kinds = listField(body, "fileTypes");
    std::vector<size_t> listed;
    for (size_t i = 0; i < mScripted.size(); ++i) {
        const auto type = mScripted[i].find("_fileType");
        if (kinds.empty() || type == mScripted[i].end() || !type->is_string() ||
            std::find(kinds.begin(), kinds.end(), type->get<std::string>()) != kinds.end())
            listed.push_back(i);
    }
    size_t from = 0;
    if (!last.empty()) {
        for (size_t i = 0; i < listed.size(); ++i) {
            // If several entries share the address, the last of them counts.
            if (mScripted[listed[i]].value("fileUrl", std::string()) == last) from = i + 1;
        }
    }
    std::string entries;
    std::vector<std::string> page;
    for (size_t i = from; i < listed.size() && static_cast<int>(page.size()) < count; ++i) {
        if (!entries.empty()) entries += ',';
        // The index points into mScripted, so the filtered list can fetch the prepared text and
        // the name of the same entry.
        entries += mScriptedText[listed[i]];
        page.push_back(mScripted[listed[i]].value("name", std::string()));
    }
    // Empty pages are recorded too, so the number of pages equals the number of scripted listings
    // answered.
    mPages.push_back(page);
    return R"({"name":"camera.listFiles","state":"done","results":{"entries":[)" + entries +
           R"(],"totalEntries":)" + std::to_string(listed.size()) + "}}";
}

}  // namespace orvex::test
