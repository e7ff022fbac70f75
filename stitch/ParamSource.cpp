/*
 * Finds lens-parameter text and keeps it either as the current text or in a process-wide cache.
 * getParamFromMedia tries its sources in a fixed order and hands files to loadParamFile, while
 * readParamFile and getParamFromDevice return text without touching the current one. The file
 * readers share readFirstWord, so text after the first whitespace is ignored.
 */
#include "stitch/ParamSource.h"

#include <fstream>
#include <mutex>

#include "base/Log.h"
#include "stitch/BuiltinParamTexts.h"
#include "stitch/CameraRoot.h"
#include "stitch/MediaMetadata.h"

std::string gStitchParamText;

namespace {

// The first whitespace-delimited word of a file; false when it cannot be opened.
bool readFirstWord(const std::string& path, std::string& word) {
    std::ifstream file(path);
    if (!file) return false;
    std::string first;
    // An empty file still counts as opened: the result is true and word keeps its old value.
    if (file >> first) word = first;
    return true;
}

// A lens-parameter text begins with the header letters "PE".
bool isParamText(const std::string& text) {
    return text.size() >= 2 && text[0] == 'P' && text[1] == 'E';
}

}  // namespace

std::string getParamFromDevice() {
    static std::mutex fillLock;
    static std::string cache;
    static bool filled = false;
    std::lock_guard<std::mutex> lock(fillLock);
    if (!filled) {
        // Set before reading, so the search runs once per process even when neither file opens.
        filled = true;
        const std::string efs = orvex::cameraPath("/efs/param.txt");
        const std::string sdcard = orvex::cameraPath("/sdcard/param.txt");
        // The second path is tried only if the first cannot be opened; a first file that opens but
        // is empty leads to the built-in text.
        if (readFirstWord(efs, cache) || readFirstWord(sdcard, cache))
            logInfo("load param from device: %s", cache.c_str());
        else
            logError("param.txt not exist");
        // Either header letter alone keeps the camera's text; the mesh checks both.
        if (cache.size() < 2 || (cache[0] != 'P' && cache[1] != 'E')) {
            cache = builtinDeviceParamText();
            logError("use default param");
        }
    }
    return cache;
}

bool loadParamFile(const char* path) {
    const std::string file = path ? path : "";
    // A null path has become an empty name, which fails to open and leaves the current text alone.
    if (!readFirstWord(file, gStitchParamText)) {
        logError("getParamFromMedia open failed: %s", file.c_str());
        return false;
    }
    logInfo("load param from param file: %s %s", file.c_str(), gStitchParamText.c_str());
    return true;
}

bool readParamFile(const std::string& path, std::string& text) {
    std::string word;
    if (!readFirstWord(path, word) || !isParamText(word)) return false;
    text = word;
    return true;
}

bool getParamFromMedia(const char* media) {
    const std::string m = media ? media : "";
    if (isParamText(m)) {
        gStitchParamText = m;
        return true;
    }
    const size_t dot = m.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : m.substr(dot);
    // The extension tests are case-sensitive: "clip.MP4" goes straight to the metadata.
    if (extension == ".txt") return loadParamFile(m.c_str());
    if (extension == ".mp4") {
        const size_t slash = m.find_last_of("/\\");
        // For "/a/clip.mp4" this is "/a/param.txt"; if that cannot be opened, the metadata is
        // tried next.
        const std::string beside = (slash == std::string::npos ? m : m.substr(0, slash)) + "/param.txt";
        if (std::ifstream(beside)) return loadParamFile(beside.c_str());
    }
    const char* fromMetadata = getZuStitchParamC(m.c_str());
    if (fromMetadata && *fromMetadata) {
        gStitchParamText = fromMetadata;
        logInfo("load param from media: %s", gStitchParamText.c_str());
        return true;
    }
    logError("media has no param: %s", m.c_str());
    return false;
}
