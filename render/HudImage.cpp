/*
 * Turns an embedded HUD image into a GL texture: load finds the encoded bytes by id, decodes them
 * with OpenCV, converts them to RGBA and uploads them.
 */
#include "render/HudImage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "assets/HudImages.h"
#include "base/Log.h"
#include "gl/ProgramBase.h"

void HudImage::load(int newId) {
    if (newId == id) return;
    // The id is recorded before decoding, so an image that fails is not decoded again on each call
    // with the same id.
    id = newId;
    releaseTexture(texture);
    const auto it = gHudImages.find(newId);
    if (it == gHudImages.end() || it->second.empty()) return;
    const auto* descriptor = it->second.front();
    cv::Mat rgba;
    try {
        const cv::Mat bytes(1, static_cast<int>(descriptor->size), CV_8U,
                            const_cast<unsigned char*>(descriptor->data));
        const cv::Mat image = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        if (image.empty()) {
            logError("HudImage::load: image %d cannot be decoded", newId);
            return;
        }
        if (image.channels() == 4) {
            // OpenCV decodes colour as BGR, while the upload below declares RGBA.
            cv::cvtColor(image, rgba, cv::COLOR_BGRA2RGBA);
        } else if (image.channels() == 3) {
            cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA);
        } else {
            cv::cvtColor(image, rgba, cv::COLOR_GRAY2RGBA);
        }
    } catch (const cv::Exception& e) {
        logError("HudImage::load: image %d: %s", newId, e.what());
        return;
    }
    // Loading resets the draw size to the image's own, so a caller's custom size must be set
    // afterwards.
    width = drawWidth = rgba.cols;
    height = drawHeight = rgba.rows;
    texture = createTextureObject(GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, drawWidth, drawHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void HudImage::release() {
    releaseTexture(texture);
}
