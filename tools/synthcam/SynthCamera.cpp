#include "SynthCamera.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "stitch/AES.h"
#include "stitch/BuiltinParamTexts.h"
#include "stitch/LensParams.h"

namespace synthcam {

namespace {

// The plain text of a stored text (header and cipher hex) under the default key.
std::string decipherStored(const std::string& stored) {
    return decipherParamText(*createAes(nullptr), stored.substr(16));
}

}  // namespace

bool writeImage(const std::string& path, const cv::Mat& image) {
    std::vector<int> options = {cv::IMWRITE_PNG_COMPRESSION, 1};
    bool ok = false;
    try {
        ok = cv::imwrite(path, image, options);
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "synthcam: %s\n", e.what());
    }
    if (!ok) std::fprintf(stderr, "synthcam: cannot write %s\n", path.c_str());
    return ok;
}

bool SynthCamera::init(const std::string& record, int lensProtected) {
    if (record.empty()) {
        mStored = builtinDeviceParamText();
        mPlain = decipherStored(mStored);
    } else {
        mPlain = record;
        mStored = std::string(kSynthHeader) + EncryptorString(record.c_str());
    }
    for (int i = 0; i < 2; ++i)
        if (!mLenses[i].init(mPlain, i, lensProtected)) return false;
    return true;
}

bool SynthCamera::writePhoto(const std::string& dir, SceneKind kind, int size, int ss,
                             bool plainParam) const {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (int i = 0; i < 2; ++i)
        if (!writeImage(dir + "/lens" + std::to_string(i) + ".png", mLenses[i].render(kind, size, ss)))
            return false;
    std::ofstream param(dir + "/param.txt");
    param << (plainParam ? mPlain : mStored) << "\n";
    if (!param) {
        std::fprintf(stderr, "synthcam: cannot write %s/param.txt\n", dir.c_str());
        return false;
    }
    return true;
}

}  // namespace synthcam
