// Rasterises one SVG source at its natural size (the svg element's width and height) and writes it
// as an 8-bit RGBA PNG, an indexed-colour PNG, a WebP or a JPEG file. Build-time tool: errors go to
// stderr and give exit code 1.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns one vector drawing into one image file, with an Rgba passed between the two halves. main
// checks the options, rasterize fills the Rgba from the SVG, and then either writePalettePng or
// writeWithOpenCv encodes it, depending on --palette. The palette path assembles the PNG chunk by
// chunk through appendChunk, while the other path picks the format from the output name's suffix.
// Both writers rely on rasterize having succeeded, so that pixels holds width * height * 4 bytes
// and neither side is zero.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // straight (not premultiplied) RGBA, rows top to bottom
};

// The length test has to come first: with a shorter text the unsigned subtraction would wrap
// round. The comparison is case-sensitive, so ".PNG" does not match ".png".
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Fills out and returns true, or prints the reason and returns false. The size may already be set
// when rendering fails, but pixels is resized only after a successful render.
bool rasterize(const std::string& path, Rgba& out) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        std::fprintf(stderr, "orvex_rasterize: %s: %s\n", path.c_str(),
                     error ? error->message : "unreadable");
        if (error) g_error_free(error);
        return false;
    }
    gdouble width = 0, height = 0;
    // Sizes below one pixel are refused here, which keeps both rounded dimensions at 1 or more.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width < 1 || height < 1) {
        std::fprintf(stderr, "orvex_rasterize: %s: the svg element needs a width and a height\n",
                     path.c_str());
        g_object_unref(handle);
        return false;
    }
    out.width = int(std::lround(width));
    out.height = int(std::lround(height));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height);
    cairo_t* cr = cairo_create(surface);
    // The viewport uses the rounded size, so a drawing 100.4 units wide is fitted to the 100
    // pixels that the surface really has.
    RsvgRectangle viewport{0, 0, double(out.width), double(out.height)};
    // error is still null here because loading succeeded; GLib expects that of an error pointer
    // that is passed in again.
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (!ok) {
        std::fprintf(stderr, "orvex_rasterize: %s: %s\n", path.c_str(),
                     error ? error->message : "render failed");
        if (error) g_error_free(error);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the surface memory is read directly.
    cairo_surface_flush(surface);
    if (ok) {
        // Cairo stores premultiplied ARGB in native-endian 32-bit words (BGRA bytes on x86).
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows are stepped by the stride cairo reports, since it decides the row length in bytes.
        int stride = cairo_image_surface_get_stride(surface);
        out.pixels.resize(size_t(out.width) * out.height * 4);
        for (int y = 0; y < out.height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            for (int x = 0; x < out.width; ++x) {
                uint32_t argb = row[x];
                unsigned a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
                uint8_t* p = &out.pixels[(size_t(y) * out.width + x) * 4];
                // Zero alpha gets its own branch because the division below would otherwise be by
                // zero.
                if (a == 0) {
                    p[0] = p[1] = p[2] = p[3] = 0;
                } else {
                    // Undoes the premultiplication, with a / 2 added to round to nearest. With a =
                    // 128 and r = 64 this gives (16320 + 64) / 128 = 128; with a = 255 the channel
                    // comes back unchanged. The cap keeps the result within a byte.
                    p[0] = uint8_t(std::min(255u, (r * 255 + a / 2) / a));
                    p[1] = uint8_t(std::min(255u, (g * 255 + a / 2) / a));
                    p[2] = uint8_t(std::min(255u, (b * 255 + a / 2) / a));
                    p[3] = uint8_t(a);
                }
            }
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return ok;
}

// Appends one PNG chunk: big-endian body length, four type letters, body, big-endian CRC. The
// length counts the body alone, so the 13-byte IHDR body is announced as 00 00 00 0D, whereas the
// CRC covers type and body together.
void appendChunk(std::string& png, const char* type, const std::string& body) {
    uint32_t length = uint32_t(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(char((length >> shift) & 0xFF));
    std::string typed = std::string(type, 4) + body;
    png += typed;
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(char((crc >> shift) & 0xFF));
}

// Indexed-colour PNG (colour type 3, 8 bits): at most 256 distinct RGBA colours, reduced by
// dropping low bits until they fit; transparency goes into a tRNS chunk.
bool writePalettePng(const Rgba& image, const std::string& path) {
    // colours lists the palette in index order, index finds the position of a colour already
    // listed, and indices holds one palette position per pixel. The three must agree, so each
    // attempt clears them together.
    std::vector<uint32_t> colours;
    std::map<uint32_t, uint8_t> index;
    std::vector<uint8_t> indices;
    for (int dropBits = 0; dropBits <= 5; ++dropBits) {
        colours.clear();
        index.clear();
        indices.clear();
        // With dropBits = 2 the mask is 0xFC, so channel values 0x34 to 0x37 all become 0x34 and
        // share an entry. The first attempt drops nothing and keeps an image of few colours exact.
        uint8_t mask = uint8_t(0xFF << dropBits);
        bool fits = true;
        for (size_t i = 0; i < image.pixels.size() && fits; i += 4) {
            const uint8_t* p = &image.pixels[i];
            // Fully transparent pixels share key 0 whatever their colour, so they take up one
            // palette entry at most.
            uint32_t key = p[3] == 0 ? 0u
                                     : (uint32_t(p[0] & mask) << 24) | (uint32_t(p[1] & mask) << 16) |
                                           (uint32_t(p[2] & mask) << 8) | (p[3] & mask);
            auto it = index.find(key);
            if (it == index.end()) {
                // Stopping at 256 entries also keeps the new position, at most 255, within the
                // uint8_t stored in index.
                if (colours.size() == 256) {
                    fits = false;
                    break;
                }
                it = index.emplace(key, uint8_t(colours.size())).first;
                colours.push_back(key);
            }
            indices.push_back(it->second);
        }
        if (fits) break;
        if (dropBits == 5) {
            std::fprintf(stderr, "orvex_rasterize: %s: too many colours for a palette\n", path.c_str());
            return false;
        }
    }
    std::string raw;
    // One extra byte per row, for the filter type that PNG puts in front of each scanline.
    raw.reserve(indices.size() + image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);  // filter type none
        raw.append(reinterpret_cast<const char*>(&indices[size_t(y) * image.width]), image.width);
    }
    // packedSize goes into compress2 as the buffer's capacity, here zlib's worst case, and comes
    // out as the length used. The resize afterwards cuts off the unused tail, which must not get
    // into IDAT.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    for (uint32_t v : {uint32_t(image.width), uint32_t(image.height)})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(char((v >> shift) & 0xFF));
    // The explicit length of 5 is needed because the literal contains zero bytes, at which a plain
    // conversion would stop. With the two 4-byte dimensions it makes the 13 bytes of IHDR.
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, adaptive, no interlace
    std::string palette, alpha;
    // Splits each key back into its channels. PLTE and tRNS are filled in the same order, so entry
    // n of one belongs to entry n of the other.
    for (uint32_t c : colours) {
        palette.push_back(char(c >> 24));
        palette.push_back(char((c >> 16) & 0xFF));
        palette.push_back(char((c >> 8) & 0xFF));
        alpha.push_back(char(c & 0xFF));
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    // PNG fixes this order: IHDR first, PLTE before tRNS, both before IDAT, and IEND last.
    appendChunk(png, "IHDR", header);
    appendChunk(png, "PLTE", palette);
    appendChunk(png, "tRNS", alpha);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(png.data(), std::streamsize(png.size()));
    return bool(file);
}

// Encodes the whole image in memory before opening the file, so a failed encode leaves an existing
// output file untouched.
bool writeWithOpenCv(const Rgba& image, const std::string& path) {
    // This Mat borrows the pixels without copying them, so image must outlive it. The const_cast
    // is there because the constructor takes a non-const pointer; the data is only read.
    cv::Mat rgba(image.height, image.width, CV_8UC4, const_cast<uint8_t*>(image.pixels.data()));
    std::vector<int> params;
    cv::Mat out;
    if (endsWith(path, ".jpg")) {
        // JPEG has no alpha: composite over black, which is what the interface draws on.
        out.create(image.height, image.width, CV_8UC3);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const cv::Vec4b& s = rgba.at<cv::Vec4b>(y, x);
                // Scales each colour by its alpha and swaps to OpenCV's BGR order. RGBA (200, 100,
                // 50, 128) becomes BGR (25, 50, 100), with fractions cut off.
                out.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(s[2] * s[3] / 255), uint8_t(s[1] * s[3] / 255),
                                                    uint8_t(s[0] * s[3] / 255));
            }
        params = {cv::IMWRITE_JPEG_QUALITY, 92};
    } else {
        out.create(image.height, image.width, CV_8UC4);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const cv::Vec4b& s = rgba.at<cv::Vec4b>(y, x);
                out.at<cv::Vec4b>(y, x) = cv::Vec4b(s[2], s[1], s[0], s[3]);
            }
        if (endsWith(path, ".webp"))
            params = {cv::IMWRITE_WEBP_QUALITY, 90};
        else
            params = {cv::IMWRITE_PNG_COMPRESSION, 9};
    }
    std::vector<uchar> bytes;
    try {
        // Taking the suffix from the last dot relies on main having accepted only names that end
        // in a known extension.
        if (!cv::imencode(path.substr(path.rfind('.')), out, bytes, params)) return false;
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "orvex_rasterize: %s: %s\n", path.c_str(), e.what());
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, out;
    bool palette = false;
    // An option that lacks its value fails the i + 1 test and falls through to the usage message,
    // as an unknown argument does.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--in" && i + 1 < argc)
            in = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--palette")
            palette = true;
        else {
            std::fprintf(stderr,
                         "usage: orvex_rasterize --in source.svg --out image.{png,webp,jpg} [--palette]\n");
            return 1;
        }
    }
    if (in.empty() || out.empty() ||
        !(endsWith(out, ".png") || endsWith(out, ".webp") || endsWith(out, ".jpg"))) {
        std::fprintf(stderr,
                     "usage: orvex_rasterize --in source.svg --out image.{png,webp,jpg} [--palette]\n");
        return 1;
    }
    Rgba image;
    if (!rasterize(in, image)) return 1;
    bool ok = palette ? writePalettePng(image, out) : writeWithOpenCv(image, out);
    if (!ok) {
        std::fprintf(stderr, "orvex_rasterize: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
