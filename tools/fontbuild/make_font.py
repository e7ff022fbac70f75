#!/usr/bin/python3
"""Makes the interface font: a Debian TrueType font with Latin and CJK glyphs, plus the
private-use icon glyphs U+E000..U+E00E that interface texts carry inline, drawn here."""
import argparse
import math

from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

# Icons live on a 1000-unit design grid, baseline at 0; they are scaled to the font's em.
GRID = 1000
STROKE = 110


def _poly(pen, points, scale):
    pen.moveTo((round(points[0][0] * scale), round(points[0][1] * scale)))
    for x, y in points[1:]:
        pen.lineTo((round(x * scale), round(y * scale)))
    pen.closePath()


def _clockwise(points):
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
    return points if area < 0 else list(reversed(points))


def _counter(points):
    return list(reversed(_clockwise(points)))


def circle(cx, cy, r, n=32):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def segment(x0, y0, x1, y1, w=STROKE):
    """A straight stroke of width w as a quad."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def polyline(points, w=STROKE):
    parts = [segment(*a, *b, w) for a, b in zip(points, points[1:])]
    parts += [circle(x, y, w / 2, 16) for x, y in points[1:-1]]  # round joins
    return parts


def arc(cx, cy, r, a0, a1, w=STROKE, n=20):
    pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
            cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]
    return polyline(pts, w)


def arrow_head(x, y, dx, dy, size=190):
    """A filled triangle pointing along (dx, dy) with its tip at (x, y)."""
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    return [(x, y), (x - ux * size - uy * size * 0.7, y - uy * size + ux * size * 0.7),
            (x - ux * size + uy * size * 0.7, y - uy * size - ux * size * 0.7)]


def ring(cx, cy, r, w=STROKE):
    return [("outer", circle(cx, cy, r + w / 2)), ("hole", circle(cx, cy, r - w / 2))]


def icons():
    """Each icon: a list of filled shapes; a shape is a point list or ("hole", points)."""
    return {
        0xE000: polyline([(180, 620), (420, 360), (180, 100)]) + polyline([(520, 620), (760, 360), (520, 100)]),  # speed
        0xE001: polyline([(220, 470), (500, 190), (780, 470)]),  # drop-down closed
        0xE002: polyline([(220, 250), (500, 530), (780, 250)]),  # drop-down open
        0xE003: polyline([(380, 640), (640, 360), (380, 80)]),  # go on
        0xE004: [("outer", [(120, 40), (880, 40), (880, 680), (120, 680)]),
                 ("hole", [(210, 130), (790, 130), (790, 590), (210, 590)]),
                 [(520, 150), (770, 150), (770, 340), (520, 340)]],  # small window
        0xE005: ring(500, 360, 320) + [segment(500, 180, 500, 400), circle(500, 510, 60)],  # information
        0xE006: ring(270, 180, 110, 80) + ring(730, 180, 110, 80)
                + [segment(340, 270, 760, 700, 90), segment(660, 270, 240, 700, 90)],  # cuts
        0xE007: [segment(180, 360, 820, 360)] + [arrow_head(100, 360, -1, 0), arrow_head(900, 360, 1, 0)],  # yaw
        0xE008: [segment(500, 90, 500, 630)] + [arrow_head(500, 10, 0, -1), arrow_head(500, 710, 0, 1)],  # pitch
        0xE009: arc(500, 360, 290, 60, 330) + [arrow_head(645, 611, -0.87, 0.5, 170)],  # roll
        0xE00A: ring(420, 430, 230) + [segment(590, 260, 840, 20, 130)],  # zoom
        0xE00B: [("outer", [(100, 360), (500, 640), (900, 360), (500, 80)]),
                 ("hole", [(260, 360), (500, 530), (740, 360), (500, 190)]), circle(500, 360, 110)],  # view
        0xE00C: polyline([(170, 360), (400, 130), (830, 600)]),  # done
        0xE00D: [[(500, 700), (590, 450), (860, 450), (640, 290), (720, 40),
                  (500, 190), (280, 40), (360, 290), (140, 450), (410, 450)]],  # highlight
        0xE00E: [("outer", [(500, 720), (940, 0), (60, 0)]), ("hole", [(500, 560), (170, 70), (830, 70)]),
                 segment(500, 200, 500, 450, 100), circle(500, 130, 55)],  # warning
    }


def draw(shapes, glyph_set, scale):
    pen = TTGlyphPen(glyph_set)
    for shape in shapes:
        if isinstance(shape, tuple):
            kind, points = shape
            _poly(pen, _counter(points) if kind == "hole" else _clockwise(points), scale)
        else:
            _poly(pen, _clockwise(shape), scale)
    return pen.glyph()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="a .ttf or .ttc file")
    parser.add_argument("--index", type=int, default=0, help="font number inside a collection")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    if args.source.lower().endswith(".ttc"):
        font = TTCollection(args.source).fonts[args.index]
    else:
        font = TTFont(args.source)
    scale = font["head"].unitsPerEm / GRID
    advance = font["head"].unitsPerEm
    glyph_order = font.getGlyphOrder()
    glyf = font["glyf"]
    for code, shapes in icons().items():
        name = "orvex_icon_%04X" % code
        if name not in glyf.glyphs:
            glyph_order.append(name)
        glyf[name] = draw(shapes, glyf, scale)
        glyf[name].recalcBounds(glyf)
        font["hmtx"][name] = (advance, glyf[name].xMin)
        if "vmtx" in font:
            font["vmtx"][name] = (advance, 0)
        for table in font["cmap"].tables:
            if table.isUnicode():
                table.cmap[code] = name
    font.setGlyphOrder(glyph_order)
    font["maxp"].numGlyphs = len(glyph_order)
    # Layout tables index glyphs by number; new glyphs at the end leave them valid.
    font.save(args.out)


if __name__ == "__main__":
    main()
