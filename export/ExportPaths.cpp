/*
 * Decides where an export is written and handles the file system around it, from correcting and
 * proposing names to estimating space, emptying a work folder and clearing up after a failure. The
 * name builders work on the path text alone, while the disk functions report failure through their
 * results, some with a log line. The clean-up needs a stamp taken by stampOutputFile before the
 * export starts, which removeIncompleteOutput compares with the file's state afterwards.
 */
#include "export/ExportPaths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "base/Log.h"
#include "media/StitchInfo.h"

namespace Editor {

namespace fs = std::filesystem;

std::string exportPathWithExtension(const std::string& path, float frameRate, bool desktopForm) {
    std::string out = path;
    if (!StitchVideo::endsWithIgnoreCase(out, ".jpg") && !StitchVideo::endsWithIgnoreCase(out, ".mp4"))
        out += ".mp4";
    // By now the path ends in .jpg or .mp4, so this only meets a video named .jpg. At 30 frames
    // per second "clip.jpg" becomes "clip.mp4" on the desktop form and "clip.jpg.mp4" elsewhere;
    // at rate 0 it stays.
    if (frameRate > 1.1920929e-7f && !StitchVideo::endsWithIgnoreCase(out, ".mp4")) {
        if (desktopForm) {
            fs::path p(out);
            if (p.stem().empty()) {
                out += ".mp4";
            } else {
                p.replace_extension(".mp4");
                out = p.string();
            }
        } else {
            out += ".mp4";
        }
    }
    return out;
}

std::string proposeExportName(const std::string& base, bool pano, int exportCount) {
    const fs::path p(base);
    std::string suffix = pano ? "_cut_s" : "_cut";
    if (exportCount > 0) {
        char number[16];
        // Two digits are a minimum, not a limit: 3 gives "_03" and 120 gives "_120".
        std::snprintf(number, sizeof number, "_%02d", exportCount);
        suffix += number;
    }
    const std::string name = p.stem().string() + suffix + p.extension().string();
    return (p.parent_path() / name).string();
}

bool liesUnderDcimFolder(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    for (const fs::path& element : folder) {
        // The match is exact and case sensitive, so "dcim" or "DCIM2" does not count.
        if (element == "DCIM") return true;
    }
    return false;
}

std::string desktopFolder(const std::string& home) {
    if (home.empty()) return {};
    std::ifstream dirs(fs::path(home) / ".config" / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        // The key must start the line, which also passes over lines commented out with #.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        // The length test comes first because front() and back() need a character, and because a
        // lone quote would otherwise count as both the opening and the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Desk" gives "/home/u/Desk". A value that is neither this nor
        // absolute is ignored and the scan goes on, ending in the default below.
        if (value.compare(0, 5, "$HOME") == 0) return home + value.substr(5);
        if (!value.empty() && value.front() == '/') return value;
    }
    return (fs::path(home) / "Desktop").string();
}

std::string userDesktopFolder() {
    const char* home = std::getenv("HOME");
    return desktopFolder(home ? home : "");
}

std::string proposalOutsideCameraCard(const std::string& proposal, const std::string& desktop) {
    if (!liesUnderDcimFolder(proposal)) return proposal;
    if (desktop.empty()) return {};
    return (fs::path(desktop) / fs::path(proposal).filename()).string();
}

int64_t exportNeededMiB(int64_t outputDurationUs, int64_t bitrate) {
    // 8,388,608 is the number of bits in a MiB. The duration is cut to whole seconds first: 100.9
    // s at 10,000,000 bit/s counts as 100 s and gives 119.
    return (outputDurationUs / 1000000) * bitrate / 8388608;
}

bool exportFitsDisk(int64_t availableMiB, int64_t neededMiB) {
    return availableMiB >= neededMiB + 1024;
}

int64_t availableDiskMiB(const std::string& folder) {
    std::error_code error;
    const fs::space_info space = fs::space(folder.empty() ? "." : folder, error);
    // An unknown amount counts as unlimited, so that exportFitsDisk does not refuse an export
    // merely because the query failed.
    if (error || space.available == static_cast<uintmax_t>(-1)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(space.available >> 20);
}

bool resetExportFolder(const std::string& folder) {
    if (folder.empty()) {
        logError("export folder: there is no per-user data folder");
        return false;
    }
    std::error_code error;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        error.clear();
        fs::remove_all(folder, error);
        // A folder that does not exist is no error for remove_all. Errors other than these two end
        // the loop at once, since trying again is reserved for conditions that may pass.
        if (!error || (error != std::errc::directory_not_empty && error != std::errc::permission_denied))
            break;
        logWarning("export folder %s not removed (%s), attempt %d", folder.c_str(), error.message().c_str(),
                   attempt);
    }
    if (error) {
        logError("export folder %s could not be emptied: %s", folder.c_str(), error.message().c_str());
        return false;
    }
    fs::create_directories(folder, error);
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    if (error) {
        logError("export folder %s could not be created: %s", folder.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

std::string appHostExportPath(const std::string& folder, const std::string& outputPath, std::time_t when) {
    const std::string extension = fs::path(outputPath).extension().string();
    std::tm local{};
    // The _r form fills the caller's own buffer, so concurrent calls do not share a result.
    localtime_r(&when, &local);
    char stamp[32] = {0};
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    const std::string name = std::string(extension == ".jpg" ? "image_" : "video_") + stamp + extension;
    return (fs::path(folder) / name).string();
}

OutputFileStamp stampOutputFile(const std::string& path) {
    OutputFileStamp stamp;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return stamp;
    stamp.size = fs::file_size(path, error);
    if (error) return stamp;
    stamp.time = fs::last_write_time(path, error);
    // Set last: if the size or time cannot be read, the file is reported as not existing.
    stamp.exists = !error;
    return stamp;
}

std::string partialOutputPath(const std::string& target) {
    const fs::path path(target);
    // "/a/clip.mp4" gives "/a/.clip.mp4.part".
    return (path.parent_path() / ("." + path.filename().string() + ".part")).string();
}

std::string outputFolderProblem(const std::string& target) {
    fs::path folder = fs::path(target).parent_path();
    // A bare file name has no parent path and means the current folder.
    if (folder.empty()) folder = ".";
    std::error_code error;
    if (!fs::is_directory(folder, error)) return "the folder " + folder.string() + " does not exist";
    // Making an entry in a folder takes search permission as well as write permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder.string() + " cannot be written";
    return {};
}

bool removeIncompleteOutput(const std::string& path, const OutputFileStamp& before) {
    const OutputFileStamp now = stampOutputFile(path);
    if (!now.exists) return false;
    // An unchanged size and time mean the export never touched the earlier file, so it is kept; a
    // difference in either one marks it as rewritten.
    if (before.exists && now.size == before.size && now.time == before.time) return false;
    std::error_code error;
    if (!fs::remove(path, error)) {
        logError("export failed and its incomplete output could not be removed: %s %s", path.c_str(),
                 error.message().c_str());
        return false;
    }
    logInfo("export failed: removed its incomplete output %s", path.c_str());
    return true;
}

}  // namespace Editor
