// Linked into every test program: a test refuses to start unless the per-user folders it would
// write (HOME and the XDG data, config and cache folders, where the program keeps preferences.txt,
// the credentials and the caches) are private temporary ones, as tests/support/run-isolated.sh
// makes them. Run directly from a shell, a test would otherwise rewrite the user's own files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// True when `path` lies strictly inside `root`, compared after resolving both.
bool inside(const fs::path& path, const fs::path& root) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error) return false;
    const fs::path base = fs::weakly_canonical(root, error);
    if (error) return false;
    auto p = resolved.begin();
    for (auto r = base.begin(); r != base.end(); ++r, ++p) {
        if (p == resolved.end() || *p != *r) return false;
    }
    return p != resolved.end();
}

[[noreturn]] void refuse(const std::string& why) {
    std::fprintf(stderr,
                 "refusing to run: %s. Tests write the per-user folders; run them through ctest or "
                 "tests/support/run-isolated.sh, which makes private temporary ones.\n",
                 why.c_str());
    std::fflush(stderr);
    _exit(2);
}

const bool gChecked = [] {
    const std::string scratch = environment("ORVEX_TEST_TMP");
    if (scratch.empty()) refuse("ORVEX_TEST_TMP is not set");
    const std::string tmp = environment("TMPDIR").empty() ? "/tmp" : environment("TMPDIR");
    // The run's private folder: the one holding the scratch folder, inside the temporary folder.
    const fs::path run = fs::path(scratch).parent_path();
    if (!inside(run, tmp)) refuse("the test folder " + run.string() + " is not inside " + tmp);
    const std::string home = environment("HOME");
    if (home.empty() || !inside(home, run)) refuse("HOME (" + home + ") is not inside " + run.string());
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CONFIG_HOME", "/.config"}, {"XDG_CACHE_HOME", "/.cache"}};
    for (const auto& [name, fallback] : folders) {
        const std::string set = environment(name);
        const std::string folder = set.empty() ? home + fallback : set;
        if (!inside(folder, run))
            refuse(std::string(name) + " (" + folder + ") is not inside " + run.string());
    }
    return true;
}();

}  // namespace
