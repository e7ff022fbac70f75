// A contact sheet of the embedded images and texts, for a person to look at: every interface image
// in its three device-form variants (0 camera screen, 1 phone, 2 desktop) with its id, name, format
// and natural size; the HUD images at their natural size; and, for every language column of the
// localisation table, its texts and the icon glyphs drawn with the embedded font.
//
// Layout (pixels): width 1920; a 48-high title band before each of the three sections; the image
// grid of 12 columns x 22 rows of 160 x 96 cells; a 480-high HUD area; one 100-high block per
// language column; a 60-high line of icon glyphs.
#include <SDL.h>
#include <SDL_ttf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "assets/EmbeddedLocalization.h"
#include "assets/HudImages.h"
#include "assets/ResourceRegistry.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kBand = 48;
// Twelve cells of 160 pixels fill the 1920-pixel width exactly, so a change to the column count or
// the cell width has to keep that product.
constexpr int kColumns = 12;
constexpr int kRows = 22;
constexpr int kCellW = 160;
constexpr int kCellH = 96;
// Side of a variant's square. Three of them with gaps of 4 take 152 pixels, which with the inset
// of 6 ends at 158 inside the 160-pixel cell.
constexpr int kBox = 48;
constexpr int kHudHeight = 480;
constexpr int kLanguageHeight = 100;
constexpr int kGlyphLine = 60;

struct Size {
    int w = 0, h = 0;
};

// Paints a premultiplied BGRA image into the box (x, y, w, h), scaled to fit and centred.
void paintFitted(cairo_t* cr, cairo_surface_t* image, int iw, int ih, double x, double y, double w, double h,
                 double maxScale) {
    // The tightest of the three limits wins. Into a 48 x 48 box with maxScale 2, a 200 x 100 image
    // gets 0.24 and becomes 48 x 24, set 12 down; a 16 x 16 image is held at 2 and becomes 32 x
    // 32.
    double s = std::min({w / iw, h / ih, maxScale});
    cairo_save(cr);
    cairo_translate(cr, x + (w - iw * s) / 2, y + (h - ih * s) / 2);
    cairo_scale(cr, s, s);
    cairo_set_source_surface(cr, image, 0, 0);
    // The filter belongs to the source pattern, and setting a source surface makes a new pattern,
    // so this has to come after it.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Copies an 8-bit, four-channel image with straight alpha into a new cairo surface. The caller
// owns the result and must destroy it.
cairo_surface_t* surfaceFromMat(const cv::Mat& bgra) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bgra.cols, bgra.rows);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < bgra.rows; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < bgra.cols; ++x) {
            cv::Vec4b p = bgra.at<cv::Vec4b>(y, x);
            uint32_t a = p[3];
            // ARGB32 is one native-endian word per pixel with colours already multiplied by alpha:
            // a blue of 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
            row[x] = (a << 24) | ((p[2] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[0] * a / 255);
        }
    }
    // The pixels were written behind cairo's back; this tells it to drop anything it has cached
    // about the surface.
    cairo_surface_mark_dirty(s);
    return s;
}

const char* formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::WebP:
            return "WebP";
        case ImageFormat::Svg:
            return "SVG";
    }
    return "?";
}

// Draws one embedded image into a box; returns its natural size (0 x 0 when it does not decode).
Size drawImage(cairo_t* cr, const ResourceDescriptor& d, double x, double y, double w, double h,
               double maxScale) {
    Size size;
    if (detectImageFormat(d) == ImageFormat::Svg) {
        GError* error = nullptr;
        // All but the last byte goes to the parser, so the size of an SVG entry must count one
        // byte beyond the document itself.
        RsvgHandle* handle = rsvg_handle_new_from_data(d.data, d.size - 1, &error);
        if (!handle) {
            if (error) g_error_free(error);
            return size;
        }
        gdouble iw = 0, ih = 0;
        // Fails for an SVG whose size cannot be put in pixels, such as one given in percentages.
        // Nothing is drawn then and the size stays 0 x 0.
        if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &iw, &ih) && iw > 0 && ih > 0) {
            size = {int(iw + 0.5), int(ih + 0.5)};
            double s = std::min({w / iw, h / ih, maxScale});
            // The same fit as in paintFitted, but as a viewport: the vectors are rendered straight
            // at the final size instead of a bitmap being rescaled. The unrounded size is used, so
            // the rounding above affects only the reported numbers.
            RsvgRectangle viewport{x + (w - iw * s) / 2, y + (h - ih * s) / 2, iw * s, ih * s};
            rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        }
        g_object_unref(handle);
        return size;
    }
    cv::Mat decoded;
    try {
        // The matrix is only a header over the embedded bytes, without a copy. Its constructor
        // wants a non-const pointer, hence the cast; decoding just reads them. The unchanged mode
        // keeps an alpha channel if the image has one.
        decoded = cv::imdecode(cv::Mat(1, int(d.size), CV_8UC1, const_cast<unsigned char*>(d.data)),
                               cv::IMREAD_UNCHANGED);
        if (decoded.empty()) return size;
        // surfaceFromMat reads four bytes per pixel, so colour and grey images get an opaque alpha
        // channel first.
        if (decoded.channels() == 3)
            cv::cvtColor(decoded, decoded, cv::COLOR_BGR2BGRA);
        else if (decoded.channels() == 1)
            cv::cvtColor(decoded, decoded, cv::COLOR_GRAY2BGRA);
    } catch (const cv::Exception&) {
        return size;
    }
    size = {decoded.cols, decoded.rows};
    cairo_surface_t* image = surfaceFromMat(decoded);
    paintFitted(cr, image, decoded.cols, decoded.rows, x, y, w, h, maxScale);
    cairo_surface_destroy(image);
    return size;
}

// Draws text with the embedded font at one point size per object. `open` must have succeeded
// before `draw` or `lineSkip`, which use the font without checking it.
class TextPainter {
public:
    bool open(int pointSize) {
        // SDL_ttf counts its initialisations, so with two painters the library stays up until both
        // have called TTF_Quit.
        if (TTF_Init() != 0) return false;
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, int(gEmbeddedFontSize));
        // The 1 gives the stream to SDL_ttf, which closes it along with the font. The stream reads
        // the embedded array in place.
        mFont = TTF_OpenFontRW(stream, 1, pointSize);
        return mFont != nullptr;
    }
    ~TextPainter() {
        if (mFont) TTF_CloseFont(mFont);
        TTF_Quit();
    }
    // Draws UTF-8 text at (x, y) wrapped to wrapWidth (0 = one line), clipped to maxHeight.
    void draw(cairo_t* cr, const std::string& text, double x, double y, int wrapWidth, int maxHeight,
              SDL_Color colour = {235, 238, 242, 255}) {
        if (text.empty()) return;
        SDL_Surface* rendered = wrapWidth > 0
                                    ? TTF_RenderUTF8_Blended_Wrapped(mFont, text.c_str(), colour, wrapWidth)
                                    : TTF_RenderUTF8_Blended(mFont, text.c_str(), colour);
        if (!rendered) return;
        // A fixed ARGB layout makes the shifts below valid whatever format the renderer chose.
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (!argb) return;
        // Clipping is done by making the cairo surface shorter; text rows below maxHeight are
        // simply not copied.
        int h = std::min(argb->h, maxHeight);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, argb->w, h);
        unsigned char* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int row = 0; row < h; ++row) {
            const uint32_t* src =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(argb->pixels) + row * argb->pitch);
            uint32_t* dst = reinterpret_cast<uint32_t*>(data + size_t(row) * stride);
            for (int col = 0; col < argb->w; ++col) {
                uint32_t p = src[col], a = p >> 24;
                // SDL's blended text has straight alpha, so each colour is multiplied by it here
                // as cairo expects.
                dst[col] = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) |
                           ((((p >> 8) & 0xFF) * a / 255) << 8) | ((p & 0xFF) * a / 255);
            }
        }
        cairo_surface_mark_dirty(s);
        SDL_FreeSurface(argb);
        cairo_set_source_surface(cr, s, x, y);
        cairo_paint(cr);
        // This drops only the function's own reference; the context keeps the surface alive for as
        // long as it is the current source.
        cairo_surface_destroy(s);
    }

    int lineSkip() const { return TTF_FontLineSkip(mFont); }

private:
    TTF_Font* mFont = nullptr;
};

// Appends one code point as one to four UTF-8 bytes. U+E00E takes the three-byte branch and
// becomes EE 80 8E.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// One cell of the localisation table as displayed: "\n" becomes a space here (the sheet shows
// texts on one flowing line) and "\uXXXX" the code unit it stands for.
std::string unescapeCell(const std::string& cell) {
    std::string out;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'n') {
            out += ' ';
            ++i;
        } else if (cell[i] == '\\' && i + 5 < cell.size() && cell[i + 1] == 'u') {
            uint32_t unit = uint32_t(std::strtoul(cell.substr(i + 2, 4).c_str(), nullptr, 16));
            // A high surrogate followed by another escape is read as a pair, which needs twelve
            // characters from i on.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 11 < cell.size() && cell[i + 6] == '\\' &&
                cell[i + 7] == 'u') {
                uint32_t low = uint32_t(std::strtoul(cell.substr(i + 8, 4).c_str(), nullptr, 16));
                // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                // U+1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Eleven here and one from the loop step over both six-character escapes; the
                // single escape below likewise adds 5 for its six.
                i += 11;
            } else {
                appendUtf8(out, unit);
                i += 5;
            }
        } else {
            // A backslash that starts neither escape is kept as an ordinary character.
            out += cell[i];
        }
    }
    return out;
}

// Splits the table into rows of cells, the header row first. Quotes have no special meaning: every
// comma ends a cell.
std::vector<std::vector<std::string>> readTable() {
    std::vector<std::vector<std::string>> rows;
    std::string_view text = embeddedLocalizationCsv();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string> cells;
        size_t cs = 0;
        while (true) {
            size_t comma = line.find(',', cs);
            cells.emplace_back(
                line.substr(cs, comma == std::string_view::npos ? line.size() - cs : comma - cs));
            // Leaving only after the cell is stored keeps empty ones: "k,,b" gives three cells and
            // "k," gives two, so later columns keep their index.
            if (comma == std::string_view::npos) break;
            cs = comma + 1;
        }
        // Even an empty line yields one empty cell, so blank lines are recognised by the line and
        // not by the cell count.
        if (!line.empty()) rows.push_back(std::move(cells));
        start = end + 1;
    }
    return rows;
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        // A final --out without a value is not taken, which leads to the usage message. Other
        // arguments are ignored, and the last --out wins.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: orvex_contact_sheet --out sheet.png\n");
        return 1;
    }
    auto table = readTable();
    if (table.empty() || table[0].size() < 2) {
        std::fprintf(stderr, "orvex_contact_sheet: the localisation table has no language columns\n");
        return 1;
    }
    // Column 0 is not a language, so language n is found in column n + 1.
    const int languages = int(table[0].size()) - 1;
    const int gridTop = kBand;
    // With the values above, the HUD area starts at 48 + 22 * 96 + 48 = 2208 and the texts at 2208
    // + 480 + 48 = 2736. Ten languages would make the sheet 2736 + 1000 + 60 = 3796 high.
    const int hudTop = gridTop + kRows * kCellH + kBand;
    const int textTop = hudTop + kHudHeight + kBand;
    const int height = textTop + languages * kLanguageHeight + kGlyphLine;

    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, height);
    cairo_t* cr = cairo_create(sheet);
    // A new surface is fully transparent, so the background has to be laid down before anything
    // else.
    fillRect(cr, 0, 0, kWidth, height, 0.086, 0.094, 0.106);

    TextPainter label, body;
    if (!label.open(9) || !body.open(13)) {
        std::fprintf(stderr, "orvex_contact_sheet: the embedded font does not open: %s\n", TTF_GetError());
        return 1;
    }

    body.draw(
        cr, "Interface images: id, name; variants 0 camera screen / 1 phone / 2 desktop, each scaled to fit",
        16, 14, 0, kBand);
    for (int id = 1; id <= kColumns * kRows; ++id) {
        // Ids start at 1 and fill the grid row by row: 12 is the last cell of row 0 and 13 the
        // first of row 1. The grid ends at id 264.
        int col = (id - 1) % kColumns, row = (id - 1) / kColumns;
        double cx = col * kCellW, cy = gridTop + row * kCellH;
        fillRect(cr, cx + 2, cy + 2, kCellW - 4, kCellH - 4, 0.12, 0.13, 0.145);
        std::string name = "?";
        // The names are searched by id, since the table is keyed the other way here; if several
        // names share an id, the last one is shown.
        for (const auto& [n, i] : gTextureNames)
            if (i == id) name = n;
        std::string sizes;
        for (int v = 0; v < 3; ++v) {
            const ResourceDescriptor* d = ResourceRegistry::find(id, v);
            double bx = cx + 6 + v * (kBox + 4);
            fillRect(cr, bx, cy + 6, kBox, kBox, 0.17, 0.185, 0.21);
            // A variant without an image leaves its box empty and adds nothing to the size line,
            // while one that does not decode is listed as 0x0.
            if (!d) continue;
            Size s = drawImage(cr, *d, bx, cy + 6, kBox, kBox, 2.0);
            if (v) sizes += " ";
            sizes += std::string(formatName(detectImageFormat(*d))) + " " + std::to_string(s.w) + "x" +
                     std::to_string(s.h);
        }
        // The boxes end at 54, this line at 57 + 16 = 73 and the next at 74 + 16 = 90, all within
        // the cell's panel, which ends at 94.
        label.draw(cr, std::to_string(id) + " " + name, cx + 6, cy + 57, 0, 16);
        label.draw(cr, sizes, cx + 6, cy + 74, 0, 16, {150, 160, 172, 255});
    }

    body.draw(cr, "HUD images (ids 1 to 20) at natural size", 16, hudTop - kBand + 14, 0, kBand);
    {
        double x = 16, y = hudTop + 8, rowH = 0;
        for (const auto& [id, list] : gHudImages) {
            if (list.empty()) continue;
            cv::Mat m;
            try {
                m = cv::imdecode(
                    cv::Mat(1, int(list[0]->size), CV_8UC1, const_cast<unsigned char*>(list[0]->data)),
                    cv::IMREAD_UNCHANGED);
            } catch (const cv::Exception&) {
            }
            // This decode serves only to learn the size for the layout; drawImage decodes again.
            // An image OpenCV cannot read gets a 40 x 40 place.
            int w = m.empty() ? 40 : m.cols, h = m.empty() ? 40 : m.rows;
            if (x + w + 16 > kWidth) {
                x = 16;
                // The gap of 28 holds the label, which starts 4 below the image and is up to 16
                // high, and leaves 8 before the next row.
                y += rowH + 28;
                rowH = 0;
            }
            fillRect(cr, x - 2, y - 2, w + 4, h + 4, 0.24, 0.27, 0.31);
            drawImage(cr, *list[0], x, y, w, h, 1.0);
            label.draw(cr, std::to_string(id) + ": " + std::to_string(w) + "x" + std::to_string(h), x,
                       y + h + 4, 0, 16);
            // A narrow image still takes 60 pixels plus the gap, leaving room for its label.
            x += std::max(w, 60) + 20;
            rowH = std::max(rowH, double(h));
        }
    }

    body.draw(cr, "Texts of every language column (embedded font)", 16, textTop - kBand + 14, 0, kBand);
    for (int lang = 0; lang < languages; ++lang) {
        double y = textTop + lang * kLanguageHeight;
        fillRect(cr, 8, y + 2, kWidth - 16, kLanguageHeight - 4, 0.12, 0.13, 0.145);
        std::string sample;
        for (size_t r = 1; r < table.size(); ++r) {
            size_t column = size_t(lang) + 1;
            // Rows may be shorter than the header, so the column is checked before it is read;
            // untranslated cells are passed over.
            if (column >= table[r].size() || table[r][column].empty()) continue;
            if (!sample.empty()) sample += "  \xC2\xB7  ";
            sample += unescapeCell(table[r][column]);
            // The block shows only a few lines, so rendering more text would be wasted. The limit
            // is in bytes and is tested after a whole cell is added, so no character is split.
            if (sample.size() > 4000) break;
        }
        body.draw(cr, table[0][size_t(lang) + 1], 16, y + 8, 0, 24, {61, 165, 255, 255});
        // Whole lines only: as many as the block holds.
        int lines = std::max(1, (kLanguageHeight - 12) / std::max(1, body.lineSkip()));
        // With a line skip of 20, for example, (100 - 12) / 20 gives 4 lines and a clip height of
        // 80, so no line is cut through.
        body.draw(cr, sample, 100, y + 8, kWidth - 120, lines * body.lineSkip());
    }
    std::string glyphs = "Icon glyphs U+E000 to U+E00E: ";
    for (uint32_t cp = 0xE000; cp <= 0xE00E; ++cp) {
        appendUtf8(glyphs, cp);
        glyphs += ' ';
    }
    // The line starts 16 into its strip and may be 44 high, which ends exactly at the bottom of
    // the sheet.
    body.draw(cr, glyphs, 16, textTop + languages * kLanguageHeight + 16, 0, kGlyphLine - 16);

    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(sheet, out.c_str());
    cairo_surface_destroy(sheet);
    // A sheet surface that could not be created also shows up here, as cairo keeps the error in
    // the surface and the drawing calls do nothing.
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "orvex_contact_sheet: cannot write %s: %s\n", out.c_str(),
                     cairo_status_to_string(status));
        return 1;
    }
    std::printf("%s %d x %d\n", out.c_str(), kWidth, height);
    return 0;
}
