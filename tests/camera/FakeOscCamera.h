#pragma once
// A small camera of our own that speaks the camera's HTTP interface on 127.0.0.1, for tests and
// for tools/fakecamera. It answers "/osc/state" and the commands the program sends from an
// in-memory camera (sessions, a live-preview address, file entries from a fixture folder,
// paging by "lastFileUrl", delete, photo groups), serves the fixture files under "/files/",
// records every request, and lets a test inject faults per path.
//
// Threads: the server runs its own threads; every public function may be called from any
// thread. Command bodies are parsed leniently: listing parameters carry bare words and are not
// JSON.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace orvex::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;                                 // the bytes as received
    std::multimap<std::string, std::string> headers;  // without those of empty value: the server drops them
    std::chrono::steady_clock::time_point time;

    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const;
};

// What a path answers instead of its normal reply. Everything at its default means normal.
struct Injection {
    int status = 0;             // reply with this status and body instead
    std::string body;           // the body of an injected status
    int delayMs = 0;            // wait before replying
    bool drop = false;          // send the status line and headers, then close
    bool chunked = false;       // a file served chunked, without a length
    size_t slowPieceBytes = 0;  // a file served in pieces of this size...
    int slowIntervalMs = 0;     // ...with this pause between them
    bool cutShort = false;      // a file whose announced length is twice what is sent
};

class FakeOscCamera {
public:
    // Files of the folder become the camera's entries and are served under "/files/<name>".
    explicit FakeOscCamera(std::filesystem::path fixtureFolder);
    ~FakeOscCamera();
    FakeOscCamera(const FakeOscCamera&) = delete;
    FakeOscCamera& operator=(const FakeOscCamera&) = delete;

    // Listens on 127.0.0.1, on an ephemeral port when port is 0. False when it cannot bind.
    bool start(int port = 0);
    void stop();
    // While set the listener is closed, so connections are refused; the same port is taken up
    // again when cleared.
    void setRefusing(bool refusing);

    int port() const { return mPort; }
    std::string address() const { return "127.0.0.1:" + std::to_string(mPort); }
    std::string fileUrl(const std::string& name) const { return "http://" + address() + "/files/" + name; }

    void inject(const std::string& path, const Injection& injection);
    void clearInjections();
    // The session id the next "camera.startSession" hands out (default "SID_1", "SID_2", ...).
    void setNextSessionId(const std::string& id);
    // A photo group: its entries come from the named fixture files.
    void addGroup(const std::string& groupId, const std::vector<std::string>& names);
    // Entries given whole (in listing order) instead of those of the fixture files: paging by
    // their "fileUrl", deletion by it too. Files under "/files/" are still served from the
    // folder, one sub-folder level deep (a recording's lens files).
    void setEntries(std::vector<nlohmann::json> entries);
    // A listing page holds at most this many entries whatever was asked for; 0 (the default)
    // honours "entryCount". A hostile camera sends everything at once.
    void setPageLimit(int limit);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();
    // Entries still on the camera, in listing order (names).
    std::vector<std::string> entryNames() const;
    // The camera's answers to "camera.listFiles", in the order they were sent (the entries' names).
    std::vector<std::vector<std::string>> listedPages() const;

    // A camera file entry with the keys the program's entry reader knows.
    nlohmann::json entryFor(const std::string& name, const std::string& groupId = std::string()) const;

private:
    void listen();
    void handle(const httplib::Request& request, httplib::Response& response);
    void serveFile(const std::string& name, const Injection& injection, httplib::Response& response);
    nlohmann::json command(const std::string& body, int& status);
    // The reply to "camera.listFiles" from the scripted entries, as text.
    std::string listScripted(const std::string& body);
    void scriptedChanged();
    Injection injectionFor(const std::string& path) const;

    std::filesystem::path mFolder;
    std::unique_ptr<httplib::Server> mServer;
    std::thread mServerThread;
    int mPort = 0;

    mutable std::mutex mMutex;  // guards everything below
    std::vector<RecordedRequest> mRequests;
    std::map<std::string, Injection> mInjections;
    std::vector<std::string> mEntries;
    std::map<std::string, std::vector<std::string>> mGroups;
    std::vector<nlohmann::json> mScripted;
    // Each scripted entry as sent, made when the entries change: a listing of ten thousand is
    // then answered at once even in a sanitizer build, well inside the client's read timeout.
    std::vector<std::string> mScriptedText;
    bool mUseScripted = false;
    int mPageLimit = 0;
    std::vector<std::vector<std::string>> mPages;
    std::string mNextSessionId;
    int mSessionCounter = 0;
};

}  // namespace orvex::test
