#pragma once
// The 2-D logo laid over exported flat frames, and how it is chosen. The user's choice of place
// (or none), separately for photos and videos, is an empty marker file in the "Watermarks" folder
// of the per-user data folder, named "watermark_" + "video" or "picture" + "_type" + N + ".png";
// the picture is an embedded logo whose variant follows the camera model of the media and the
// interface language. The export view owns one logo over its views, reloads it for each output
// size (updateWatermarkLogo) and shows it only when it draws off-screen for a flat output.
//
// The watermark settings (panels/WatermarkPanel) write the marker files; without a marker the
// logo stays hidden.
//
// Threads: UI thread only, its GL context current (the logo owns a GL texture).
#include <string>

#include <opencv2/core.hpp>

#include "ui/ImageBase.h"
#include "ui/TextureCache.h"
#include "ui/UIBase.h"

namespace Editor {

class ImageLabel;

class WatermarkLogo : public UIBase {
public:
    // Covers its parent; no picture and no place until loadWatermarkTexture.
    explicit WatermarkLogo(UIBase* parent);
    // Deletes the picture's texture.
    ~WatermarkLogo() override;
    WatermarkLogo(const WatermarkLogo&) = delete;
    WatermarkLogo& operator=(const WatermarkLogo&) = delete;

    // Shown only while a place is chosen (type above 0).
    void setVisible(bool visible) override;

    ImageLabel* mLabel = nullptr;     // the picture, anchored at the chosen place
    ImageBase::TextureInfo mPicture;  // the picture's texture (0: none) and its size in pixels
    int mType = 0;                    // place: 0 none, 1 to 5 (table in the .cpp), 6 keeps the place
};

// The place chosen for a media kind: the first N of 1 to 6 whose marker file exists in `folder`
// (which ends with a separator); 0 when there is none or the folder is missing.
int loadWatermarkLogo(const std::string& folder, bool isVideo);

// The logo picture, RGBA, for a camera variant ("v5", "v3", "v2" or empty), in the interface
// language (Chinese or English); empty when it does not rasterise.
cv::Mat loadWatermarkLogoImage(const std::string& variant);

// The camera variant of a media: "v5", "v3" or "v2" when its camera model (a photo's EXIF, an
// MP4's camera box) contains "V5", "V3" or "V2", in that order; else empty.
std::string watermarkVariant(const std::string& mediaPath);

// Loads the logo for an output of that kind and size (pixels): its place from the marker files,
// its picture for the media's camera, its size and margin from the output's height.
void loadWatermarkTexture(WatermarkLogo& logo, bool isVideo, int outputWidth, int outputHeight,
                          const std::string& mediaPath);

}  // namespace Editor
