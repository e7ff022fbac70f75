#pragma once
// An option store parsed from a test's argument list, as the program's start-up would parse it
// ("Orvex" in front).
#include <initializer_list>
#include <string>
#include <vector>

#include "base/CommandLine.h"

namespace orvex::test {

struct TestOptions {
    CommandLine store;
    explicit TestOptions(std::initializer_list<const char*> args) {
        std::vector<char*> argv = {const_cast<char*>("Orvex")};
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        store.parse(static_cast<int>(argv.size()), argv.data());
    }
};

// Parses `options` ("Orvex" in front) into the program's option store, gCommandLine.
inline void setProgramOptions(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"Orvex"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    gCommandLine.parse(static_cast<int>(argv.size()), argv.data());
}

}  // namespace orvex::test
