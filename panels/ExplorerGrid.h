#pragma once
// The explorer's grid arithmetic: columns, the column step and the place of each row, without
// widgets. Tiles are 108 x 156 points in rows 168 points apart, date headers 56 points high;
// the spare width is spread over the gaps so the first column touches the left edge and the last
// the right edge. Any thread; no state.
#include <vector>

namespace Editor {

struct ExplorerGridColumns {
    int count = 1;      // columns, at least 1
    float step = 0.0f;  // pixels from one column's left edge to the next
};

// Columns of a content `width` pixels wide at `scale` pixels per point: width / 120 points,
// truncated. Below two columns there is no gap to spread the spare width over: one column,
// stepped by a tile and its gap (120 points), so the next tile always starts a new row.
ExplorerGridColumns explorerGridColumns(float width, float scale);

// One row of the grid as the layout pass sees it.
struct ExplorerGridRow {
    bool header = false;  // a date header, else a tile
    bool shown = false;
};
// The absolute rectangle of each row (pixels: left, right, bottom, top, measured from the
// content's top-left corner, y downwards negative). Hidden rows go to (0, 0, 1000, 1000).
struct ExplorerGridPlace {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
std::vector<ExplorerGridPlace> explorerGridPlaces(const std::vector<ExplorerGridRow>& rows, float width,
                                                  float scale);

}  // namespace Editor
