/*
 * Classifies a media source by its text and derives from it the paths, information texts and
 * command-line settings. The kind tests are mostly string checks on url and they overlap, so the
 * path methods ask them in a fixed order and the first match wins. The information texts for name,
 * count, size and camera prefer a value carried in extraInfo and look at the files otherwise.
 * commitCommandLine resolves relative paths, then replaces gCommandLine and gStitchInfo, and only
 * then changes the working folder; that order keeps the paths valid.
 */
#include "media/StitchInfo.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/CommandLine.h"
#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "stitch/CameraInfo.h"
#include "stitch/ExifReader.h"

StitchVideo::StitchInfo gStitchInfo;

namespace StitchVideo {

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    // Starting rfind at position 0 lets it match only there, so the rest of the text is not
    // searched.
    return text.rfind(prefix, 0) == 0;
}
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// A path element that cannot step out of the folder it is joined to.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The per-user data folder of the editor, with its trailing separator; empty when SDL has none.
std::string prefPath() {
    char* raw = SDL_GetPrefPath("tessary", "editor");
    if (!raw) return {};
    std::string path = raw;
    // The string from SDL_GetPrefPath belongs to the caller, so it is released once copied.
    SDL_free(raw);
    return path;
}

// A regular file that can be opened for reading.
bool canRead(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // A read-only open also succeeds on a folder, so the file type has to be checked as well.
    const bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return ok;
}

// One value of the "&"-joined key=value text: the first occurrence of `key`, the first "=" at or
// after it, up to the next "&". nullopt when the key is absent; `hasEquals` says whether the "="
// was found (a key without it has an empty value). `rest` receives everything after the "=".
std::optional<std::string> extraValue(const std::string& extra, const char* key, bool* hasEquals = nullptr,
                                      std::string* rest = nullptr) {
    // In "filename=a.mp4&filesize=100" the key "filename" gives "a.mp4" and a rest of
    // "a.mp4&filesize=100". The key is matched anywhere in the text, so it must not occur earlier
    // inside another key or value.
    const size_t at = extra.find(key);
    if (at == std::string::npos) return std::nullopt;
    const size_t eq = extra.find('=', at);
    if (hasEquals) *hasEquals = eq != std::string::npos;
    if (eq == std::string::npos) return std::string();
    if (rest) *rest = extra.substr(eq + 1);
    const size_t end = extra.find('&', eq + 1);
    return extra.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
}

constexpr double kBytesToMiB = 1.0 / (1024.0 * 1024.0);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared text operations

bool endsWithIgnoreCase(const std::string& text, const std::string& suffix) {
    // Without this test the subtraction below would wrap around for a text shorter than the
    // suffix.
    if (text.size() < suffix.size()) return false;
    const size_t start = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = text[start + i], b = suffix[i];
        // Only A to Z are folded, so the result does not depend on the locale and the bytes of
        // UTF-8 characters compare exactly.
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::string utcToLocalText(const std::string& text) {
    struct tm fields = {};
    // Parsing stops after the seconds, so the tail of "2023-05-06T07:08:09.000000Z" is ignored.
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields)) {
        logError("解析UTC时间字符串失败");
        return {};
    }
    // -1 lets mktime work out whether daylight saving time applies at that date.
    fields.tm_isdst = -1;
    const time_t asLocal = mktime(&fields);
    if (asLocal == time_t(-1)) {
        logError("转换时间失败");
        return {};
    }
    // The zone's offset at that time: the calendar time minus its UTC fields read back as local.
    struct tm utc = {};
    gmtime_r(&asLocal, &utc);
    utc.tm_isdst = -1;
    const time_t utcAsLocal = mktime(&utc);
    // At UTC+8, 07:08:09 read as local time is 23:08:09 UTC of the day before. Those fields read
    // back as local lie 8 hours earlier, so 8 hours are added and the text shows 15:08:09.
    const time_t shifted = asLocal + (asLocal - utcAsLocal);
    struct tm local = {};
    localtime_r(&shifted, &local);
    char buffer[32];
    strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Source kinds

bool StitchInfo::isTcpUrl() const {
    return startsWith(url, "tcp://");
}
bool StitchInfo::isRemoteVideo() const {
    return (startsWith(url, "http://") || startsWith(url, "https://")) && !contains(url, ".jpg");
}
// ".jpg" may stand anywhere, so an address with a query after the file name is still a photo.
bool StitchInfo::isRemoteJpg() const {
    return (startsWith(url, "http://") || startsWith(url, "https://")) && contains(url, ".jpg");
}
bool StitchInfo::isFdVideo() const {
    return startsWith(url, "fd://") && !contains(url, ".jpg");
}

int32_t StitchInfo::getUrlParamInt(const std::string& name) const {
    if (!isFdVideo() || name.empty()) return -1;
    const size_t at = url.find(name);
    if (at == std::string::npos) return -1;
    const size_t eq = url.find('=', at);
    if (eq == std::string::npos) return -1;
    const char* start = url.c_str() + eq + 1;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(start, &end, 10);
    if (end == start || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return -1;
    return int32_t(v);
}

bool StitchInfo::isJpg() const {
    return endsWithIgnoreCase(url, ".jpg");
}

bool StitchInfo::isVideo() const {
    // "|" joins several lens files into a list, so "a.mp4|b.mp4" is not a single video despite its
    // ending.
    if (contains(url, "|")) return false;
    for (const char* ext : {".mp4", ".mov", ".avi", ".wmv", ".mkv", ".mpg"})
        if (endsWithIgnoreCase(url, ext)) return true;
    if (contains(url, ".mp4?")) return true;
    // A descriptor source is one video only when it has file0 and no file1; with both it counts as
    // unstitched.
    return getUrlParamInt("file0") != -1 && getUrlParamInt("file1") == -1;
}

bool StitchInfo::isUnstitched() const {
    // Unstitched is whatever is neither a photo nor a single video: a lens folder or a "|" list,
    // but also "usb_camera" or a ".json" file.
    return endsWithIgnoreCase(url, "_u.jpg") || (!isJpg() && !isVideo());
}
bool StitchInfo::isIntervalOrBurstPhoto() const {
    return isJpg() && (contains(url, "_itp") || contains(url, "_btp"));
}
bool StitchInfo::isGroupPlaceholder() const {
    return url == "image_itp.jpg" || url == "image_btp.jpg";
}
bool StitchInfo::isJson() const {
    return endsWithIgnoreCase(url, ".json");
}

bool StitchInfo::exists() const {
    // These are taken as present without a test, since a local open cannot check them.
    if (isRemoteVideo() || isFdVideo()) return true;
    // A lens folder counts only when both of its files can be read.
    if (canRead(url + "/0.mp4") && canRead(url + "/1.mp4")) return true;
    if (isGroupPlaceholder() || isRemoteJpg()) return true;
    if (isJpg() && canRead(url)) return true;
    if (isVideo() && canRead(url)) return true;
    if (isTcpUrl()) return true;
    if (url == "usb_camera") return true;
    return isJson();
}

bool StitchInfo::hasPreview() const {
    // A preview descriptor is accepted by its number alone, because getPreviewPath turns it into a
    // "_N" text that canRead could not open as a path.
    if (isFdVideo() && getUrlParamInt("preview") != -1) return true;
    return canRead(getPreviewPath());
}

// ---------------------------------------------------------------------------------------------
// Derived paths

std::string StitchInfo::getFileName() const {
    // A "filename" entry decides the result even when it is not a plain name: the answer is then
    // empty and url is not consulted.
    if (auto name = extraValue(extraInfo, "filename")) {
        // The name comes from the camera and names per-media files: keep only a plain file name.
        const std::string plain = lastPathElement(*name);
        return isPlainName(plain) ? plain : std::string();
    }
    const std::string trimmed = withoutTrailingSeparators(url);
    const size_t sep = lastSeparator(trimmed);
    // A url without a separator yields no name: "clip.mp4" gives an empty text, "/media/clip.mp4"
    // gives "clip.mp4".
    return sep == std::string::npos ? std::string() : trimmed.substr(sep + 1);
}

std::string StitchInfo::getPreviewPath() const {
    if (isJpg()) return url;
    if (isFdVideo()) {
        const int32_t preview = getUrlParamInt("preview");
        if (preview != -1) return "_" + std::to_string(preview);
    }
    if (isVideo()) return url;
    // Kinds with no preview of their own look in workDir, which stitchInfoFromCommandLine sets to
    // url unless "temp_dir" is given.
    return workDir + "/preview.mp4";
}

std::string StitchInfo::getThumbnailSourcePath() const {
    if (isJpg()) return url;
    // Asked before isVideo so that a descriptor video with a preview uses that one.
    if (hasPreview()) return getPreviewPath();
    if (isVideo()) return url;
    return url + "/0.mp4";
}

std::string StitchInfo::getFirstLensPath() const {
    const size_t bar = url.find('|');
    // The list test comes first, as the endings checked below would see only the last entry;
    // "a.mp4|b.mp4" gives "a.mp4".
    if (bar != std::string::npos) return url.substr(0, bar);
    // getMp4Info has dealt with photos before it asks for this path.
    if (isJpg()) return {};
    if (isFdVideo()) return "_" + std::to_string(getUrlParamInt("file0"));
    if (isVideo() || isTcpUrl() || url == "usb_camera") return url;
    return url + "/0.mp4";
}

std::string getLensFilePath(const std::string& source, int index) {
    if (source.find('|') == std::string::npos) return source + "/" + std::to_string(index) + ".mp4";
    if (index < 0) return {};
    size_t start = 0;
    // Each turn skips one entry. For "a.mp4|b.mp4" index 1 starts after the bar and gives "b.mp4",
    // while index 2 finds no further bar and gives an empty path.
    for (int i = 0; i < index; ++i) {
        const size_t bar = source.find('|', start);
        if (bar == std::string::npos) return {};
        start = bar + 1;
    }
    const size_t end = source.find('|', start);
    return source.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string StitchInfo::getKeyFrameFilePath(const std::string& name) {
    const std::string base = prefPath();
    if (base.empty()) return {};
    const fs::path folder = fs::path(base) / "keyframe";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An error counts only if the folder is still missing afterwards.
    if (ec && !fs::is_directory(folder)) {
        // A key-frame file in a folder that does not exist could never be written.
        logError("cannot create the key-frame folder %s: %s", folder.c_str(), ec.message().c_str());
        return {};
    }
    // Only the last element of the name is used, so a full path also ends up inside "keyframe".
    return (folder / (lastPathElement(name) + "_key_frames")).string();
}

std::string getTempFilePath(const std::string& source) {
    const std::string base = prefPath();
    if (base.empty()) return {};
    fs::path folder = fs::path(base) / "temp";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A source without a separator, such as "usb_camera", gets "temp" itself. A named folder below
    // it is only returned, not created.
    if (lastSeparator(withoutTrailingSeparators(source)) != std::string::npos) {
        // Only a plain name is appended, so a source ending in ".." stays inside "temp".
        const std::string name = lastPathElement(source);
        if (isPlainName(name)) folder /= name;
    }
    return folder.string();
}

bool findDcimAncestor(const std::string& path, std::string& out) {
    std::string p = path;
    // Each turn drops the last element, so the loop ends. "/sd/DCIM/Camera/a.mp4" tries "a.mp4"
    // and "Camera", then finds "DCIM" and returns "/sd/DCIM". On false, out is left unchanged.
    for (;;) {
        while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
        if (p.empty() || p == "/" || p == "\\") return false;
        if (lastPathElement(p) == "DCIM") {
            out = p;
            return true;
        }
        const size_t sep = lastSeparator(p);
        if (sep == std::string::npos) return false;
        // A separator at position 0 is kept, so "/a" becomes "/" and meets the root test on the
        // next turn.
        p = p.substr(0, sep == 0 ? 1 : sep);
    }
}

std::string StitchInfo::getOutputPath() const {
    // An explicit output path is used as given, without adding a suffix.
    if (gCommandLine.has("o")) return gCommandLine.getString("o");
    const std::string trimmed = withoutTrailingSeparators(url);
    const size_t sep = lastSeparator(trimmed);
    if (sep == std::string::npos) return {};
    const std::string folder = trimmed.substr(0, sep);
    const fs::path name(trimmed.substr(sep + 1));
    std::string ext = name.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // "/media/a.hdr" gives "/media/a_out.jpg"; a lens folder "/media/clip" has no extension and
    // gives "/media/clip_out.mp4".
    const char* suffix = (ext == ".jpg" || ext == ".hdr") ? "_out.jpg" : "_out.mp4";
    return folder + "/" + name.stem().string() + suffix;
}

// ---------------------------------------------------------------------------------------------
// Information texts

std::string StitchInfo::getDateTimeText() const {
    // creationTime is what getMp4Info read from the container. While it is empty, the conversion
    // logs an error and gives an empty text.
    if (!isJpg()) return utcToLocalText(creationTime);
    Exif::ExifInfo exif;
    if (Exif::parseFromJpegFile(getPreviewPath(), exif) != Exif::kOk) return {};
    std::string text = exif.DateTimeOriginal;
    for (int replaced = 0, i = 0; i < int(text.size()) && replaced < 2; ++i) {
        if (text[size_t(i)] == ':') {
            text[size_t(i)] = '-';
            ++replaced;
        }
    }
    return text;
}

std::string StitchInfo::getFileNumText(const std::string& folder) const {
    bool hasEquals = false;
    std::string rest;
    if (extraValue(extraInfo, "filenum", &hasEquals, &rest)) {
        if (!hasEquals) return {};
        logInfo("pos:%s", rest.c_str());
        char* end = nullptr;
        errno = 0;
        // rest runs on past the value, but strtol stops at the "&": "12&x=1" gives 12.
        const long n = strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || errno == ERANGE) return {};  // not a number
        return std::to_string(n);
    }
    if (folder.empty()) return {};
    long count = 0;
    try {
        // Counts only entries directly in the folder, and only the lower-case extension.
        for (const auto& entry : fs::directory_iterator(fs::path(folder)))
            if (entry.is_regular_file() && entry.path().extension() == ".jpg") ++count;
    } catch (const fs::filesystem_error& e) {
        // Not fatal: the count reached so far is returned, which is 0 for a folder that could not
        // be opened.
        printf("General error: %s\n", e.what());
    }
    return std::to_string(count);
}

float StitchInfo::getFileSizeMB() const {
    bool hasEquals = false;
    std::string rest;
    if (!extraValue(extraInfo, "filesize", &hasEquals, &rest) || !hasEquals) return 0.0f;
    logInfo("pos:%s", rest.c_str());
    // Reading ends at the next "&", and a text without a number gives 0. "filesize=52428800" is 50
    // MiB.
    const double bytes = strtod(rest.c_str(), nullptr);
    return float(bytes * kBytesToMiB);
}

float getFolderSizeMB(const std::string& folder) {
    // Adds up only the files directly in the folder. When listing fails, the sum so far is
    // returned.
    uint64_t total = 0;
    try {
        for (const auto& entry : fs::directory_iterator(fs::path(folder)))
            if (entry.is_regular_file()) total += entry.file_size();
    } catch (const fs::filesystem_error& e) {
        printf("General error: %s\n", e.what());
    }
    return float(double(total) * kBytesToMiB);
}

std::string StitchInfo::getFileSizeText() const {
    double mib;
    // The presence of the key decides, not its value: "filesize" without "=" shows "0.00MB" and
    // the disk is not asked.
    if (!extraValue(extraInfo, "filesize")) {
        if (isJpg() || isVideo()) {
            std::error_code ec;
            const uint64_t bytes = fs::file_size(fs::path(url), ec);
            // On failure file_size returns the largest value of its type, so the error code must
            // be tested before the number is used.
            mib = ec ? 0.0 : double(bytes) * kBytesToMiB;
        } else {
            mib = getFolderSizeMB(url);
        }
    } else {
        mib = getFileSizeMB();
    }
    const char* unit = "MB";
    // Steps are powers of 1024: 1023 stays "1023.00MB" and 1536 becomes "1.50GB".
    if (mib / 1024.0 >= 1.0) {
        mib /= 1024.0;
        unit = "GB";
    }
    char text[64];
    snprintf(text, sizeof text, "%.2f%s", mib, unit);
    return text;
}

std::string StitchInfo::getCameraModeText() const {
    if (auto mode = extraValue(extraInfo, "cameramode")) return *mode;
    const std::string preview = getPreviewPath();
    if (isJpg()) {
        Exif::ExifInfo exif;
        return Exif::parseFromJpegFile(preview, exif) == Exif::kOk ? exif.Model : std::string();
    }
    // A descriptor preview such as "_15" stops here too, as the model is read only from a path
    // ending in ".mp4".
    if (!endsWithIgnoreCase(preview, ".mp4")) return {};
    std::string model, firmware, make, artist;
    int64_t firstFrame = 0;
    getModelFromMp4(preview.c_str(), &model, &firmware, &make, &artist, &firstFrame);
    return model;
}

std::string StitchInfo::getResolutionText() const {
    if (isUnstitched()) {
        // The height of a lens picture alone selects the size of the stitched panorama, so 2900
        // shows "5760*2880". A height not listed gives an empty text.
        switch (height) {
            case 1932:
            case 2000:
                return "3840*1920";
            case 2900:
                return "5760*2880";
            case 3868:
                return "7680*3840";
            case 5460:
                return "11968*5984";
            case 1220:
            case 1224:
                return "2560*1280";
            default:
                return {};
        }
    }
    // Heights from 5385 to 6583 show the nominal size; other stitched media show their real one.
    if (std::abs(height - 5984) < 600) return "11968*5984";
    return std::to_string(width) + "*" + std::to_string(height);
}

StitchInfo stitchInfoFromCommandLine(const CommandLine& options) {
    StitchInfo info;
    const std::vector<std::string> arguments = options.arguments();
    if (arguments.size() == 2 && !arguments[1].empty() && arguments[1][0] != '-') {
        std::error_code ec;
        // Made absolute because commitCommandLine later changes the working folder. An argument
        // that does not exist is ignored.
        if (fs::exists(arguments[1], ec)) info.url = fs::absolute(arguments[1], ec).lexically_normal().string();
    }
    // Read after the bare argument, so "i" wins when both are given.
    if (options.has("i")) info.url = options.getString("i");
    info.keyFramePath = options.getString("k");
    info.param = options.getString("p");
    info.templateText = options.getString("t");
    info.extraInfo = options.getString("v");
    // Comes last because it falls back to the final url.
    info.workDir = options.has("temp_dir") ? options.getString("temp_dir") : info.url;
    return info;
}

namespace {

// A relative path given on the command line is meant from the folder the user ran the program
// in; the change into the media's folder below would give it another meaning. Addresses and
// names that are no file here (a device, a list) stay as they are.
void resolveAgainstCurrentFolder(CommandLine& parsed, const char* name, bool mustExist) {
    if (!parsed.has(name)) return;
    const std::string value = parsed.getString(name);
    if (value.empty() || value.find("://") != std::string::npos) return;
    const fs::path path(value);
    if (path.is_absolute()) return;
    std::error_code ec;
    // Run from "/data", the value "clips/../a.mp4" becomes "/data/a.mp4".
    const fs::path resolved = (fs::current_path(ec) / path).lexically_normal();
    // A source must exist to be rewritten, so a device name stays as typed; output files may not
    // exist yet and are resolved regardless.
    if (ec || (mustExist && !fs::exists(resolved, ec))) return;
    parsed.set(name, resolved.string());
}

}  // namespace

void commitCommandLine(CommandLine& parsed) {
    resolveAgainstCurrentFolder(parsed, "i", true);
    resolveAgainstCurrentFolder(parsed, "o", false);
    resolveAgainstCurrentFolder(parsed, "k", false);
    gCommandLine.commit(parsed);
    // Replaces the whole record, so whatever getMp4Info had stored in it is gone until it runs
    // again.
    gStitchInfo = stitchInfoFromCommandLine(gCommandLine);

    // A source that is a list or an address simply fails to change folders.
    const std::string& url = gStitchInfo.url;
    if (url.empty()) return;
    std::error_code ec;
    const fs::path path(url);
    // A lens folder becomes the working folder itself; for a file it is the folder that holds it.
    // The error-code overloads keep a failure from throwing, and the working folder then stays as
    // it was.
    if (fs::is_directory(path, ec)) {
        fs::current_path(path, ec);
    } else if (path.has_parent_path()) {
        fs::current_path(path.parent_path(), ec);
    }
}

void parseCommandLine(int argc, char** argv) {
    // Parsing fills a local object first; the globals change only in the commit.
    CommandLine parsed;
    parsed.prepare(argc, argv);
    commitCommandLine(parsed);
}

}  // namespace StitchVideo
