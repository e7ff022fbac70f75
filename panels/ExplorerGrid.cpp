/*
 * Lays rows out in one pass with a cursor: x is the next tile's left edge, y the current row's
 * top. Hidden rows get a place too, so results match the input by index, but do not move the
 * cursor.
 */
#include "panels/ExplorerGrid.h"

namespace Editor {

ExplorerGridColumns explorerGridColumns(float width, float scale) {
    ExplorerGridColumns columns;
    const int n = static_cast<int>(width / (120.0f * scale));
    if (n < 2) {
        columns.count = 1;
        columns.step = 120.0f * scale;
        return columns;
    }
    columns.count = n;
    // At width 492 and scale 1, four columns leave 60 spare pixels over three gaps: the step is
    // 128 and the last tile spans 384 to 492.
    columns.step =
        (width - static_cast<float>(n) * 108.0f * scale) / static_cast<float>(n - 1) + 108.0f * scale;
    return columns;
}

std::vector<ExplorerGridPlace> explorerGridPlaces(const std::vector<ExplorerGridRow>& rows, float width,
                                                  float scale) {
    const ExplorerGridColumns columns = explorerGridColumns(width, scale);
    const float n = static_cast<float>(columns.count);
    const float step = columns.step;
    std::vector<ExplorerGridPlace> places;
    places.reserve(rows.size());
    float x = 0;
    float y = 0;
    for (const ExplorerGridRow& row : rows) {
        ExplorerGridPlace place;
        if (!row.shown) {
            place = {0, 0, 1000, 1000};
        } else if (row.header) {
            // A header below a partly filled row must first step past that row's tiles.
            if (x != 0) y = static_cast<float>(static_cast<int>(y - 168.0f * scale));
            place = {0, 0, y - 56.0f * scale, y};
            y = static_cast<float>(static_cast<int>(y - 56.0f * scale));
            x = 0;
        } else {
            place = {x, x + 108.0f * scale, y - 156.0f * scale, y};
            x = static_cast<float>(static_cast<int>(x + step));
            // Truncation lets x fall short of n * step, so the limit sits half a step lower.
            if (x > (n - 0.5f) * step) {
                y = static_cast<float>(static_cast<int>(y - 168.0f * scale));
                x = 0;
            }
        }
        places.push_back(place);
    }
    return places;
}

}  // namespace Editor
