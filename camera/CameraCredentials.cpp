#include "camera/CameraCredentials.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/PreferencesUtil.h"
#include "base/UserDataFolder.h"
#include "camera/FileCredentialStore.h"
#include "camera/SecretServiceStore.h"

namespace Editor {
namespace {

using Clock = std::chrono::steady_clock;

// The workers alive, so that program exit can wait for the idle ones to end before the statics
// they use (the preferences among them) are destroyed. A worker stuck in the keyring is not
// waited for beyond kExitWait; once exit has begun it takes no further job.
std::mutex gWorkersLock;
std::condition_variable gWorkerEnded;
int gLiveWorkers = 0;
std::atomic<bool> gExiting{false};
constexpr auto kExitWait = std::chrono::milliseconds(300);

// One choice of stores and the worker that uses them. The worker holds the session alive, so a
// worker stuck in the Secret Service can outlive its replacement and the program's statics.
class Session : public std::enable_shared_from_this<Session> {
public:
    using Work = std::function<CredentialAccess(Session&, std::string& value)>;

    Session(std::unique_ptr<CredentialStore> store, PreferencesUtil* preferences)
        : mInjected(store != nullptr),
          mService(std::move(store)),
          mPreferences(preferences),
          mFile(CameraCredentials::fallbackPath()) {}

    CredentialAccess call(const Work& work, std::string& value);
    void retire();

    // On the worker only.
    void prepare();
    CredentialStore& primary() { return mService ? *mService : static_cast<CredentialStore&>(mFile); }
    bool onFile() const { return !mService; }
    FileCredentialStore& file() { return mFile; }

private:
    struct Job {
        Work work;
        bool done = false;
        bool abandoned = false;
        CredentialAccess result = CredentialAccess::kUnavailable;
        std::string value;
    };
    void run();

    std::mutex mMutex;  // guards the members up to mReadyAt
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::deque<std::shared_ptr<Job>> mJobs;
    bool mStarted = false;
    bool mRetired = false;
    bool mBusy = false;
    std::shared_ptr<Job> mCurrent;
    Clock::time_point mBusySince;
    bool mOverdueLogged = false;
    bool mReady = false;  // the store is chosen and old plain values have moved
    Clock::time_point mReadyAt;

    // Worker only.
    bool mPrepared = false;
    bool mInjected;
    std::unique_ptr<CredentialStore> mService;
    PreferencesUtil* mPreferences;
    FileCredentialStore mFile;
};

CredentialAccess Session::call(const Work& work, std::string& value) {
    auto job = std::make_shared<Job>();
    job->work = work;
    std::unique_lock<std::mutex> lock(mMutex);
    const auto now = Clock::now();
    // Choosing the store (the search, the move of old values) has a bound of its own.
    const auto startBound = CameraCredentials::kServiceBound + CameraCredentials::kStoreBound;
    // A call out longer than the bound, or one its caller has given up on, holds the worker.
    if (mBusy &&
        (mCurrent->abandoned || now - mBusySince > (mReady ? CameraCredentials::kStoreBound : startBound))) {
        if (!mOverdueLogged) {
            mOverdueLogged = true;
            logWarning(
                "CameraCredentials: the keyring has not answered for %lld ms; the camera credentials are "
                "unavailable until it does",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - mBusySince).count()));
        }
        return CredentialAccess::kUnavailable;
    }
    if (!mStarted) {
        mStarted = true;
        {
            std::lock_guard<std::mutex> workers(gWorkersLock);
            ++gLiveWorkers;
        }
        std::thread([self = shared_from_this()] {
            self->run();
            std::lock_guard<std::mutex> workers(gWorkersLock);
            --gLiveWorkers;
            gWorkerEnded.notify_all();
        }).detach();
    }
    mJobs.push_back(job);
    mWake.notify_all();
    // A caller that comes before the store is chosen waits for that, then for its own answer.
    if (!mReady) mDone.wait_until(lock, now + startBound, [&] { return mReady || job->done; });
    const auto deadline = (mReady ? std::max(now, mReadyAt) : now) + CameraCredentials::kStoreBound;
    if (!mDone.wait_until(lock, deadline, [&] { return job->done; })) {
        job->abandoned = true;
        logWarning("CameraCredentials: no answer within %lld ms; the camera credentials are unavailable",
                   static_cast<long long>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - now).count()));
        return CredentialAccess::kUnavailable;
    }
    if (job->result == CredentialAccess::kDone) value = job->value;
    return job->result;
}

void Session::retire() {
    std::lock_guard<std::mutex> guard(mMutex);
    mRetired = true;
    mWake.notify_all();
}

void Session::run() {
    setThreadName("Credentials");
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [&] { return !mJobs.empty() || mRetired; });
        if (mJobs.empty() || gExiting) return;
        const std::shared_ptr<Job> job = mJobs.front();
        mJobs.pop_front();
        // A caller that has given up is not served late: a write it was told failed stays undone.
        if (job->abandoned) continue;
        mBusy = true;
        mCurrent = job;
        mBusySince = Clock::now();
        lock.unlock();
        std::string value;
        if (!mPrepared) {
            prepare();
            // Published to whoever takes the lock next, the exit fence among them, even when the
            // job's own call then never returns.
            std::lock_guard<std::mutex> publish(mMutex);
            mReady = true;
            mReadyAt = mBusySince = Clock::now();  // the job's own work starts now
            mDone.notify_all();
        }
        const CredentialAccess result = job->work(*this, value);
        lock.lock();
        mBusy = false;
        mCurrent.reset();
        mOverdueLogged = false;
        job->result = result;
        job->value = std::move(value);
        job->done = true;
        mDone.notify_all();
    }
}

void Session::prepare() {
    if (mPrepared) return;
    mPrepared = true;
    if (!mInjected) mService = SecretServiceStore::open(CameraCredentials::kServiceBound);
    if (mService) {
        std::map<std::string, std::string> waiting;
        if (mFile.exists() && mFile.readAll(waiting)) {
            size_t moved = 0;
            for (const auto& [key, value] : waiting) {
                if (mService->store(key, value) && mFile.erase(key)) ++moved;
            }
            logInfo("CameraCredentials moved %zu of %zu values from %s into the Secret Service", moved,
                    waiting.size(), mFile.path().c_str());
        }
    } else {
        logWarning(
            "CameraCredentials: no Secret Service with a login keyring answered; the camera credentials "
            "are kept in %s, readable by this user only",
            mFile.path().c_str());
    }

    PreferencesUtil& preferences = mPreferences ? *mPreferences : gAppPreferences;
    for (const char* key : {CameraCredentials::kAuthCode, CameraCredentials::kLastSessionId}) {
        const std::string plain = preferences.getString(key, std::string());
        if (plain.empty()) continue;
        bool kept = primary().store(key, plain);
        if (!kept && mService) {
            // Waits in the file until a later run finds the Secret Service willing.
            logWarning("CameraCredentials: the Secret Service refused %s; it waits in %s", key,
                       mFile.path().c_str());
            kept = mFile.store(key, plain);
        }
        if (!kept) {
            logError("CameraCredentials could not keep %s; it stays in %s", key, preferences.path().c_str());
        } else if (preferences.remove(key)) {
            logInfo("CameraCredentials moved %s out of %s", key, preferences.path().c_str());
        } else {
            logError("CameraCredentials could not take %s out of %s", key, preferences.path().c_str());
        }
    }
}

std::mutex gSessionLock;
std::shared_ptr<Session> gSession;

// Made with the first session, so destroyed before the statics that sessions use.
struct ExitFence {
    ~ExitFence() {
        gExiting = true;
        {
            std::lock_guard<std::mutex> guard(gSessionLock);
            if (gSession) gSession->retire();
        }
        std::unique_lock<std::mutex> workers(gWorkersLock);
        gWorkerEnded.wait_for(workers, kExitWait, [] { return gLiveWorkers == 0; });
    }
};

std::shared_ptr<Session> session() {
    static ExitFence fence;
    std::lock_guard<std::mutex> guard(gSessionLock);
    if (!gSession) gSession = std::make_shared<Session>(nullptr, nullptr);
    return gSession;
}

}  // namespace

std::string CameraCredentials::fallbackPath() {
    const std::string folder = getUserDataFolder();
    return folder.empty() ? std::string() : folder + kFallbackFileName;
}

CredentialAccess CameraCredentials::get(const std::string& key, std::string& value) {
    return session()->call(
        [key](Session& s, std::string& out) {
            switch (s.primary().lookup(key, out)) {
                case CredentialLookup::kFound:
                    return CredentialAccess::kDone;
                case CredentialLookup::kFailed:
                    return CredentialAccess::kUnavailable;
                case CredentialLookup::kMissing:
                    break;
            }
            // A value the Secret Service refused earlier waits in the file.
            out.clear();
            if (!s.onFile() && s.file().lookup(key, out) == CredentialLookup::kFound)
                return CredentialAccess::kDone;
            out.clear();
            return CredentialAccess::kDone;
        },
        value);
}

CredentialAccess CameraCredentials::set(const std::string& key, const std::string& value) {
    std::string unused;
    return session()->call(
        [key, value](Session& s, std::string&) {
            CredentialStore& store = s.primary();
            if (!(value.empty() ? store.erase(key) : store.store(key, value)))
                return CredentialAccess::kUnavailable;
            if (!s.onFile() && s.file().exists()) s.file().erase(key);
            return CredentialAccess::kDone;
        },
        unused);
}

bool CameraCredentials::usesFallbackFile() {
    // The answer travels in the job's own value: a caller that gave up has no variable left.
    std::string onFile;
    const CredentialAccess access = session()->call(
        [](Session& s, std::string& out) {
            out = s.onFile() ? "1" : "";
            return CredentialAccess::kDone;
        },
        onFile);
    return access == CredentialAccess::kDone && onFile == "1";
}

void CameraCredentials::useStore(std::unique_ptr<CredentialStore> store, PreferencesUtil* preferences) {
    session();  // the exit fence is in place before any session
    std::lock_guard<std::mutex> guard(gSessionLock);
    if (gSession) gSession->retire();
    gSession = std::make_shared<Session>(std::move(store), preferences);
}

}  // namespace Editor
