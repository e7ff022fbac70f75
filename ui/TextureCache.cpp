#include "ui/TextureCache.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "gl/ProgramBase.h"

std::map<int32_t, Editor::ImageBase::TextureInfo> gTextureCache;

namespace {

int32_t formFlags() {
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

// Which of an image's three files serves the current form: the camera's own screen, the phone
// forms, everything else.
int imageVariant() {
    const int32_t form = formFlags();
    if (form & FORM_CAMERA_SCREEN) return 0;
    if (form & (FORM_ANDROID | FORM_IOS | FORM_HARMONY)) return 1;
    return 2;
}

// Pixels per natural image pixel: raster files are drawn at their size times this.
float formScale() {
    const int32_t form = formFlags();
    if (form & FORM_CAMERA_SCREEN) return 1.0f;
    if (form & FORM_DESKTOP) return UI_SCALE;
    return UI_SCALE * 0.5f;
}

// A requested width in layout points as drawable pixels, halves away from zero.
int scaledWidth(int width) {
    return static_cast<int>(std::lround(static_cast<float>(width) * UI_SCALE));
}

// Fills level 0 of the bound texture with tightly packed RGBA rows, top row first.
void uploadRgba(const cv::Mat& image) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.cols, image.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    checkGlError("TextureCache upload");
}

// Decodes a PNG, JPEG or WebP file into 8-bit RGBA; empty when the bytes do not decode into an
// 8-bit colour image (OpenCV's exceptions stay inside this function).
cv::Mat decodeRaster(const ResourceDescriptor& descriptor) {
    try {
        cv::Mat bytes(1, static_cast<int>(descriptor.size), CV_8U,
                      const_cast<unsigned char*>(descriptor.data));
        cv::Mat image = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        if (image.empty() || image.depth() != CV_8U || (image.channels() != 3 && image.channels() != 4))
            return cv::Mat();
        // BGR or BGRA to RGBA; three channels get alpha 255.
        cv::cvtColor(image, image, cv::COLOR_BGRA2RGBA);
        return image;
    } catch (const cv::Exception& e) {
        logError("TextureCache decode failed: %s", e.what());
        return cv::Mat();
    }
}

}  // namespace

Editor::ImageBase::TextureInfo* TextureCache::getTexture(unsigned resourceId, int width) {
    // Unsigned arithmetic wraps where the signed form would overflow; the key is the same bits.
    const int32_t key = static_cast<int32_t>(resourceId + 65536u * static_cast<unsigned>(width));
    auto found = gTextureCache.find(key);
    if (found != gTextureCache.end()) return &found->second;

    const ResourceDescriptor* descriptor =
        ResourceRegistry::find(static_cast<int>(resourceId), imageVariant());
    if (!descriptor) return nullptr;

    Editor::ImageBase::TextureInfo& record = gTextureCache[key];
    record.ninePatch = descriptor->ninePatch != 0;
    record.texture = createTextureObject(GL_LINEAR);

    const float scale = formScale();
    if (detectImageFormat(*descriptor) == ImageFormat::Svg) {
        cv::Mat image =
            rasterizeSvg(reinterpret_cast<const char*>(descriptor->data), scale, scaledWidth(width));
        if (image.empty()) return &record;
        record.width = static_cast<uint32_t>(image.cols);
        record.height = static_cast<uint32_t>(image.rows);
        uploadRgba(image);
        return &record;
    }

    cv::Mat image = decodeRaster(*descriptor);
    if (image.empty()) {
        // Kept like an SVG that does not parse: size 0, a texture without storage, no retry.
        logError("TextureCache: image %u does not decode", resourceId);
        return &record;
    }
    if (width != 0) {
        const int w = scaledWidth(width);
        record.width = static_cast<uint32_t>(w);
        record.height = static_cast<uint32_t>(static_cast<int64_t>(w) * image.rows / image.cols);
    } else {
        record.width = static_cast<uint32_t>(static_cast<float>(image.cols) * scale);
        record.height = static_cast<uint32_t>(static_cast<float>(image.rows) * scale);
    }
    uploadRgba(image);
    return &record;
}

void TextureCache::eraseTree() {
    for (auto& [key, record] : gTextureCache) {
        if (record.texture != 0) {
            GLuint texture = record.texture;
            glDeleteTextures(1, &texture);
        }
    }
    gTextureCache.clear();
}

cv::Mat rasterizeSvg(const char* svg, float scale, int width) {
    if (!svg) return cv::Mat();
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg), std::strlen(svg), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return cv::Mat();
    }
    rsvg_handle_set_dpi(handle, 96.0);

    // The document's size in pixels: its width and height, or its view box when it has none.
    double svgWidth = 0, svgHeight = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &svgWidth, &svgHeight)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength lengthW, lengthH;
        RsvgRectangle viewBox;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lengthW, &hasHeight, &lengthH, &hasViewBox,
                                             &viewBox);
        if (hasViewBox) {
            svgWidth = viewBox.width;
            svgHeight = viewBox.height;
        }
    }
    if (!(svgWidth > 0) || !(svgHeight > 0)) {
        g_object_unref(handle);
        return cv::Mat();
    }

    // Single-precision sizes, so that a width that fits exactly (24 points of a 40-pixel image at
    // UI scale 1.5) gives whole rows instead of one row less.
    const float docWidth = static_cast<float>(svgWidth);
    const float docHeight = static_cast<float>(svgHeight);
    if (width != 0) scale = static_cast<float>(width) / docWidth;
    const int cols = width != 0 ? width : static_cast<int>(docWidth * scale);
    const int rows = static_cast<int>(docHeight * scale);
    if (cols <= 0 || rows <= 0) {
        g_object_unref(handle);
        return cv::Mat();
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols, rows);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(docWidth * scale),
                                 static_cast<double>(docHeight * scale)};
    const gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    cv::Mat image;
    if (drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        // Cairo's pixels are native-endian 32-bit premultiplied ARGB; the textures want straight
        // RGBA bytes.
        image.create(rows, cols, CV_8UC4);
        const unsigned char* src = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < rows; ++y) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * stride);
            unsigned char* out = image.ptr<unsigned char>(y);
            for (int x = 0; x < cols; ++x) {
                const uint32_t p = in[x];
                const uint32_t a = p >> 24;
                uint32_t rgb[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
                for (uint32_t& c : rgb) c = a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0;
                out[4 * x + 0] = static_cast<unsigned char>(rgb[0]);
                out[4 * x + 1] = static_cast<unsigned char>(rgb[1]);
                out[4 * x + 2] = static_cast<unsigned char>(rgb[2]);
                out[4 * x + 3] = static_cast<unsigned char>(a);
            }
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return image;
}
