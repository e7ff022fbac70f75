/*
 * Turns a logo file into a GL texture and chooses the mesh text it is drawn over. The two halves
 * share no state: loading reads the file, drops its header, decodes the rest and uploads it, while
 * the mesh side resolves an index from the camera's settings and looks up the text. A failed load
 * leaves the texture name at 0, and a failed index lookup ends at entry 0.
 */
#include "views/PanoramaWatermark.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/Log.h"
#include "gl/ProgramBase.h"
#include "stitch/BuiltinParamTexts.h"
#include "stitch/CameraRoot.h"

namespace Editor {

namespace {

constexpr size_t kHeaderBytes = 256;
constexpr int kLogoSide = 512;

// Falls back to the current directory when the link to the executable cannot be read.
std::string programFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "./";
    return exe.parent_path().string() + "/";
}

// The "LOGO_SIZE" value of the properties file, -1 when there is none or it is not a number.
int logoSizeProperty() {
    std::ifstream in(orvex::cameraPath("/efs/common.properties"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        // Without an equals sign substr takes the whole line, so a bare "LOGO_SIZE" matches too
        // and gives -1 below. The first matching line decides; a space before the sign prevents a
        // match.
        if (line.substr(0, equals) != "LOGO_SIZE") continue;
        if (equals == std::string::npos) return -1;
        const std::string value = line.substr(equals + 1);
        char* end = nullptr;
        const long index = std::strtol(value.c_str(), &end, 10);
        // strtol stops at the first non-digit, so "5" followed by a carriage return still reads 5,
        // while "abc" leaves end at the start.
        if (end == value.c_str()) return -1;
        // The range is checked as long, before narrowing, so a huge number cannot wrap into a
        // valid index.
        return index < 0 || index >= kWatermarkParamTextCount ? -1 : static_cast<int>(index);
    }
    return -1;
}

}  // namespace

void loadWatermark(GLuint& texture) {
    loadWatermarkFrom(programFolder() + "setting", texture);
}

void loadWatermarkFrom(const std::string& path, GLuint& texture) {
    checkGlError("ThreadOpticalFlow loadWatermark begin");
    std::vector<uint8_t> bytes;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logError("loadWatermark error: fopen failed %s", path.c_str());
    } else {
        std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.size() <= kHeaderBytes)
            logError("loadWatermark error: file is too short");
        else
            bytes.assign(all.begin() + kHeaderBytes, all.end());
    }
    // Released before decoding, so a failed load does not keep the previous picture.
    releaseTexture(texture);
    if (!bytes.empty()) {
        cv::Mat picture;
        try {
            picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
            if (!picture.empty() && picture.channels() == 4 && picture.depth() == CV_8U)
                cv::cvtColor(picture, picture, cv::COLOR_BGRA2RGBA);
        } catch (const cv::Exception& e) {
            logError("loadWatermark error: %s", e.what());
            picture.release();
        }
        // The upload reads 512 x 512 x 4 bytes in one run, so the size, the format and gapless
        // rows must all hold first.
        if (picture.cols == kLogoSide && picture.rows == kLogoSide && picture.channels() == 4 &&
            picture.depth() == CV_8U && picture.isContinuous()) {
            texture = createTextureObject(GL_LINEAR);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kLogoSide, kLogoSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         picture.data);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    checkGlError("ThreadOpticalFlow loadWatermark end");
}

int watermarkSizeIndex() {
    std::ifstream setting(orvex::cameraPath("/sdcard/Watermarks/setting"), std::ios::binary);
    if (setting) {
        unsigned char b[4] = {0, 0, 0, 0};
        int32_t value = -1;
        // Built byte by byte, so the host's byte order does not matter: 05 00 00 00 gives 5. A
        // failed seek or short read keeps -1, which moves on to the properties file.
        if (setting.seekg(252) && setting.read(reinterpret_cast<char*>(b), 4))
            value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                         uint32_t(b[3]) << 24);
        if (value >= 0 && value < kWatermarkParamTextCount) return value;
    }
    const int index = logoSizeProperty();
    return index >= 0 && index < kWatermarkParamTextCount ? index : 0;
}

const char* watermarkMeshParamOf(int index) {
    // The library has texts for 0..26 only; a null text would reach the mesh builder.
    const char* text = watermarkParamText(index);
    return text ? text : watermarkParamText(0);
}

const char* getWatermarkMeshParam() {
    return watermarkMeshParamOf(watermarkSizeIndex());
}

}  // namespace Editor
