#pragma once
// Counts this process's threads by name, for the tests that check which worker threads are left.
#include <filesystem>
#include <fstream>
#include <string>

namespace orvex::test {

// Threads of this process whose name starts with `prefix`.
inline int threadsNamed(const std::string& prefix) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name.rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

}  // namespace orvex::test
