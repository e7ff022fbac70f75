#pragma once
// Small helpers of the camera tests: waiting for a condition and a fixture folder of camera
// files with known bytes.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/OscUtil.h"

#include "tests/support/TestSupport.h"

namespace orvex::test {

// Polls the condition every few milliseconds; true as soon as it holds, false after the time.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Bytes that differ at every offset within a period of 251, so a piece out of place shows.
inline std::string patternBytes(size_t size, unsigned seed = 0) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

// What the camera client's reply callables received, collected from the client thread.
struct OscReply {
    int status;
    std::string body;
};
class OscReplies {
public:
    OscReplyCallback callback() {
        return [this](int status, const std::string& body) {
            std::lock_guard<std::mutex> guard(mMutex);
            mReplies.push_back({status, body});
        };
    }
    size_t size() {
        std::lock_guard<std::mutex> guard(mMutex);
        return mReplies.size();
    }
    OscReply at(size_t i) {
        std::lock_guard<std::mutex> guard(mMutex);
        return mReplies.at(i);
    }

private:
    std::mutex mMutex;
    std::vector<OscReply> mReplies;
};

// A folder under the test's temporary folder holding the named files of the given sizes.
inline std::filesystem::path makeCameraFiles(const std::string& folderName,
                                             const std::vector<std::pair<std::string, size_t>>& files) {
    const std::filesystem::path folder = tempDir() / folderName;
    std::filesystem::create_directories(folder);
    unsigned seed = 0;
    for (const auto& [name, size] : files) {
        std::FILE* out = std::fopen((folder / name).c_str(), "wb");
        const std::string bytes = patternBytes(size, seed++);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return folder;
}

}  // namespace orvex::test
