#pragma once
// Turns UTF-8 text into a GL texture with the program's one TrueType font. UI thread only: the
// font is one shared object whose size, alignment and outline each call changes, and the texture
// is made on the UI thread's GL context.
#include <GLES3/gl3.h>

struct DeviceInfo;

// Renders `text` white and anti-aliased at `pointSize` with the font of `fontHolder` (the font
// opened by the main window at the display's DPI) into a new RGBA texture with nearest filtering.
//
// maxWidth 0: lines break only at "\n". Otherwise the text is measured first (a multi-line text
// by its widest line plus pointSize pixels of slack); wrap mode breaks lines at
// min(measured, maxWidth) pixels, shrink mode (wrap false) lowers the point size until the text
// fits maxWidth on one line (never below 1). alignment: 0 left, 1 centre, 2 right for wrapped
// lines. outline not 0: a faint one-pixel dark rim around the glyphs (two pixels larger).
//
// Returns 0 (logged) when there is no font or rendering fails; on success writes the texture's
// pixel size through the pointers that are not null.
GLuint createFontTexture(const DeviceInfo& fontHolder, const char* text, int pointSize, bool wrap,
                         int maxWidth, int* outWidth, int* outHeight, int alignment, int outline);
