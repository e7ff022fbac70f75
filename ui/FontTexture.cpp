/*
 * Measures, renders and uploads one text per call. createFontTexture sets size and alignment on
 * the shared font, chooses a wrap width w, renders white glyphs, lays them over a dark rim if
 * asked, and copies the pixels into a new texture. The font keeps the size and alignment of the
 * latest call, so both are set before anything is measured. Nothing here keeps the texture id; the
 * caller has to delete it.
 */
#include "ui/FontTexture.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "gl/ProgramBase.h"

namespace {

int textWidth(TTF_Font* font, const char* text) {
    int w = 0, h = 0;
    // A failed measurement counts as width 0 rather than stopping the render.
    if (TTF_SizeUTF8(font, text, &w, &h) != 0) return 0;
    return w;
}

// The width the text needs: its widest line plus pointSize pixels of slack when it has line
// breaks, else the width of the whole text.
int measuredWidth(TTF_Font* font, const char* text, int pointSize) {
    // The size call measures its input as a single line, so text with breaks is cut at each one
    // and measured piece by piece. Lines of 40 and 75 pixels at point size 12 give 75 + 12 = 87.
    if (!std::strchr(text, '\n')) return textWidth(font, text);
    int widest = 0;
    const char* line = text;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        const std::string piece = end ? std::string(line, end) : std::string(line);
        widest = std::max(widest, textWidth(font, piece.c_str()));
        if (!end) break;
        line = end + 1;
    }
    return widest + pointSize;
}

}  // namespace

GLuint createFontTexture(const DeviceInfo& fontHolder, const char* text, int pointSize, bool wrap,
                         int maxWidth, int* outWidth, int* outHeight, int alignment, int outline) {
    TTF_Font* font = fontHolder.font;
    if (!font || !text) {
        logError("createFontTexture no font");
        return 0;
    }
    TTF_SetFontSize(font, pointSize);
    TTF_SetFontWrappedAlign(font, alignment);

    // Width 0 tells the wrapped renderer to break only at line breaks; it stays 0 when maxWidth is
    // 0.
    int w = 0;
    if (maxWidth != 0) {
        w = measuredWidth(font, text, pointSize);
        if (wrap) {
            w = std::min(w, maxWidth);
        } else if (w > maxWidth) {
            // A very narrow limit would give size 0, which the font library refuses.
            const int shrunk = std::max(1, static_cast<int>(static_cast<float>(maxWidth) / w * pointSize));
            // Scales the size by the ratio of limit to measured width: 200 pixels at size 24 with
            // a limit of 100 gives size 12. The width is then measured again, because glyph widths
            // do not scale exactly with the point size.
            TTF_SetFontSize(font, shrunk);
            w = textWidth(font, text);
        }
    }

    TTF_SetFontOutline(font, 0);
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, text, SDL_Color{255, 255, 255, 255}, w);
    if (surface && outline != 0) {
        TTF_SetFontOutline(font, 1);
        SDL_Surface* rim =
            TTF_RenderUTF8_Blended_Wrapped(font, text, SDL_Color{0, 0, 0, 32}, w == 0 ? 0 : w + 2);
        TTF_SetFontOutline(font, 0);
        if (rim) {
            SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
            // The glyphs go one pixel in from the corner, which centres them on the larger rim
            // surface.
            SDL_Rect at{1, 1, surface->w, surface->h};
            SDL_BlitSurface(surface, nullptr, rim, &at);
        }
        SDL_FreeSurface(surface);
        // The rim surface now carries the finished picture. If it could not be rendered this is
        // null, and the call fails below instead of returning text without a rim.
        surface = rim;
    }
    if (!surface) {
        logError("createFontTexture TTF_RenderUTF8_Blended return null");
        return 0;
    }

    if (surface->format->BytesPerPixel != 4) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        surface = converted;
        if (!surface) {
            logError("createFontTexture TTF_RenderUTF8_Blended return null");
            return 0;
        }
    }

    GLuint texture = createTextureObject(GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The glyphs are white and the rim black, so the pixels go up as they lie in memory without
    // any channel swap.
    if (surface->pitch == surface->w * 4) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, surface->w, surface->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     surface->pixels);
    } else {
        std::vector<unsigned char> tight(static_cast<size_t>(surface->w) * surface->h * 4);
        const size_t rowBytes = static_cast<size_t>(surface->w) * 4;
        for (int y = 0; y < surface->h; ++y)
            std::memcpy(tight.data() + y * rowBytes,
                        static_cast<const unsigned char*>(surface->pixels) + y * surface->pitch, rowBytes);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, surface->w, surface->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tight.data());
    }
    // Back to the GL default of 4, so later uploads do not inherit the byte alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    checkGlError("createFontTexture upload");

    const int width = surface->w;
    const int height = surface->h;
    SDL_FreeSurface(surface);
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
    return texture;
}
