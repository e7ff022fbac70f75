/*
 * A check runs from startCheckUpdate, which drops the old record and builds the client, to
 * checkUpdate on the worker, which sends the GET, has readReply judge the body, publishes the
 * record and announces the code. The two threads share the record pointer, guarded by a mutex, and
 * the atomic running flag. The flag is raised before the worker starts and lowered as its last
 * act, so a lowered flag means the old thread can be joined almost without waiting.
 */
#include "shell/UpdateCheck.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/UpdateFileDir.h"
#include "base/UserEvent.h"
#include "camera/CredentialMask.h"
#include "camera/HttpSupport.h"
#include "ui/UIBase.h"

namespace {

// The client for "https://host[:port]"; null, with a red line, for any other address. A path
// or a query would make the library fall back to a plain client, so they are refused as well.
std::unique_ptr<httplib::Client> makeClient(const std::string& baseAddress) {
    static const std::string kScheme = "https://";
    const bool https = baseAddress.compare(0, kScheme.size(), kScheme) == 0;
    const std::string hostPort = https ? baseAddress.substr(kScheme.size()) : std::string();
    if (!https || hostPort.empty() || hostPort.find_first_of("/?#@ ") != std::string::npos) {
        logError("MainWindow::checkUpdate() refused service address [%s]: only https://host[:port]",
                 baseAddress.c_str());
        return nullptr;
    }
    std::string error;
    std::unique_ptr<httplib::Client> client = makeHttpClient(baseAddress, error);
    if (!client)
        logError("MainWindow::checkUpdate() no client for [%s]: %s", baseAddress.c_str(), error.c_str());
    return client;
}

// "build_number": a decimal integer in a string, read like strtol (leading blanks and a sign,
// trailing characters ignored). False without digits or outside the int32 range.
bool readBuildNumber(const nlohmann::json& value, int32_t& number) {
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
    // a good number. Where long has 64 bits, "3000000000" parses without ERANGE, hence the
    // separate int32 bounds.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    number = static_cast<int32_t>(parsed);
    return true;
}

// A missing member or one of another type gives an empty text, so a bad descriptive field does not
// make the whole reply unreadable.
std::string textMember(const nlohmann::json& data, const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Removes the installer folder and what it holds; failures are ignored.
void removeUpdateFiles() {
    const std::filesystem::path dir = getUpdateFileDir();
    if (dir.empty()) return;
    // Up to ten tries without a pause, repeated only for the two errors that may pass, such as a
    // file added while the folder is being emptied.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
        if (!error) return;
        if (error != std::errc::directory_not_empty && error != std::errc::permission_denied) return;
    }
}

}  // namespace

UpdateCheck::UpdateCheck(Announce announce) : mAnnounce(std::move(announce)) {
    // Calling an empty std::function throws, so the default fills it here and later calls need no
    // test.
    if (!mAnnounce) {
        mAnnounce = [](int code) { Editor::UIBase::pushUserEvent(ON_UPDATE_CHECKED, code, nullptr); };
    }
}

// The worker uses this object's members, and destroying a joinable std::thread ends the program,
// so the wait comes first.
UpdateCheck::~UpdateCheck() {
    join();
}

void UpdateCheck::join() {
    if (mUpdateThread && mUpdateThread->joinable()) mUpdateThread->join();
}

std::shared_ptr<const UpdateInfo> UpdateCheck::updateInfo() const {
    std::lock_guard<std::mutex> lock(mUpdateInfoLock);
    return mUpdateInfo;
}

// Only the pointer changes under the lock; a reader still holding the former record keeps it
// alive.
void UpdateCheck::publishInfo(std::shared_ptr<const UpdateInfo> info) {
    std::lock_guard<std::mutex> lock(mUpdateInfoLock);
    mUpdateInfo = std::move(info);
}

void UpdateCheck::startCheckUpdate(const Request& request) {
    if (mUpdateThread) {
        if (mUpdateChecking.load()) return;
        join();
        mUpdateThread.reset();
    }
    publishInfo(nullptr);

    std::unique_ptr<httplib::Client> client;
    if (request.baseAddress.empty()) {
        logInfo("MainWindow::checkUpdate() no update service is set");
    } else {
        client = makeClient(request.baseAddress);
    }
    // Both an unset and a refused address end here, with the announcement made before
    // startCheckUpdate returns.
    if (!client) {
        auto info = std::make_shared<UpdateInfo>();
        info->result = kUpdateNotAsked;
        publishInfo(std::move(info));
        mAnnounce(0);
        return;
    }

    // Raised before the thread exists: a quick check could otherwise lower it first and leave it
    // raised for good, blocking later checks.
    mUpdateChecking = true;
    mUpdateThread = std::make_unique<std::thread>(
        [this, c = std::move(client), request]() mutable { checkUpdate(std::move(c), std::move(request)); });
}

// The desktop bit wins when both are set. An app host with version 1.2 and nonChinese false asks
// for "version=1.2&local=zh&channel=harmony".
std::string UpdateCheck::requestPath(const Request& request) {
    if (request.form & FORM_DESKTOP) {
        return "/api/pc_editor/update?type=windows&publish=" + request.publish;
    }
    if (request.form & FORM_HARMONY) {
        return "/api/orvex_app/update?version=" + request.appVersion +
               "&local=" + (request.nonChinese ? "en" : "zh") + "&channel=harmony";
    }
    return {};
}

int UpdateCheck::readReply(const std::string& body, UpdateInfo& info) {
    info = UpdateInfo();
    const auto unreadable = [&info] {
        info = UpdateInfo();
        info.result = kUpdateUnreadableReply;
        logError("MainWindow::checkUpdate() json::parse failed");
        return 0;
    };
    nlohmann::json reply;
    // The parser throws on malformed text, and an exception leaving the worker's function would
    // end the program.
    try {
        reply = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        return unreadable();
    }
    const auto data = reply.find("data");  // end() for anything but an object, too
    if (data == reply.end() || !data->is_object()) return unreadable();
    const auto update = data->find("update");
    // A missing "update" counts as false, while a value such as 1 or "true" makes the reply
    // unreadable.
    if (update != data->end() && !update->is_boolean()) return unreadable();
    if (update == data->end() || !update->get<bool>()) {
        info.result = kUpdateNoNewVersion;
        logInfo("MainWindow::checkUpdate() has no new version");
        return 0;
    }
    int32_t buildNumber = 0;
    const auto build = data->find("build_number");
    if (build != data->end() && !readBuildNumber(*build, buildNumber)) return unreadable();
    info.buildNumber = buildNumber;
    info.fileUrl = textMember(*data, "file_url");
    info.version = textMember(*data, "version");
    info.desc = textMember(*data, "desc");
    info.fileSize = textMember(*data, "file_size");
    info.fileMd5 = textMember(*data, "file_md5");
    // An offer that is not newer keeps result 0 and its fields but gives code 0; checkUpdate
    // recognises that pair.
    return buildNumber > kOwnBuildNumber ? 1 : 0;
}

void UpdateCheck::checkUpdate(std::unique_ptr<httplib::Client> client, Request request) {
    setThreadName("UpdateCheck");
    client->set_connection_timeout(5, 0);
    const std::string path = requestPath(request);
    logInfo("MainWindow::checkUpdate() %s", path.c_str());

    const httplib::Result reply = client->Get(path.c_str());
    const int status = reply ? reply->status : httpErrorNumber(reply.error());

    auto info = std::make_shared<UpdateInfo>();
    int code = 0;
    bool removeFiles = false;
    if (reply && status == 200) {
        logInfo("MainWindow::checkUpdate() failed client.Get: %s", loggableBody(reply->body).c_str());
        code = readReply(reply->body, *info);
        // Unreadable replies and "no new version" carry a nonzero result, so they leave the
        // installer folder alone.
        removeFiles = info->result == 0 && code == 0 && (request.form & FORM_DESKTOP);
    } else {
        // An HTTP status of 404 is stored as -404; without a reply the negated transport error
        // number takes its place.
        info->result = -status;
        logError("MainWindow::checkUpdate() failed client.Get[%d]", status);
    }
    // Published whole before it is announced, so every handler of the event reads this record.
    publishInfo(std::move(info));
    mAnnounce(code);
    if (removeFiles) removeUpdateFiles();
    client.reset();
    // Lowered last, since startCheckUpdate then joins on the UI thread and would otherwise wait
    // there for the folder's removal.
    mUpdateChecking = false;
}
