/*
 * Finds the chosen logo place, draws the fitting picture into a GL texture and positions it for
 * one output size. loadWatermarkTexture runs the whole path: camera variant from the media, place
 * from the marker files, picture from the embedded resources, then upload, size and anchor. The
 * place it stores in mType also decides whether setVisible can show the logo, so a caller loads
 * first and shows afterwards. The label keeps a pointer to the logo's own mPicture, which is
 * refilled in place on a reload.
 */
#include "export/WatermarkLogo.h"

#include <GLES3/gl3.h>

#include <filesystem>
#include <system_error>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/UserDataFolder.h"
#include "gl/ProgramBase.h"
#include "stitch/CameraInfo.h"
#include "stitch/ExifReader.h"
#include "ui/ImageLabel.h"

namespace Editor {

namespace {

int deviceForm() {
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

// The registry variant of the device form: 0 camera screen, 1 phone forms, 2 the others.
int registryVariant() {
    // The camera screen bit is tested first, so a form that also carries a phone bit still gets
    // variant 0.
    const int form = deviceForm();
    if ((form & FORM_CAMERA_SCREEN) != 0) return 0;
    if ((form & (FORM_ANDROID | FORM_IOS | FORM_HARMONY)) != 0) return 1;
    return 2;
}

// Where the marker files are looked for (with a trailing separator).
std::string watermarkFolder() {
    // The names are joined without adding a separator, so the data folder's text has to end with
    // one. Outside the camera screen form, a missing "Watermarks" folder makes the data folder
    // itself the place to search.
    const std::string data = getUserDataFolder();
    if (data.empty()) return "./Watermarks/";
    const std::string folder = data + "Watermarks/";
    if ((deviceForm() & FORM_CAMERA_SCREEN) != 0) return folder;
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : data;
}

// The zeroed size matters as well: loadWatermarkTexture reads a height of 0 as no picture and
// gives the label no width.
void deleteTexture(ImageBase::TextureInfo& picture) {
    GLuint texture = picture.texture;
    releaseTexture(texture);
    picture.texture = 0;
    picture.width = picture.height = 0;
}

}  // namespace

WatermarkLogo::WatermarkLogo(UIBase* parent) : UIBase(parent) {
    mLabel = new ImageLabel(this);
    mVisible = false;
}

WatermarkLogo::~WatermarkLogo() {
    // The label only points at the picture.
    delete mLabel;
    deleteTexture(mPicture);
}

void WatermarkLogo::setVisible(bool visible) {
    // A refused request is not remembered. After a later load finds a place, setVisible(true) has
    // to be called again.
    UIBase::setVisible(visible && mType != 0);
}

int loadWatermarkLogo(const std::string& folder, bool isVideo) {
    logInfo("loadWatermarkLogo dirName[%s]", folder.c_str());
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return 0;
    checkGlError("ThreadOpticalFlow loadWatermarkLogo begin");
    const std::string kind = isVideo ? "video" : "picture";
    // The lowest number wins, so a leftover type 2 marker hides a newly added type 5; whoever
    // changes the place must remove the old marker.
    for (int type = 1; type <= 6; ++type) {
        const std::string name = folder + "watermark_" + kind + "_type" + std::to_string(type) + ".png";
        if (std::filesystem::exists(name, error)) {
            logInfo("loadWatermarkLogo filename:%s", name.c_str());
            return type;
        }
    }
    return 0;
}

cv::Mat loadWatermarkLogoImage(const std::string& variant) {
    std::string name = "watermark_dialog_logo";
    if (!variant.empty()) name += "_" + variant;
    // Any language without "zh" gets the English picture: variant "v5" then looks up
    // "watermark_dialog_logo_v5_en".
    if (gLanguage.find("zh") == std::string::npos) name += "_en";
    const auto id = gTextureNames.find(name);
    const ResourceDescriptor* svg =
        id == gTextureNames.end() ? nullptr : ResourceRegistry::find(id->second, registryVariant());
    if (!svg) {
        logError("loadWatermarkLogoImage: no image %s", name.c_str());
        return {};
    }
    return rasterizeSvg(reinterpret_cast<const char*>(svg->data), 1.0f, 0);
}

std::string watermarkVariant(const std::string& mediaPath) {
    std::string model;
    if (mediaPath.find(".jpg") != std::string::npos) {
        Exif::ExifInfo exif;
        // A photo whose EXIF cannot be parsed leaves the model empty and so gets the logo without
        // a variant.
        if (Exif::parseFromJpegFile(mediaPath, exif) == Exif::kOk) model = exif.Model;
    } else {
        getModelFromMp4(mediaPath.c_str(), &model, nullptr, nullptr, nullptr, nullptr);
    }
    if (model.find("V5") != std::string::npos) return "v5";
    if (model.find("V3") != std::string::npos) return "v3";
    if (model.find("V2") != std::string::npos) return "v2";
    return {};
}

void loadWatermarkTexture(WatermarkLogo& logo, bool isVideo, int outputWidth, int outputHeight,
                          const std::string& mediaPath) {
    const std::string variant = watermarkVariant(mediaPath);
    logo.mType = loadWatermarkLogo(watermarkFolder(), isVideo);
    ImageLabel& label = *logo.mLabel;
    // Empties the label before the place is checked, so a logo without a place draws no old
    // picture. Its texture then stays in mPicture until a later load with a place, or the
    // destructor, deletes it.
    label.texture = nullptr;
    label.updateLayout();
    if (logo.mType <= 0) return;

    const cv::Mat picture = loadWatermarkLogoImage(variant);
    // Frees the previous texture before its id is overwritten, since the logo is reloaded for each
    // output size. If no new picture was made, mPicture stays zeroed.
    deleteTexture(logo.mPicture);
    if (!picture.empty()) {
        const GLuint texture = createTextureObject(GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.cols, picture.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.data);
        // Unpack alignment is state of the whole context, so it goes back to GL's default of 4 for
        // later uploads.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        logo.mPicture.texture = texture;
        logo.mPicture.width = uint32_t(picture.cols);
        logo.mPicture.height = uint32_t(picture.rows);
    }
    label.texture = &logo.mPicture;

    // The logo's height and its margin follow the output's height, in 1080ths (1920ths for an
    // upright output), in points.
    const float h = float(outputHeight);
    float logoHeight = 0, margin = 0;
    // A 1920 x 1080 output gives a logo 133 pixels high with a margin of 30, and so does 1080 x
    // 1920; a 1080 square gives 107 and 30.
    if (outputWidth > outputHeight) {
        logoHeight = h * 133 / 1080;
        margin = h * 30 / 1080;
    } else if (outputWidth == outputHeight) {
        logoHeight = h * 107 / 1080;
        margin = h * 30 / 1080;
    } else {
        logoHeight = h * 133 / 1920;
        margin = h * 30 / 1920;
    }
    logoHeight /= UI_SCALE;
    margin /= UI_SCALE;
    label.mHeight = int(logoHeight);
    // Scales from the height before truncation: at 66.5 points, a 256 x 64 picture becomes 266
    // wide, not 264.
    label.mWidth = logo.mPicture.height > 0
                       ? int(logoHeight / float(logo.mPicture.height) * float(logo.mPicture.width))
                       : 0;
    const int m = int(margin);
    // On an upright output the upper places hang from 81.25% of the height: 1560 of 1920 pixels.
    const float top = outputHeight > outputWidth ? 0.8125f : 1.0f;
    struct Place {
        float x, y;
        int posX, posY;
    };
    Place place{};
    // Each place is an anchor, as fractions of the parent, and an offset that leads inwards from
    // it, hence the minus signs at x = 1 and at top.
    switch (logo.mType) {
        case 1:
            place = {0.5f, 0, 0, m};
            break;
        case 2:
            place = {1, 0, -m, m};
            break;
        case 3:
            place = {0, 0, m, m};
            break;
        case 4:
            place = {1, top, -m, -m};
            break;
        case 5:
            place = {0, top, m, -m};
            break;
        default:  // 6: the place stays as it was
            // The picture and size have already changed, so the layout is still refreshed although
            // anchor and offset are kept.
            label.updateLayout();
            return;
    }
    label.mPosX = place.posX;
    label.mPosY = place.posY;
    // Equal x anchors and equal y anchors make a single point, which leaves the label's extent to
    // mWidth and mHeight.
    label.setRect(UIRect(place.x, place.x, place.y, place.y), UIRect(0, 0, 0, 0));
    label.updateLayout();
}

}  // namespace Editor
