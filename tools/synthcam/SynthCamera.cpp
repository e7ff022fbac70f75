/*
 * Turns one two-lens parameter record into a pair of ray-tracing lenses and writes their photos.
 * init must succeed first, because it fills the radius tables that setBaseline and writePhoto
 * trace rays through. It also keeps the record both plain and enciphered, and writePhoto puts one
 * of the two beside the images.
 */
#include "SynthCamera.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "LensRecord.h"
#include "ParamCipher.h"
// Only the key: the camera enciphers its text under the same default key as the program.
#include "stitch/StitchSettings.h"

namespace synthcam {

bool writeImage(const std::string& path, const cv::Mat& image) {
    std::vector<int> options = {cv::IMWRITE_PNG_COMPRESSION, 1};
    bool ok = false;
    // imwrite can fail by throwing or by returning false; ok stays false after a throw, so both
    // reach the check below.
    try {
        ok = cv::imwrite(path, image, options);
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "synthcam: %s\n", e.what());
    }
    if (!ok) std::fprintf(stderr, "synthcam: cannot write %s\n", path.c_str());
    return ok;
}

bool SynthCamera::init(const std::string& record, int lensProtected) {
    mPlain = record.empty() ? std::string(kSynthRecord) : record;
    for (int i = 0; i < 2; ++i) {
        LensRecord values;
        if (!values.parse(mPlain, i) || !mLenses[i].init(values, i, lensProtected)) return false;
    }
    std::string hex;
    if (!encipherParamText(mPlain, reinterpret_cast<const uint8_t*>(kDefaultParamCipherKey), hex))
        return false;
    mStored = kSynthHeader + hex;
    return true;
}

void SynthCamera::setBaseline(double metres) {
    for (SynthLens& lens : mLenses) {
        // The axis does not depend on the lens position, so a second call replaces the earlier
        // baseline rather than adding to it; 0.06 puts each lens 0.03 m out.
        const Vec3 a = lens.axis();
        lens.setPosition({a[0] * metres / 2, a[1] * metres / 2, a[2] * metres / 2});
    }
}

bool SynthCamera::writePhoto(const std::string& dir, SceneKind kind, int size, int ss, bool plainParam,
                             const NearObject* near) const {
    std::error_code error;
    // A folder that cannot be created surfaces as a failed image write below.
    std::filesystem::create_directories(dir, error);
    for (int i = 0; i < 2; ++i)
        if (!writeImage(dir + "/lens" + std::to_string(i) + ".png", mLenses[i].render(kind, size, ss, near)))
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
