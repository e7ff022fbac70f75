#pragma once
// The update check: one https GET to the maker's update service on a worker thread, whose
// outcome is published as an UpdateInfo record and announced with ON_UPDATE_CHECKED (code 1 when
// a newer build is offered, else 0).
//
// The service's base address ("https://host[:port]") is the application preference
// kUpdateServicePreference; empty, the default, means no check is made. Only https is spoken,
// through the program's one client set-up (makeHttpClient: certificate chain and host name are
// verified against the CA bundle setting); any other address is refused before a client exists.
// Whenever nothing is asked, no thread starts and the failed result (kUpdateNotAsked) is
// published and announced at once.
//
// Threads: startCheckUpdate, join and the destructor run on the UI thread; the check itself runs
// on the thread "UpdateCheck". updateInfo and checking may be called from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/UpdateInfo.h"

namespace httplib {
class Client;
}

// The application preference holding the update service's base address.
inline constexpr char kUpdateServicePreference[] = "update_service";

class UpdateCheck {
public:
    // What one check asks, taken on the UI thread when it starts.
    struct Request {
        std::string baseAddress;  // "https://host[:port]"
        int32_t form = 0;         // DeviceInfo form flags
        std::string appVersion;   // the "app_version" option (app-host form)
        bool nonChinese = true;   // gNonChineseLanguage (app-host form)
        std::string publish;      // the preference "check_update_publish" (desktop form)
    };
    // Called once per check with the event code, on the checking thread (or on the caller's
    // thread when nothing was asked). The default pushes ON_UPDATE_CHECKED.
    using Announce = std::function<void(int code)>;

    explicit UpdateCheck(Announce announce = {});
    ~UpdateCheck();  // joins a running check
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Does nothing while a check runs. Otherwise joins the previous check's thread, drops the
    // published record and starts a check for the request.
    void startCheckUpdate(const Request& request);
    // Waits for a running check to end.
    void join();

    // True from startCheckUpdate until the check's thread has done its work (published,
    // announced and, where due, removed the installer folder).
    bool checking() const { return mUpdateChecking.load(); }
    // The last finished check's record; null while a check runs or before the first.
    std::shared_ptr<const UpdateInfo> updateInfo() const;

    // The path and query for the device form: desktop (0x200), else app host (0x8), else empty.
    static std::string requestPath(const Request& request);
    // Reads a reply body with status 200 into info (result 0, -61 or -62 and the offered
    // fields). Returns the event code: 1 when a newer build than kOwnBuildNumber is offered.
    static int readReply(const std::string& body, UpdateInfo& info);

private:
    void checkUpdate(std::unique_ptr<httplib::Client> client, Request request);
    void publishInfo(std::shared_ptr<const UpdateInfo> info);

    Announce mAnnounce;
    std::atomic<bool> mUpdateChecking{false};
    mutable std::mutex mUpdateInfoLock;  // guards mUpdateInfo (the pointer; the record is immutable)
    std::shared_ptr<const UpdateInfo> mUpdateInfo;
    std::unique_ptr<std::thread> mUpdateThread;
};
