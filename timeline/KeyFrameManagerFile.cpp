// The key-frame text file: one "key=value;..." line per key frame after a head line, then the
// AI-tracking samples. Numbers are always in the C forms ("." as decimal point, no grouping),
// whatever the process locale. UI thread.
#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "base/Log.h"
#include "base/SafeReplace.h"
#include "timeline/KeyFrameManager.h"

namespace Editor {

namespace {

// Switches the calling thread to the C locale for number formatting and parsing.
class CNumericScope {
public:
    CNumericScope() {
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (cLocale) mPrevious = uselocale(cLocale);
    }
    ~CNumericScope() {
        if (mPrevious) uselocale(mPrevious);
    }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t mPrevious = static_cast<locale_t>(nullptr);
};

// strtoll rules: leading blanks and trailing text are ignored; no digits or out of range fail.
bool parseInt64(const std::string& text, int64_t& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    value = v;
    return true;
}

bool parseFloat(const std::string& text, float& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    value = v;
    return true;
}

// Splits at every "=" and ";" and pairs the pieces as key, value, key, ...; the later of two
// equal keys wins, an unpaired last piece is dropped, an empty remainder is no piece.
std::map<std::string, std::string> splitPairs(const std::string& line) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t at = line.find_first_of("=;", start);
        if (at == std::string::npos) {
            if (start < line.size()) pieces.push_back(line.substr(start));
            break;
        }
        pieces.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    std::map<std::string, std::string> pairs;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) pairs[pieces[i]] = pieces[i + 1];
    return pairs;
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    out.append(big.data(), static_cast<size_t>(n));
}

}  // namespace

void KeyFrameManager::save() {
    if (mFilePath.empty()) return;
    // The open key frame is finished before anything is written: its own auto-save writes this
    // same file, and the list written must be the one after it.
    if (mEditingKeyFrame) stopAddKeyFrame();

    std::error_code error;
    if (mKeyFrames.empty()) {
        std::filesystem::remove(mFilePath, error);
        if (error) {
            logError("KeyFrameManager remove file failed [%d %s]: %s", error.value(), error.message().c_str(),
                     mFilePath.c_str());
        }
        return;
    }

    std::string text;
    {
        CNumericScope cNumbers;
        text = "type=head;desc=" + mDescription + "\n";
        for (const KeyFrame& k : mKeyFrames) {
            const KeyFrameTypeInfo* info = typeInfo(k.type);
            // Sensor-event ranges are made by the export view per run; kinds without a short name
            // have no line.
            if (k.type == KEYFRAME_SENSOR_EVENT || !info) continue;
            appendf(text, "type=%s;wid=%u;t0=%lld;t1=%lld", info->name.c_str(),
                    static_cast<unsigned>(static_cast<uint16_t>(k.wid)), static_cast<long long>(k.t0),
                    static_cast<long long>(k.t1));
            if (k.trans != 3) appendf(text, ";trans=%d", k.trans);
            for (size_t i = 0; i < info->params.size() && i < KEYFRAME_PARAM_COUNT; ++i) {
                appendf(text, ";%s=%f", info->params[i].c_str(), static_cast<double>(k.params[i]));
            }
            text += '\n';
        }
        for (int window = 0; window < 4; ++window) {
            for (const KeyFrameBase& s : mTrackSamples[window]) {
                appendf(text, "type=tkdt;wid=%d;t0=%lld;t1=%lld;rx=%g;ry=%g;rz=%g\n", window,
                        static_cast<long long>(s.t0), static_cast<long long>(s.t1),
                        static_cast<double>(s.params[0]), static_cast<double>(s.params[1]),
                        static_cast<double>(s.params[2]));
            }
        }
    }

    // Replaced whole, so a crash or a full disk leaves the previous file, and two managers
    // saving this path at once each write a temporary of their own.
    logInfo("KeyFrameManager save file : %s", mFilePath.c_str());
    replaceFileContents(mFilePath, text);
}

bool KeyFrameManager::read(const std::string& source, const std::string& savePath) {
    mFilePath = savePath;
    clear();

    std::error_code error;
    const bool isFile = !source.empty() && std::filesystem::exists(source, error);
    std::string text;
    if (isFile) {
        logInfo("KeyFrameManager read %s", source.c_str());
        FILE* file = std::fopen(source.c_str(), "r");
        bool ok = file != nullptr;
        if (file) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
            ok = !std::ferror(file);
            std::fclose(file);
        }
        if (!ok) {
            int e = errno;
            // Saving stays off: an empty list saved now would delete the file that was not read.
            logError("KeyFrameManager read failed [%d %s]: %s", e, std::strerror(e), source.c_str());
            mFilePath.clear();
            publishSnapshot();
            return false;
        }
    } else {
        logInfo("KeyFrameManager template string %s", source.c_str());
        text = source;
    }

    {
        CNumericScope cNumbers;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            parseLine(line);
            start = end + 1;
        }
    }
    publishSnapshot();
    return true;
}

void KeyFrameManager::parseLine(const std::string& line) {
    const std::map<std::string, std::string> pairs = splitPairs(line);
    auto value = [&](const char* key) -> const std::string* {
        auto it = pairs.find(key);
        return it == pairs.end() ? nullptr : &it->second;
    };

    const std::string* type = value("type");
    if (type && *type == "head") {
        const std::string* desc = value("desc");
        mDescription = desc ? *desc : std::string();
    }

    int64_t trans = 3;
    if (const std::string* text = value("trans")) {
        // The value is read behind a "0", so an empty value or one that starts with a sign gives 0.
        if (!parseInt64("0" + *text, trans)) return;
    }
    // Only the four curves exist; another index (hand-edited file) takes the default curve.
    if (trans < 0 || trans > 3) trans = 3;

    if (!type) return;
    auto named = mTypeByName.find(*type);
    if (named == mTypeByName.end()) return;
    const KeyFrameTypeInfo& info = mTypes.at(named->second);

    KeyFrameBase k;
    k.type = named->second;
    k.point = info.point;
    k.trans = static_cast<int32_t>(trans);
    const std::string* t0 = value("t0");
    const std::string* t1 = value("t1");
    if (!t0 || !t1 || !parseInt64(*t0, k.t0) || !parseInt64(*t1, k.t1)) return;
    if (const std::string* wid = value("wid")) {
        int64_t w;
        if (!parseInt64(*wid, w)) return;
        k.wid = static_cast<int16_t>(w);  // kept in 16 bits: 65535 reads back as -1
    }

    if (k.type == KEYFRAME_TRACK_DATA) {
        for (int i = 0; i < 3; ++i) {
            const std::string* angle = value(info.params[i].c_str());
            if (!angle || !parseFloat(*angle, k.params[i])) return;
        }
        if (k.wid >= 0 && k.wid <= 3) mTrackSamples[k.wid].push_back(k);
        return;
    }
    for (size_t i = 0; i < info.params.size() && i < KEYFRAME_PARAM_COUNT; ++i) {
        if (const std::string* text = value(info.params[i].c_str())) {
            if (!parseFloat(*text, k.params[i])) return;
        }
    }
    mKeyFrames.emplace_back(k);
}

}  // namespace Editor
