/*
 * Turns the kernel's mount table into candidate drives and picks the first that looks like a
 * camera card. findCameraCardFolder asks cameraCardRoots for the list, which comes from the
 * installed provider or else from the table's text, parsed by removableMountRoots. The provider is
 * the only shared state, and gProviderMutex guards it.
 */
#include "panels/CameraCardScanner.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace Editor {

namespace {

std::mutex gProviderMutex;
CardRootProvider gProvider;

// Undoes the kernel's octal escapes of spaces, tabs, line feeds and backslashes.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash: "My\040Card" becomes "My Card", as octal 040
        // is 32, a space. Skipping the digits keeps a decoded backslash from starting another
        // escape.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool underRemovableRoot(const std::string& mountPoint) {
    for (const std::string prefix : {"/media", "/run/media", "/mnt"}) {
        // The slash after the prefix is required, so "/media/card" passes while "/media" itself
        // and "/mediafiles/card" do not.
        if (mountPoint.size() > prefix.size() && mountPoint.compare(0, prefix.size(), prefix) == 0 &&
            mountPoint[prefix.size()] == '/') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> removableMountRoots(const std::string& mountinfo) {
    std::vector<std::string> roots;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        // Splitting at spaces works because spaces inside a path are still escaped here; a line
        // with fewer than five fields adds nothing.
        for (int i = 0; i < 5 && (fields >> field); ++i) {
            if (i == 4) {
                const std::string mountPoint = unescapeMountField(field);
                if (underRemovableRoot(mountPoint)) roots.push_back(mountPoint);
            }
        }
    }
    return roots;
}

void setCameraCardRootProvider(CardRootProvider provider) {
    std::lock_guard<std::mutex> lock(gProviderMutex);
    gProvider = std::move(provider);
}

std::vector<std::string> cameraCardRoots() {
    {
        std::lock_guard<std::mutex> lock(gProviderMutex);
        // The provider runs with the mutex held, so it must not call setCameraCardRootProvider or
        // cameraCardRoots itself.
        if (gProvider) return gProvider();
    }
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    // If the table cannot be opened, the text stays empty and no roots result.
    text << in.rdbuf();
    return removableMountRoots(text.str());
}

std::string findCameraCardFolder() {
    for (const std::string& root : cameraCardRoots()) {
        std::error_code error;
        const std::filesystem::path base(root);
        // A drive that cannot be queried (no medium, gone) counts as not holding the files.
        if (std::filesystem::exists(base / ".panoramic_files_and_keep_me.txt", error) &&
            std::filesystem::exists(base / "DCIM", error)) {
            return (base / "DCIM").string();
        }
    }
    return std::string();
}

}  // namespace Editor
