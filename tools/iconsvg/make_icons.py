#!/usr/bin/env python3
"""Writes the interface's SVG images (assets/images/) and the SVG sources of its raster images
(assets/images/*.png.svg, ... and assets/hud/*.png.svg) from the hand-made shape descriptions below.

One look for every image: flat shapes, light strokes (FG) on the dark interface, one accent colour
(ACC), round caps and joins, strokes of 1.8 units on a 24-unit icon grid (2.0 on the phone variants
and 2.2 on the camera-screen variants, whose screens are small), rounded corners of 1/8 of a
shape's short side. The output is committed; run this after changing a description:

    python3 tools/iconsvg/make_icons.py            # writes into assets/
    python3 tools/iconsvg/make_icons.py --check    # exit 1 when assets/ differs from the output
"""
import argparse
import math
import os
import sys

FG = "#F2F5F8"
ACC = "#3DA5FF"
DARK = "#1F2226"
PANEL = "#2C3036"
# The export dialog's white card: its option fields, their rims and its icons.
CARD_GREY = "#F2F3F5"
CARD_RIM = "#DCDFE6"
CARD_INK = "#606266"
STROKE = {None: 1.8, 0: 2.2, 1: 2.0, 2: 1.8}


def f(v):
    """Compact number text."""
    if abs(v - round(v)) < 1e-6:
        return str(int(round(v)))
    return ("%.2f" % v).rstrip("0").rstrip(".")


# ---------------------------------------------------------------------------------------------
# Shape helpers. Coordinates are icon-grid units unless said otherwise.

def path(d, **attrs):
    extra = "".join(f' {k.replace("_", "-")}="{v}"' for k, v in attrs.items())
    return f'<path d="{d}"{extra}/>'


def fill(d, colour=FG, opacity=None):
    op = f' fill-opacity="{f(opacity)}"' if opacity is not None else ""
    return f'<path d="{d}" fill="{colour}" stroke="none"{op}/>'


def paint(colour=None, filled=False, opacity=None, width=None):
    """The paint attributes of a shape: filled in colour (the foreground by default), or stroked in
    colour when one is given, else in the group's stroke; optional opacity and stroke width."""
    attrs = ""
    if filled:
        attrs += f' fill="{colour or FG}" stroke="none"'
    elif colour:
        attrs += f' stroke="{colour}"'
    if opacity is not None:
        attrs += f' opacity="{f(opacity)}"'
    if width is not None:
        attrs += f' stroke-width="{f(width)}"'
    return attrs


def circle(cx, cy, r, colour=None, filled=False, opacity=None, width=None):
    attrs = paint(colour, filled, opacity, width)
    return f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}"{attrs}/>'


def rect(x, y, w, h, r=None, colour=None, filled=False, opacity=None, width=None):
    if r is None:
        r = min(w, h) / 8
    attrs = paint(colour, filled, opacity, width)
    return f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="{f(r)}"{attrs}/>'


def line(x1, y1, x2, y2, colour=None):
    c = f' stroke="{colour}"' if colour else ""
    return f'<path d="M{f(x1)} {f(y1)}L{f(x2)} {f(y2)}"{c}/>'


def accent(d):
    return path(d, stroke=ACC)


def group(elements, transform=None, opacity=None, colour=None, width=None):
    attrs = ""
    if transform:
        attrs += f' transform="{transform}"'
    if opacity is not None:
        attrs += f' opacity="{f(opacity)}"'
    if colour:
        attrs += f' stroke="{colour}"'
    if width is not None:
        attrs += f' stroke-width="{f(width)}"'
    return f"<g{attrs}>" + "".join(elements) + "</g>"


def svg(width, height, elements, view=None, stroke_width=1.8, defs=""):
    vw, vh = view if view else (width, height)
    head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{f(width)}" height="{f(height)}" '
            f'viewBox="0 0 {f(vw)} {f(vh)}">')
    body = (f'<g fill="none" stroke="{FG}" stroke-width="{f(stroke_width)}" stroke-linecap="round" '
            f'stroke-linejoin="round">' + "".join(elements) + "</g>")
    return head + (f"<defs>{defs}</defs>" if defs else "") + body + "</svg>\n"


# ---------------------------------------------------------------------------------------------
# A small stroke alphabet (cells 4 wide and 6 high) for the few letters and digits images carry.

GLYPHS = {
    "0": "M1 0H3Q4 0 4 1.2V4.8Q4 6 3 6H1Q0 6 0 4.8V1.2Q0 0 1 0Z",
    "1": "M0.8 1.2L2.2 0V6M0.8 6H3.6",
    "2": "M0 1.2Q0 0 1.2 0H2.8Q4 0 4 1.3V2Q4 2.8 3.2 3.3L0 6H4",
    "3": "M0 0H4L1.8 2.6H2.8Q4 2.6 4 3.9V4.8Q4 6 2.8 6H1.2Q0 6 0 4.9",
    "4": "M3 6V0L0 4.1H4",
    "5": "M4 0H0.6L0.2 2.6H2.8Q4 2.6 4 3.8V4.8Q4 6 2.8 6H0",
    "6": "M3.6 0H2.2Q0 0 0 2.6V4.8Q0 6 1.2 6H2.8Q4 6 4 4.8V3.8Q4 2.6 2.8 2.6H0",
    "7": "M0 0H4L1.4 6",
    "8": ("M1.2 0H2.8Q4 0 4 1.1V1.6Q4 2.7 2.8 2.7H1.2Q0 2.7 0 1.6V1.1Q0 0 1.2 0Z"
          "M1.2 2.7H2.8Q4 2.7 4 3.9V4.8Q4 6 2.8 6H1.2Q0 6 0 4.8V3.9Q0 2.7 1.2 2.7Z"),
    "9": "M0.4 6H1.8Q4 6 4 3.4V1.2Q4 0 2.8 0H1.2Q0 0 0 1.2V2.2Q0 3.4 1.2 3.4H4",
    "O": "M1.4 0H2.6Q4 0 4 1.6V4.4Q4 6 2.6 6H1.4Q0 6 0 4.4V1.6Q0 0 1.4 0Z",
    "R": "M0 6V0H2.8Q4 0 4 1.3V1.8Q4 3.1 2.8 3.1H0M2 3.1L4 6",
    "V": "M0 0L2 6L4 0",
    "E": "M4 0H0V6H4M0 3H3.2",
    "X": "M0 0L4 6M4 0L0 6",
    "K": "M0 0V6M4 0L0 3.7M1.4 2.6L4 6",
    "M": "M0 6V0L2 3.6L4 0V6",
    "H": "M0 0V6M4 0V6M0 3H4",
    "/": "M3.6 0L0.4 6",
    "f": "M3.4 0.3Q3 0 2.4 0Q1.6 0 1.6 1.1V6M0.4 2.4H3.2",
    ":": "M2 1.9V2M2 4.4V4.5",
    " ": "",
}


def text(s, x, y, height, colour=FG, width=None, spacing=1.6):
    """Stroke text with its top-left corner at (x, y); returns (elements, advance width). The
    stroke width is in the caller's units (default: a sixth of the height)."""
    k = height / 6
    sw = (width if width is not None else height / 6) / k
    parts = []
    cx = 0.0
    for ch in s:
        d = GLYPHS[ch]
        if d:
            parts.append(f'<path d="{d}" transform="translate({f(x + cx * k)} {f(y)}) scale({f(k)})"/>')
        cx += 4 + spacing
    total = (cx - spacing) * k
    return [f'<g stroke="{colour}" stroke-width="{f(sw)}">' + "".join(parts) + "</g>"], total


def text_width(s, height, spacing=1.6):
    return ((4 + spacing) * len(s) - spacing) * height / 6


# ---------------------------------------------------------------------------------------------
# Motifs on the 24-unit grid.

def m_play(cx=12, cy=12, s=1.0, filled=True):
    d = (f"M{f(cx - 3.2 * s)} {f(cy - 5 * s)}L{f(cx + 5 * s)} {f(cy)}L{f(cx - 3.2 * s)} {f(cy + 5 * s)}Z")
    return [fill(d) if filled else path(d)]


def m_pause(cx=12, cy=12, s=1.0):
    return [rect(cx - 4.2 * s, cy - 5.5 * s, 2.8 * s, 11 * s, 1 * s, filled=True),
            rect(cx + 1.4 * s, cy - 5.5 * s, 2.8 * s, 11 * s, 1 * s, filled=True)]


def m_close(s=1.0, cx=12, cy=12):
    a = 5.5 * s
    return [path(f"M{f(cx - a)} {f(cy - a)}L{f(cx + a)} {f(cy + a)}M{f(cx + a)} {f(cy - a)}L{f(cx - a)} {f(cy + a)}")]


def m_chevron(direction="left", cx=12, cy=12, s=1.0):
    a, b = 3.5 * s, 7 * s
    if direction == "left":
        return [path(f"M{f(cx + a / 2)} {f(cy - b)}L{f(cx - a)} {f(cy)}L{f(cx + a / 2)} {f(cy + b)}")]
    if direction == "right":
        return [path(f"M{f(cx - a / 2)} {f(cy - b)}L{f(cx + a)} {f(cy)}L{f(cx - a / 2)} {f(cy + b)}")]
    if direction == "down":
        return [path(f"M{f(cx - b)} {f(cy - a / 2)}L{f(cx)} {f(cy + a)}L{f(cx + b)} {f(cy - a / 2)}")]
    return [path(f"M{f(cx - b)} {f(cy + a / 2)}L{f(cx)} {f(cy - a)}L{f(cx + b)} {f(cy + a / 2)}")]


def m_arrow(direction="left"):
    d = {"left": "M19 12H5M11 6L5 12L11 18", "right": "M5 12H19M13 6L19 12L13 18",
         "up": "M12 19V5M6 11L12 5L18 11", "down": "M12 5V19M6 13L12 19L18 13"}[direction]
    return [path(d)]


def m_check(colour=None):
    return [path("M5.5 12.5L10 17L18.5 7.5", **({"stroke": colour} if colour else {}))]


def m_plus(s=1.0):
    a = 6 * s
    return [path(f"M12 {f(12 - a)}V{f(12 + a)}M{f(12 - a)} 12H{f(12 + a)}")]


def m_star(filled=False, colour=FG):
    pts = []
    for i in range(10):
        r = 8.5 if i % 2 == 0 else 3.9
        a = math.pi / 2 + i * math.pi / 5
        pts.append((12 + r * math.cos(a), 12.6 - r * math.sin(a)))
    d = "M" + "L".join(f"{f(x)} {f(y)}" for x, y in pts) + "Z"
    return [fill(d, colour)] if filled else [path(d, stroke=colour)] if colour != FG else [path(d)]


def m_trash():
    return [path("M4.5 7H19.5M9.5 7V4.8Q9.5 4 10.3 4H13.7Q14.5 4 14.5 4.8V7"),
            path("M6.5 7L7.4 18.8Q7.5 20 8.7 20H15.3Q16.5 20 16.6 18.8L17.5 7"), path("M10.2 11V16M13.8 11V16")]


def m_pencil():
    return [path("M14.5 5.5L18.5 9.5L9 19H5V15Z"), path("M12.5 7.5L16.5 11.5")]


def m_gear():
    pts = []
    for i in range(8):
        a = i * 45
        for da, r in ((-17, 6.6), (-9, 8.8), (9, 8.8), (17, 6.6)):
            t = math.radians(a + da)
            pts.append(f"{f(12 + r * math.cos(t))} {f(12 + r * math.sin(t))}")
    return [path("M" + "L".join(pts) + "Z"), circle(12, 12, 2.8)]


def m_download(tray=True):
    out = [path("M12 4V15M7 10L12 15L17 10")]
    if tray:
        out.append(path("M5 16V18.5Q5 20 6.5 20H17.5Q19 20 19 18.5V16"))
    return out


def m_info():
    return [circle(12, 12, 8.5), path("M12 11V16.5"), path("M12 7.6V7.7")]


def m_dots(vertical=False):
    pts = [(12, 5.5), (12, 12), (12, 18.5)] if vertical else [(5.5, 12), (12, 12), (18.5, 12)]
    return [circle(x, y, 1.7, filled=True) for x, y in pts]


def m_refresh():
    return [path("M18.5 9A7 7 0 1 0 19 13.5"), path("M19 4.5V9.2H14.3")]


def m_reset():
    return [path("M5.5 9A7 7 0 1 1 5 13.5"), path("M5 4.5V9.2H9.7")]


def m_folder(open_=False):
    out = [path("M3.5 7.5V17.5Q3.5 19 5 19H19Q20.5 19 20.5 17.5V9.5Q20.5 8 19 8H11.5L9.5 5.5H5Q3.5 5.5 3.5 7V7.5")]
    if open_:
        out.append(path("M3.5 12H20.5"))
    return out


def m_image(x=3.5, y=5, w=17, h=14):
    k = w / 17
    return [rect(x, y, w, h),
            path(f"M{f(x + 1.5 * k)} {f(y + h - 2.5 * k)}L{f(x + 6 * k)} {f(y + h - 7.5 * k)}"
                 f"L{f(x + 9.5 * k)} {f(y + h - 4.5 * k)}L{f(x + 11.5 * k)} {f(y + h - 6.5 * k)}"
                 f"L{f(x + 15.5 * k)} {f(y + h - 2.5 * k)}"),
            circle(x + 12.5 * k, y + 4 * k, 1.6 * k)]


def m_video(x=2.5, y=6, w=13, h=12):
    return [rect(x, y, w, h), path(f"M{f(x + w + 1)} {f(y + h * 0.4)}L{f(x + w + 6)} {f(y + 1.5)}"
                                   f"V{f(y + h - 1.5)}L{f(x + w + 1)} {f(y + h * 0.6)}")]


def m_sphere(cx=12, cy=12, r=8.5, play=False, accent_ring=True):
    out = [circle(cx, cy, r), path(f"M{f(cx - r)} {f(cy)}A{f(r)} {f(r * 0.36)} 0 0 0 {f(cx + r)} {f(cy)}",
                                   stroke=ACC if accent_ring else FG)]
    if play:
        out += m_play(cx + 0.6, cy - 1.2, 0.42)
    return out


def m_camera360(cx=12, cy=12):
    """The camera this program works with: a tall body with one lens on each face."""
    return [rect(cx - 4.5, cy - 9, 9, 18, 4.5), circle(cx, cy - 3.5, 2.6), circle(cx, cy - 3.5, 0.5, filled=True),
            path(f"M{f(cx - 2)} {f(cy + 4.5)}H{f(cx + 2)}")]


def m_sdcard(slash=False):
    out = [path("M8 3.5H17Q18.5 3.5 18.5 5V19Q18.5 20.5 17 20.5H7Q5.5 20.5 5.5 19V8L8 5.5Z"),
           path("M9.5 6.5V9M12 6.5V9M14.5 6.5V9")]
    if slash:
        out.append(path("M3.5 3.5L20.5 20.5", stroke=ACC))
    return out


def m_battery():
    return [rect(3, 8, 16, 8, 2), path("M21 10.5V13.5"), rect(5, 10, 8, 4, 1, filled=True)]


def m_clock(cx=12, cy=12, r=8.5):
    return [circle(cx, cy, r), path(f"M{f(cx)} {f(cy - r * 0.55)}V{f(cy)}L{f(cx + r * 0.4)} {f(cy + r * 0.3)}")]


def m_scissors():
    return [circle(7, 17, 2.8), circle(17, 17, 2.8), path("M8.8 14.8L17 4M15.2 14.8L7 4")]


def m_speedometer():
    return [path("M4.5 17A8.5 8.5 0 1 1 19.5 17"), path("M12 14L16 8.8", stroke=ACC), circle(12, 14, 1.4, filled=True)]


def m_sun(rays=8, r=3.8, ray=(6, 8.5)):
    d = []
    for i in range(rays):
        a = i * 2 * math.pi / rays
        d.append(f"M{f(12 + ray[0] * math.cos(a))} {f(12 + ray[0] * math.sin(a))}"
                 f"L{f(12 + ray[1] * math.cos(a))} {f(12 + ray[1] * math.sin(a))}")
    return [circle(12, 12, r), path("".join(d))]


def m_diamond(cx=12, cy=12, r=6, filled=False, colour=FG):
    d = f"M{f(cx)} {f(cy - r)}L{f(cx + r)} {f(cy)}L{f(cx)} {f(cy + r)}L{f(cx - r)} {f(cy)}Z"
    return [fill(d, colour)] if filled else [path(d, stroke=colour)]


def m_pin(filled=False):
    d = "M12 21S5.5 14.5 5.5 9.5A6.5 6.5 0 0 1 18.5 9.5C18.5 14.5 12 21 12 21Z"
    return ([fill(d, ACC), circle(12, 9.5, 2.3, filled=True)] if filled else [path(d), circle(12, 9.5, 2.3)])


def m_target():
    out = [circle(12, 12, 6.5), path("M12 2.5V6M12 18V21.5M2.5 12H6M18 12H21.5"), circle(12, 12, 1.6, ACC, True)]
    return out


def m_crop():
    return [path("M7 3V17H21"), path("M3 7H17V21")]


def m_split(layout):
    """Frames of the split-screen layouts: 0 one, 1 two side by side, 2 two stacked, 3 three
    (one big left), 4 three (one big top), 5 four, 6 picture in picture."""
    out = [rect(3.5, 5, 17, 14)]
    lines = {0: "", 1: "M12 5V19", 2: "M3.5 12H20.5", 3: "M12 5V19M12 12H20.5", 4: "M3.5 12H20.5M12 12V19",
             5: "M12 5V19M3.5 12H20.5", 6: ""}[layout]
    if lines:
        out.append(path(lines))
    if layout == 6:
        out.append(rect(12.5, 12, 5.5, 4.5, 1, ACC, True))
    return out


def m_aspect(w, h):
    s = 16 / max(w, h)
    ww, hh = w * s, h * s
    return [rect(12 - ww / 2, 12 - hh / 2, ww, hh)]


def m_axes(count, follow=False, none=False):
    """Stabilisation: a centre dot with one ring per locked axis."""
    out = [circle(12, 12, 2, ACC, True)]
    rings = [(9, 3.2, 0), (9, 3.2, 60), (9, 3.2, -60)]
    for rx, ry, rot in rings[:count]:
        out.append(f'<ellipse cx="12" cy="12" rx="{f(rx)}" ry="{f(ry)}" transform="rotate({rot} 12 12)"/>')
    if follow:
        out.append(path("M17 19.5H21M19.5 17.5L21 19.5L19.5 21.5", stroke=ACC))
    if none:
        out += [circle(12, 12, 8.5), path("M6 18L18 6")]
    return out


def m_speed_chevrons(n):
    xs = {1: [10], 2: [7.5, 12.5], 3: [5, 10, 15]}[n]
    return [path(f"M{f(x)} 7L{f(x + 5)} 12L{f(x)} 17") for x in xs]


def m_person(cx=12, cy=12):
    return [circle(cx, cy - 4, 3.2), path(f"M{f(cx - 6)} {f(cy + 8)}Q{f(cx - 6)} {f(cy + 1.5)} {f(cx)} "
                                          f"{f(cy + 1.5)}Q{f(cx + 6)} {f(cy + 1.5)} {f(cx + 6)} {f(cy + 8)}")]


def m_lens(on):
    out = [circle(12, 12, 8.5), circle(12, 12, 4)]
    if on:
        out.append(path("M12 1.8L20 5V11C20 16 16.5 19.5 12 22.2", stroke=ACC))
    else:
        out.append(path("M4.5 4.5L19.5 19.5"))
    return out


def m_loop():
    return [path("M5 12A7 7 0 0 1 17.5 7.6"), path("M17.8 3.8V7.8H13.8"), path("M19 12A7 7 0 0 1 6.5 16.4"),
            path("M6.2 20.2V16.2H10.2")]


def m_burst():
    return [path("M8 3.5H19Q20.5 3.5 20.5 5V14", stroke=ACC), path("M6 6H16.5Q18 6 18 7.5V16.5"), rect(3.5, 9, 12, 11.5)]


def m_filter():
    return [circle(9, 9.5, 5), circle(15, 9.5, 5), circle(12, 14.5, 5, ACC)]


def m_wand():
    return [path("M4 20L15 9"), path("M13 7L17 11"), path("M18 3V6M16.5 4.5H19.5M20.5 9.5V11.5M19.5 10.5H21.5"),
            path("M9 3.5V5.5M8 4.5H10", stroke=ACC)]


def m_template():
    return [rect(3.5, 3.5, 7.5, 7.5), rect(13, 3.5, 7.5, 7.5), rect(3.5, 13, 7.5, 7.5),
            rect(13, 13, 7.5, 7.5, None, ACC)]


def m_grid4():
    return [rect(4, 4, 7, 7), rect(13, 4, 7, 7), rect(4, 13, 7, 7), rect(13, 13, 7, 7)]


def m_route():
    return [path("M6 19C6 13 18 15 18 9", stroke_dasharray="0.1 3.4"), circle(6, 19, 2), circle(18, 6.5, 2.5, ACC),
            path("M18 9V10")]


def m_music():
    return [path("M10 17V5L19 3.5V15"), circle(7.5, 17, 2.6), circle(16.5, 15, 2.6)]


def m_gallery():
    return [rect(3.5, 7, 14, 13), path("M7 4H19Q20.5 4 20.5 5.5V16.5")]


def m_copy():
    return [rect(8, 8, 12, 12), path("M16 5V5.5Q16 4 14.5 4H5.5Q4 4 4 5.5V14.5Q4 16 5.5 16H6")]


def m_exit():
    return [path("M14 4H6.5Q5 4 5 5.5V18.5Q5 20 6.5 20H14"), path("M10.5 12H20M16.5 8.5L20 12L16.5 15.5")]


def m_save():
    return [path("M5 3.5H16.5L20.5 7.5V19Q20.5 20.5 19 20.5H5Q3.5 20.5 3.5 19V5Q3.5 3.5 5 3.5Z"),
            path("M8 3.5V8H15V3.5"), rect(7, 13, 10, 7.5, 1)]


def m_magnifier(sign):
    out = [circle(10.5, 10.5, 6.5), path("M15.5 15.5L20.5 20.5")]
    out.append(path("M7.5 10.5H13.5" + ("M10.5 7.5V13.5" if sign == "+" else "")))
    return out


def m_sort():
    return [path("M4 6.5H20M4 12H15M4 17.5H10")]


def m_screenshot():
    return [path("M3.5 8V5Q3.5 3.5 5 3.5H8M16 3.5H19Q20.5 3.5 20.5 5V8M20.5 16V19Q20.5 20.5 19 20.5H16"
                 "M8 20.5H5Q3.5 20.5 3.5 19V16"), circle(12, 12, 3.5, ACC)]


def m_rotate():
    return [path("M19.5 12A7.5 7.5 0 1 1 15.5 5.4"), path("M15 2.5L16 5.6L12.9 6.8")]


def m_rotate_z():
    return [f'<ellipse cx="12" cy="13" rx="8.5" ry="3.5"/>', path("M12 3V13", stroke=ACC),
            path("M17.5 17.8L20 16.2L18.6 13.7")]


def m_export():
    return [path("M12 15V4M7 9L12 4L17 9"), path("M5 14V18.5Q5 20 6.5 20H17.5Q19 20 19 18.5V14")]


def m_eraser():
    return [path("M9 20H20"), path("M4.5 14.5L13.5 5.5Q14.5 4.5 15.5 5.5L19 9Q20 10 19 11L10 20H8L4.5 16.5Q3.5 15.5 4.5 14.5Z"),
            path("M9 10L14.5 15.5")]


def m_gimbal():
    """A camera held steady: the body between two brackets of motion."""
    return [rect(6.5, 7.5, 11, 9, 2), circle(12, 12, 2.3, ACC), path("M3.5 7.5Q1.5 12 3.5 16.5M20.5 7.5Q22.5 12 20.5 16.5")]


def m_track():
    return [path("M3.5 8V5Q3.5 3.5 5 3.5H8M16 3.5H19Q20.5 3.5 20.5 5V8M20.5 16V19Q20.5 20.5 19 20.5H16"
                 "M8 20.5H5Q3.5 20.5 3.5 19V16"), circle(12, 9.5, 2.5, ACC), path("M7.5 17Q7.5 13.5 12 13.5Q16.5 13.5 16.5 17")]


def m_image_to_video():
    return [rect(3.5, 5, 11, 9), path("M5 12L8 9L10.5 11.5"), circle(17.5, 16, 4.5, ACC),
            fill("M16.3 13.8L19.4 16L16.3 18.2Z", ACC)]


def m_highlight():
    return [path("M12 3L13.9 9.6L20.5 12L13.9 14.4L12 21L10.1 14.4L3.5 12L10.1 9.6Z")]


def m_temperature():
    return [path("M10 14.2V5.5A2 2 0 0 1 14 5.5V14.2A4 4 0 1 1 10 14.2Z"), path("M12 10V16.5", stroke=ACC)]


def m_drop(half=False, sparkle=False):
    out = [path("M12 3.5C12 3.5 5.5 10.5 5.5 14.5A6.5 6.5 0 0 0 18.5 14.5C18.5 10.5 12 3.5 12 3.5Z")]
    if half:
        out.append(fill("M12 21A6.5 6.5 0 0 1 5.5 14.5C5.5 12.8 6.7 10.6 8 8.7L12 21Z", ACC))
    if sparkle:
        out.append(path("M19.5 3V7M17.5 5H21.5", stroke=ACC))
    return out


def m_contrast():
    return [circle(12, 12, 8.5), fill("M12 3.5A8.5 8.5 0 0 1 12 20.5Z")]


def m_exposure():
    return [rect(4, 4, 16, 16), path("M4.8 19.2L19.2 4.8"), path("M7 9H11M9 7V11M13.5 15.5H17.5")]


def m_glow():
    return [circle(12, 12, 4.2), circle(12, 12, 8, ACC, False, 0.55), path("M12 2V3.5M12 20.5V22M2 12H3.5M20.5 12H22")]


def m_highlights():
    return [circle(12, 12, 8.5), fill("M3.5 12A8.5 8.5 0 0 1 20.5 12Z"), path("M6 16H18", stroke=ACC)]


def m_shadows():
    return [circle(12, 12, 8.5), fill("M3.5 12A8.5 8.5 0 0 0 20.5 12Z"), path("M6 8H18", stroke=ACC)]


def m_clarity():
    return [path("M12 3.5L20 8.5V15.5L12 20.5L4 15.5V8.5Z"), path("M12 3.5V12L20 15.5M12 12L4 15.5", stroke=ACC)]


def m_sharpness():
    return [path("M12 3.5L20.5 19.5H3.5Z"), path("M12 3.5V19.5", stroke=ACC)]


def m_montage():
    return [rect(3, 6, 5, 12, 1.2), rect(9.5, 6, 5, 12, 1.2), rect(16, 6, 5, 12, 1.2, ACC)]


def m_flash(direction):
    if direction == "in":
        return [path("M3.5 7L8.5 12L3.5 17M9.5 7L14.5 12L9.5 17"), path("M19 5V19", stroke=ACC)]
    return [path("M5 5V19", stroke=ACC), path("M9.5 7L14.5 12L9.5 17M15.5 7L20.5 12L15.5 17")]


def m_jump():
    return [path("M4 17Q12 1 20 17", stroke_dasharray="0.1 3.2"), path("M16.8 15.8L20 17.5L21 14", stroke=ACC),
            path("M3 20H21")]


def m_hero():
    return m_star() + [path("M2.5 6H6M2 10.5H4.5", stroke=ACC)]


def m_bullet():
    return [path("M9 8H16Q20.5 8 21.5 12Q20.5 16 16 16H9Z"), path("M9 8V16", stroke=ACC),
            path("M2.5 9.5H6M3.5 14.5H6.5", stroke=ACC)]


def m_slow():
    return [path("M6 5.5L14.5 12L6 18.5Z"), path("M17 6V18M20.5 8.5V15.5", stroke=ACC)]


def m_timelapse():
    return [path("M12 3.5A8.5 8.5 0 1 1 3.5 12"), path("M12 7.5V12L15 14.5"),
            path("M3.5 8.2V8.3M5.5 5.3V5.4M8.3 3.6V3.7", stroke=ACC)]


def m_interval():
    return [rect(3.5, 6, 17, 13), circle(12, 12.5, 3.2), path("M6.5 3.5H9.5M14.5 3.5H17.5", stroke=ACC)]


def m_vlog():
    return [rect(3, 6, 12.5, 12), circle(9.25, 10.5, 2), path("M5.5 16Q5.5 13.6 9.25 13.6Q13 13.6 13 16"),
            path("M16.5 10.5L21 8V16L16.5 13.5", stroke=ACC)]


def m_splitscreen_video():
    return [rect(3.5, 5.5, 17, 13), path("M12 5.5V18.5"), fill("M6 9.5L9.5 12L6 14.5Z", ACC)]


def m_checkbox(checked, round_=False):
    if round_:
        if checked:
            return [circle(12, 12, 8.5, ACC, True), path("M8 12.3L10.8 15L16 9.3", stroke=FG)]
        return [circle(12, 12, 8.5)]
    if checked:
        return [rect(3.5, 3.5, 17, 17, 3, ACC, True), path("M7.5 12.3L10.8 15.5L16.5 9", stroke=FG)]
    return [rect(3.5, 3.5, 17, 17, 3)]


def m_tab_me():
    return m_person(12, 12.5)


def m_help():
    return [circle(12, 12, 8.5), path("M9.3 9.5Q9.3 6.8 12 6.8Q14.7 6.8 14.7 9.3Q14.7 11 12 12.2V13.6"), path("M12 16.8V16.9")]


def m_spinner(colour=FG, start=0, sweep=270, r=8):
    a0 = math.radians(start)
    a1 = math.radians(start + sweep)
    x0, y0 = 12 + r * math.cos(a0), 12 + r * math.sin(a0)
    x1, y1 = 12 + r * math.cos(a1), 12 + r * math.sin(a1)
    large = 1 if sweep > 180 else 0
    return [path(f"M{f(x0)} {f(y0)}A{f(r)} {f(r)} 0 {large} 1 {f(x1)} {f(y1)}", stroke=colour)]


def m_calibration():
    return [circle(12, 12, 8.5), path("M3.5 12H8.5M15.5 12H20.5"), circle(12, 12, 3.5, ACC), path("M12 3.5V6")]


def m_color_wheel():
    return [circle(12, 12, 8.5), fill("M12 12L12 3.5A8.5 8.5 0 0 1 19.4 16.2Z", ACC), path("M12 12V3.5M12 12L19.4 16.2M12 12L4.6 16.2")]


def m_watermark_tool():
    return [circle(12, 12, 8.5), path("M7.5 10L9.5 15L12 10.5L14.5 15L16.5 10", stroke=ACC)]


# ---------------------------------------------------------------------------------------------
# Composite images in pixel units.

def logo_mark(cx, cy, r, on_accent=True):
    """The product mark: a sphere with its equator, on an accent disc."""
    out = []
    if on_accent:
        out.append(circle(cx, cy, r, ACC, True))
    k = r / 12
    ring = FG if on_accent else ACC
    out.append(circle(cx, cy, 7.4 * k, ring, width=1.8 * k))
    out.append(f'<ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(7.4 * k)}" ry="{f(2.7 * k)}" stroke="{ring}" '
               f'stroke-width="{f(1.8 * k)}"/>')
    out.append(circle(cx + 2.5 * k, cy - 4.3 * k, 1.2 * k, ring, True))
    return out


def wordmark(x, y, h, suffix="", colour=FG):
    els, w = text("ORVEX", x, y, h, colour, width=max(1.2, h / 5.5))
    if suffix:
        gap = h * 0.6
        more, w2 = text(suffix, x + w + gap, y, h, ACC, width=max(1.2, h / 5.5))
        els += more
        w += gap + w2
    return els, w


def watermark_logo(version, english):
    suffix = {"": "", "v2": "V2", "v3": "V3", "v5": "V5"}[version]
    if english:
        w, h = 400, 120
        mark = logo_mark(60, 60, 44)
        words, _ = wordmark(126, 40, 40, suffix)
        return svg(w, h, mark + words, stroke_width=2)
    # Chinese-language layout: the mark above the wordmark, centred.
    w, h = 260, 200
    mark = logo_mark(130, 64, 52)
    tw = text_width("ORVEX", 30) + (0.6 * 30 + text_width(suffix, 30) if suffix else 0)
    words, _ = wordmark(130 - tw / 2, 140, 30, suffix)
    return svg(w, h, mark + words, stroke_width=2)


def title_logo(english):
    w, h = 220, 40
    mark = logo_mark(20, 20, 18)
    words, _ = wordmark(48, 11, 18, "" if english else "360", ACC)
    return svg(w, h, mark + words, stroke_width=2)


def button(w, h, primary, sw):
    r = h / 4
    if primary:
        return svg(w, h, [rect(0, 0, w, h, r, ACC, True)], stroke_width=sw)
    return svg(w, h, [rect(sw / 2, sw / 2, w - sw, h - sw, r - sw / 2, FG, False, 0.55, sw),
                      rect(sw, sw, w - 2 * sw, h - 2 * sw, r - sw, FG, True, 0.06)], stroke_width=sw)


def card_toggle(w, h, checked, sw):
    """An option of the export dialog's white card: checked, a pale accent fill inside an accent
    rim, so the accent caption stays readable; unchecked, a light grey field with a grey rim."""
    r = h / 4
    if checked:
        return svg(w, h, [rect(sw / 2, sw / 2, w - sw, h - sw, r - sw / 2, ACC, True, 0.14),
                          rect(sw / 2, sw / 2, w - sw, h - sw, r - sw / 2, ACC, False, None, sw)], stroke_width=sw)
    return svg(w, h, [rect(sw / 2, sw / 2, w - sw, h - sw, r - sw / 2, CARD_GREY, True),
                      rect(sw / 2, sw / 2, w - sw, h - sw, r - sw / 2, CARD_RIM, False, None, sw)], stroke_width=sw)


def message_bar(w, h, divider, sw):
    """The button bar under a message box's text: a separator along its top edge and, for two
    buttons, a divider between their halves; transparent, so the box shows through."""
    grey = "#E4E7ED"
    parts = [line(0, sw / 2, w, sw / 2, grey)]
    if divider:
        parts.append(line(w / 2, 0, w / 2, h, grey))
    return svg(w, h, parts, stroke_width=sw)


def export_pill(w, h, sw):
    k = h / 24
    arrow = group(m_export(), f"translate({f(w / 2 - 12 * k)} 0) scale({f(k)})", width=sw)
    return svg(w, h, [rect(0, 0, w, h, h / 4, ACC, True), arrow])


def tile(w, h, motif, sw):
    """A dark placeholder tile with a dim motif in the middle, drawn with stroke sw on its grid."""
    k = min(w, h) / 24 * 0.55
    inner = group(motif, f"translate({f(w / 2 - 12 * k)} {f(h / 2 - 12 * k)}) scale({f(k)})", 0.5, width=sw)
    return svg(w, h, [rect(0, 0, w, h, min(w, h) / 8, PANEL, True), inner])


def frame(w, h, colour, sw, check=False, corner_only=False):
    """A selection frame; with corner_only a nine-patch of four corner brackets."""
    o = sw / 2
    r = min(w, h) / 8
    if corner_only:
        a = min(w, h) * 0.3
        d = (f"M{f(o)} {f(a)}V{f(r)}Q{f(o)} {f(o)} {f(r)} {f(o)}H{f(a)}"
             f"M{f(w - a)} {f(o)}H{f(w - r)}Q{f(w - o)} {f(o)} {f(w - o)} {f(r)}V{f(a)}"
             f"M{f(w - o)} {f(h - a)}V{f(h - r)}Q{f(w - o)} {f(h - o)} {f(w - r)} {f(h - o)}H{f(w - a)}"
             f"M{f(a)} {f(h - o)}H{f(r)}Q{f(o)} {f(h - o)} {f(o)} {f(h - r)}V{f(h - a)}")
        return svg(w, h, [path(d, stroke=colour)], stroke_width=sw)
    out = [rect(o, o, w - sw, h - sw, r, colour)]
    if check:
        c = min(w, h) * 0.16
        out += [circle(w - c - sw, c + sw, c, ACC, True),
                path(f"M{f(w - c - sw - c * 0.45)} {f(c + sw)}L{f(w - c - sw - c * 0.1)} {f(c + sw + c * 0.38)}"
                     f"L{f(w - c - sw + c * 0.5)} {f(c + sw - c * 0.35)}", stroke=FG, stroke_width=f(max(1.5, c / 4)))]
    return svg(w, h, out, stroke_width=sw)


def ninepatch(w, h, colour, sw, fill_opacity=0.0):
    """A symmetric nine-patch frame: rounded outline, thicker corner brackets, optional wash."""
    o = sw / 2
    r = min(w, h) / 4
    out = []
    if fill_opacity:
        out.append(rect(o, o, w - sw, h - sw, r, colour, True, fill_opacity))
    out.append(rect(o, o, w - sw, h - sw, r, colour, False, 0.6, sw * 0.5))
    a = min(w, h) * 0.3
    t = sw
    d = (f"M{f(t)} {f(a)}V{f(r)}Q{f(t)} {f(t)} {f(r)} {f(t)}H{f(a)}"
         f"M{f(w - a)} {f(t)}H{f(w - r)}Q{f(w - t)} {f(t)} {f(w - t)} {f(r)}V{f(a)}"
         f"M{f(w - t)} {f(h - a)}V{f(h - r)}Q{f(w - t)} {f(h - t)} {f(w - r)} {f(h - t)}H{f(w - a)}"
         f"M{f(a)} {f(h - t)}H{f(r)}Q{f(t)} {f(h - t)} {f(t)} {f(h - r)}V{f(h - a)}")
    out.append(path(d, stroke=colour, stroke_width=f(sw * 1.4)))
    return svg(w, h, out, stroke_width=sw)


def disc_icon(size, motif, sw, colour=ACC, opacity=None):
    return svg(size, size, [circle(12, 12, 11.5, colour, True, opacity), group(motif, "translate(4.8 4.8) scale(0.6)",
                                                                              width=sw / 0.6)],
               view=(24, 24), stroke_width=sw)


def range_handle(w, h, side, sw):
    r = w / 2
    if side == "left":
        d = f"M{f(w)} 0H{f(r)}Q0 0 0 {f(r)}V{f(h - r)}Q0 {f(h)} {f(r)} {f(h)}H{f(w)}Z"
    else:
        d = f"M0 0H{f(w - r)}Q{f(w)} 0 {f(w)} {f(r)}V{f(h - r)}Q{f(w)} {f(h)} {f(w - r)} {f(h)}H0Z"
    c = w / 2
    grip = f"M{f(c)} {f(h * 0.38)}V{f(h * 0.62)}"
    return svg(w, h, [fill(d, ACC), path(grip, stroke=FG, stroke_width=f(max(1.5, w / 6)))], stroke_width=sw)


def toggle(on, sw):
    w, h = 44, 26
    if on:
        return svg(w, h, [rect(0, 0, w, h, 13, ACC, True), circle(31, 13, 10, FG, True)], stroke_width=sw)
    return svg(w, h, [rect(0, 0, w, h, 13, FG, True, 0.25), circle(13, 13, 10, FG, True)], stroke_width=sw)


def scale_bar(w, h, ticks, vertical, sw):
    out = []
    if vertical:
        out.append(rect(w / 2 - 1, 0, 2, h, 1, FG, True, 0.35))
        for i in range(ticks + 1):
            y = 4 + (h - 8) * i / ticks
            ln = w * (0.8 if i % 5 == 0 else 0.45)
            out.append(path(f"M{f(w / 2 - ln / 2)} {f(y)}H{f(w / 2 + ln / 2)}", stroke_width="1.5"))
    else:
        out.append(rect(0, h / 2 - 1, w, 2, 1, FG, True, 0.35))
        for i in range(ticks + 1):
            x = 2 + (w - 4) * i / ticks
            ln = h * (0.9 if i % 5 == 0 else 0.5)
            out.append(path(f"M{f(x)} {f(h / 2 - ln / 2)}V{f(h / 2 + ln / 2)}", stroke_width="1.2"))
    return svg(w, h, out, stroke_width=sw)


def gradient_svg(w, h, stops, vertical=False, radius=0, extra=(), gid="g"):
    x2, y2 = ("0", "1") if vertical else ("1", "0")
    st = "".join(f'<stop offset="{f(o)}" stop-color="{c}" stop-opacity="{f(a)}"/>' for o, c, a in stops)
    defs = f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">{st}</linearGradient>'
    body = [f'<rect x="0" y="0" width="{f(w)}" height="{f(h)}" rx="{f(radius)}" fill="url(#{gid})" stroke="none"/>']
    return svg(w, h, body + list(extra), defs=defs)


def icon(size, motif, sw, view=24):
    return svg(size[0], size[1], motif, view=(view, view) if isinstance(view, (int, float)) else view,
               stroke_width=sw)


# ---------------------------------------------------------------------------------------------
# Illustrations (the larger pictures, some of them rasterised at build time).

def illustration(size, motif, sw):
    """An empty-state picture: a soft disc with a motif, on a 24-unit grid."""
    return svg(size, size, [circle(12, 12, 11, FG, True, 0.06), group(motif, "translate(3 3) scale(0.75)",
                                                                       width=sw / 0.75)],
               view=(24, 24), stroke_width=sw)


def phone_preview():
    w = 440
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#0B2A4A"/>'
            '<stop offset="0.6" stop-color="#3DA5FF"/><stop offset="1" stop-color="#BFE1FF"/></linearGradient>'
            '<clipPath id="scr"><rect x="146" y="62" width="148" height="316" rx="18"/></clipPath>')
    hills = ('<path d="M146 300Q190 250 230 285Q270 240 294 270V378H146Z" fill="#1F2226" stroke="none"/>'
             '<path d="M146 330Q200 300 250 330Q280 315 294 322V378H146Z" fill="#2C3036" stroke="none"/>')
    els = [circle(220, 220, 205, FG, True, 0.05),
           f'<g clip-path="url(#scr)"><rect x="146" y="62" width="148" height="316" fill="url(#sky)" stroke="none"/>'
           + hills + "</g>",
           rect(136, 50, 168, 340, 26, FG, False, None, 6), path("M200 70H240", stroke_width="5"),
           circle(220, 160, 34, FG, False, None, 4),
           f'<ellipse cx="220" cy="160" rx="34" ry="12" stroke="{FG}" stroke-width="4"/>']
    return svg(w, w, els, defs=defs)


def watermark_background(w, h):
    """The watermark panel's preview scene: a night sky over layered hills."""
    defs = ('<linearGradient id="bg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#081A2E"/>'
            '<stop offset="0.6" stop-color="#1D5E99"/><stop offset="1" stop-color="#8FC8F5"/></linearGradient>')
    stars = []
    for i in range(48):
        x = (i * 97 % 100 + 0.5) / 100 * w
        y = (i * 61 % 100 + 0.5) / 100 * h * 0.5
        stars.append(f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(1.2 + (i % 3) * 0.6)}" fill="{FG}" '
                     f'fill-opacity="{f(0.3 + (i % 4) * 0.15)}" stroke="none"/>')
    r = min(w, h) * 0.06
    moon = [f'<circle cx="{f(w * 0.72)}" cy="{f(h * 0.2)}" r="{f(r * 1.8)}" fill="{FG}" fill-opacity="0.08" '
            f'stroke="none"/>', f'<circle cx="{f(w * 0.72)}" cy="{f(h * 0.2)}" r="{f(r)}" fill="{FG}" stroke="none"/>']
    hills = []
    for i, (base, amp, colour) in enumerate(((0.66, 0.06, "#2C3036"), (0.76, 0.05, "#23262B"),
                                               (0.86, 0.04, "#1F2226"))):
        y0 = h * base
        a = h * amp
        hills.append(f'<path d="M0 {f(y0)}C{f(w * 0.25)} {f(y0 - a * (1 + i % 2))} {f(w * 0.45)} {f(y0 + a)} '
                     f'{f(w * 0.7)} {f(y0 - a * 0.5)}S{f(w * 0.95)} {f(y0 - a)} {f(w)} {f(y0 - a * 0.3)}'
                     f'V{f(h)}H0Z" fill="{colour}" stroke="none"/>')
    body = [f'<rect width="{f(w)}" height="{f(h)}" fill="url(#bg)" stroke="none"/>'] + stars + moon + hills
    return svg(w, h, body, defs=defs)


def watermark_choice(index):
    """The watermark choices: 0 none, then five styles of the mark on the panorama's nadir."""
    s = 120
    out = [rect(0, 0, s, s, 15, PANEL, True)]
    if index == 0:
        out += [circle(60, 60, 28, FG, False, None, 4), path("M40 80L80 40", stroke_width="4")]
    elif index == 1:
        out += logo_mark(60, 60, 34)
    elif index == 2:
        out += logo_mark(60, 60, 34, on_accent=False) + [circle(60, 60, 40, FG, False, 0.5, 3)]
    elif index == 3:
        out += [circle(60, 60, 40, FG, True, 0.9)] + [g.replace(FG, DARK) for g in logo_mark(60, 60, 30, False)]
    elif index == 4:
        words, w = wordmark(0, 0, 16)
        out += logo_mark(60, 46, 24) + [group(words, f"translate({f(60 - w / 2)} 80)", width=3)]
    else:
        out += [circle(60, 60, 42, ACC, False, None, 4)] + logo_mark(60, 60, 26, on_accent=False)
    return svg(s, s, out, stroke_width=3)


def user_tip():
    s = 161
    els = [circle(80.5, 80.5, 76, ACC, True, 0.18), circle(80.5, 80.5, 56, ACC, True),
           path("M62 66Q62 48 80.5 48Q99 48 99 64Q99 76 80.5 84V94", stroke_width="9"),
           path("M80.5 112V113", stroke_width="11")]
    return svg(s, s, els, stroke_width=8)


def helpdialog_icon():
    s = 200
    body = group(m_camera360(), "translate(40 40) scale(5)", width=1.8)
    els = [circle(100, 100, 96, ACC, True, 0.12), circle(100, 100, 74, ACC, True), body,
           circle(150, 52, 24, FG, True),
           path("M142 46Q142 38 150 38Q158 38 158 45Q158 51 150 54V58", stroke=ACC, stroke_width="5"),
           path("M150 65V65.5", stroke=ACC, stroke_width="6")]
    return svg(s, s, els, stroke_width=8)


def cameraitem_icon():
    s = 100
    els = [circle(50, 50, 48, ACC, True), group(m_camera360(), "translate(14 14) scale(3)", width=1.8)]
    return svg(s, s, els, stroke_width=6)


def seekbar_placeholder():
    s = 128
    els = [rect(0, 0, s, s, 16, PANEL, True),
           group(m_image(), "translate(32 32) scale(2.667)", opacity=0.5, width=1.8)]
    return svg(s, s, els, stroke_width=5)


def play_disc(size, pause, sw):
    motif = m_pause(12, 12, 0.7) if pause else m_play(12.8, 12, 0.75)
    return svg(size, size, [circle(12, 12, 11.5, DARK, True, 0.55), circle(12, 12, 11, FG, False, 0.9, 1)] + motif,
               view=(24, 24), stroke_width=sw)


def close_disc(size, sw):
    return svg(size, size, [circle(12, 12, 11.5, FG, True, 0.12)] + m_close(0.6), view=(24, 24), stroke_width=sw)


# ---------------------------------------------------------------------------------------------
# The table of every interface image: name -> list of (variant or None, file extension, svg text).

def build_images():
    S = STROKE
    I = {}

    def one(name, size, motif, ext="svg"):
        w, h = (size, size) if isinstance(size, (int, float)) else size
        I[name] = [(None, ext, icon((w, h), motif, S[None]) if isinstance(motif, list) else motif)]

    def per(name, entries):
        I[name] = entries

    # Icons: (name, size in points, motif).
    plain = [
        ("aitrack_cutvideo_button", 40, m_scissors()),
        ("camerapanel_battery", 20, m_battery()),
        ("camerapanel_connect_waitting", 20, m_spinner()),
        ("camerapanel_drag_refresh", 20, m_arrow("down")),
        ("camerapanel_finddevice_waitting0", 24, m_spinner(ACC, -90, 300, 9.5)),
        ("camerapanel_finddevice_waitting1", 24, m_spinner(FG, 90, 200, 5.5)),
        ("camerapanel_help_button", 28, m_help()),
        ("camerapanel_release_refresh", 20, m_arrow("up")),
        ("camerapanel_setting_button", 28, m_gear()),
        ("camerapanel_tf", 20, m_sdcard()),
        ("changespeed_mengtaiqi", 48, m_montage()),
        ("changespeed_shanchu", 48, m_flash("out")),
        ("changespeed_shanjin", 48, m_flash("in")),
        ("changespeed_tiaojie", 48, m_jump()),
        ("changespeed_yingxiongshike", 48, m_hero()),
        ("changespeed_zidanshijian", 48, m_bullet()),
        ("color_correction_brightness", 48, m_sun()),
        ("color_correction_clarity", 48, m_clarity()),
        ("color_correction_contrast", 48, m_contrast()),
        ("color_correction_exposure", 48, m_exposure()),
        ("color_correction_gamma", 48, m_glow()),
        ("color_correction_highlights", 48, m_highlights()),
        ("color_correction_saturation", 48, m_drop(half=True)),
        ("color_correction_shadows", 48, m_shadows()),
        ("color_correction_sharpness", 48, m_sharpness()),
        ("color_correction_temperature", 48, m_temperature()),
        ("color_correction_tint", 48, m_color_wheel()),
        ("color_correction_vibrance", 48, m_drop(sparkle=True)),
        ("explorerpanel_fileitem_edit", 16, [circle(12, 12, 11, DARK, True, 0.6)] + m_pencil()),
        ("explorerpanel_fileitem_photo360", 20, m_sphere()),
        ("explorerpanel_fileitem_photoplane", 20, m_image()),
        ("explorerpanel_fileitem_video360", 20, m_sphere(play=True)),
        ("explorerpanel_fileitem_videoplane", 20, m_video()),
        ("explorerpanel_fileitem_videoslow", 20, m_slow()),
        ("explorerpanel_fileitem_videotimelapse", 20, m_timelapse()),
        ("explorerpanel_fileitem_videovlog", 20, m_vlog()),
        ("explorerpanel_flitter_all", 32, m_grid4()),
        ("explorerpanel_flitter_all_photo", 32, m_image()),
        ("explorerpanel_flitter_plane", 32, m_video()),
        ("explorerpanel_flitter_video_pano", 32, m_sphere(play=True)),
        ("explorerpanel_panovideo_edit", 20, [circle(12, 12, 11, DARK, True, 0.6)] + m_sphere(12, 12, 7)),
        ("explorerpanel_typeitem_collect", 32, m_star()),
        ("explorerpanel_typeitem_localfile", 32, m_folder()),
        ("explorerpanel_typeitem_sdcard", 32, m_sdcard()),
        ("explorerpanel_typeitem_sdcard_disconnect", 32, m_sdcard(slash=True)),
        ("filter_compare", 40,
         [rect(3.5, 3.5, 17, 17), fill("M12 3.5H17.5Q20.5 3.5 20.5 6.5V17.5Q20.5 20.5 17.5 20.5H12Z"),
                                path("M12 1.5V22.5", stroke=ACC)]),
        ("gallery_medialist_loading", 32, m_spinner(ACC)),
        ("gallerypanel_cancelselectfile_button", 28, m_close()),
        ("gallerypanel_collect_button", 28, m_star()),
        ("gallerypanel_delete_button", 28, m_trash()),
        ("gallerypanel_download_button", 28, m_download()),
        ("gallerypanel_filehascollect", 16, [circle(12, 12, 11, DARK, True, 0.6)] + m_star(True, ACC)),
        ("gallerypanel_filehasdown", 16, [circle(12, 12, 11, ACC, True)] + m_check(FG)),
        ("gallerypanel_fileitem_intervalphoto", 20, m_interval()),
        ("gallerypanel_fileitem_lianpai", 20, m_burst()),
        ("gallerypanel_fileitem_looprecordingvideo", 20, m_loop()),
        ("gallerypanel_fileitem_panophoto", 20,
         m_sphere(accent_ring=False) + [circle(17, 7, 1.8, ACC, True)]),
        ("gallerypanel_fileitem_panovideo", 20, m_sphere(play=True, accent_ring=False)),
        ("gallerypanel_fileitem_planevideo", 20, m_video(2.5, 6.5, 13, 11)),
        ("gallerypanel_fileitem_slowmotionvideo", 20, m_slow()[:1] + [path("M17 6V18M20.5 8.5V15.5")]),
        ("gallerypanel_fileitem_splitscreenvideo", 20, m_splitscreen_video()),
        ("gallerypanel_fileitem_timelapsevideo", 20, m_clock() + [path("M3.5 12H2", stroke=ACC)]),
        ("gallerypanel_fileitem_vlogvideo", 20, m_person() + [circle(19, 5, 2, ACC, True)]),
        ("gallerypanel_filereadytodown", 16, [circle(12, 12, 11, DARK, True, 0.6)] + m_clock(12, 12, 7)),
        ("gallerypanel_selectfile_button", 28,
         [rect(3.5, 3.5, 8, 8, 2), path("M5.5 7.5L7 9L9.5 6", stroke=ACC),
                                                path("M14.5 7.5H20.5M14.5 16.5H20.5"), rect(3.5, 12.5, 8, 8, 2)]),
        ("gallerypanel_selectfile_select", 20, [circle(12, 12, 9, DARK, True, 0.35), circle(12, 12, 9)]),
        ("gallerypanel_selectfile_selected", 20,
         [circle(12, 12, 9, ACC, True), path("M7.8 12.3L10.8 15.2L16.3 9.2")]),
        ("gyroediting_filter_close", 48, m_chevron("down")),
        ("gyroediting_viewfinder_center", 40,
         [path("M12 6V10M12 14V18M6 12H10M14 12H18"), circle(12, 12, 1, ACC, True)]),
        ("hud_mileage_button", 48, m_route()),
        ("hud_mph_button", 48, m_speedometer()),
        ("hud_pause_button", 48, m_pause()),
        ("hud_play_button", 48, m_play()),
        ("hud_play_control_button", 32, [rect(3.5, 3.5, 17, 17)] + m_play(12.6, 12, 0.65)),
        ("hud_trajectory_button", 48,
         [path("M4 18L9 8L14 14L20 5"), circle(20, 5, 1.8, ACC, True), circle(4, 18, 1.8, ACC, True)]),
        ("jpg_tovideo_button", 48, m_image_to_video()),
        ("makepoint_fixed_button", 32, m_pin(True)),
        ("makepoint_keyframe_small", 12, m_diamond(12, 12, 9, True, ACC)),
        ("makepoint_reset_button", 32, m_reset()),
        ("makepoint_unfixed_button", 32, m_pin()),
        ("menu_aspect_unselect_16_9_", 40, m_aspect(16, 9)),
        ("menu_aspect_unselect_1_1", 40, m_aspect(1, 1)),
        ("menu_aspect_unselect_21_9_", 40, m_aspect(21, 9)),
        ("menu_aspect_unselect_4_3", 40, m_aspect(4, 3)),
        ("menu_aspect_unselect_9_16", 40, m_aspect(9, 16)),
        ("menu_back_dir_button", 40, m_arrow("left")),
        ("menu_close_button", 40, m_close()),
        ("menu_collect_button", 40, m_star()),
        ("menu_confirm_button", 40, m_check()),
        ("menu_copy_button", 40, m_copy()),
        ("menu_delete_button", 40, m_trash()),
        ("menu_edit_button", 40, m_pencil()),
        ("menu_fileinfo_button", 40, m_info()),
        ("menu_front_dir_button", 40, m_arrow("right")),
        ("menu_lensprotected_off_button", 40, m_lens(False)),
        ("menu_lensprotected_on_button", 40, m_lens(True)),
        ("menu_more_button_playermode", 40, m_dots(vertical=True)),
        ("menu_open_button", 40, m_folder(open_=True)),
        ("menu_parent_dir_button", 40,
         m_folder() + [path("M12 16.5V11.5M9.5 14L12 11.5L14.5 14", stroke=ACC)]),
        ("menu_refresh_button", 40, m_refresh()),
        ("menu_scale_add", 40, m_magnifier("+")),
        ("menu_scale_reduce", 40, m_magnifier("-")),
        ("menu_scale_sort", 40, m_sort()),
        ("menu_screenshot_button", 40, m_screenshot()),
        ("menu_setting_button", 40, m_gear()),
        ("more_info_panel_collect_button", 28, m_star()),
        ("more_info_panel_collect_check", 28, m_star(True, ACC)),
        ("more_info_panel_delete_button", 28, m_trash()),
        ("moreinfo_dialog_close", 28, m_close()),
        ("phonehome_camera", 28, m_camera360()),
        ("phonehome_camera_select", 28, [rect(7.5, 3, 9, 18, 4.5, ACC, True), circle(12, 8.5, 2.6, FG, True),
                                          circle(12, 8.5, 0.9, ACC, True), path("M10 16.5H14")]),
        ("phonehome_gallery", 28, m_gallery()),
        ("phonehome_gallery_select", 28,
         [rect(3.5, 7, 14, 13, None, ACC, True), path("M7 4H19Q20.5 4 20.5 5.5V16.5", stroke=ACC),
                                           path("M5.5 17L9 13L12 16L15.5 12.5")]),
        ("phonehome_me", 28, m_tab_me()),
        ("phonehome_me_select", 28, [circle(12, 8.5, 3.6, ACC, True),
                                      fill("M5.5 20.5Q5.5 13.5 12 13.5Q18.5 13.5 18.5 20.5Z", ACC)]),
        ("rotate", 40, m_rotate()),
        ("rotationz_reset_button", 40, m_reset() + [circle(12, 12, 1.6, ACC, True)]),
        ("seekbar_add_button", 32, [circle(12, 12, 9.5)] + m_plus(0.75)),
        ("seekbar_aitargetselect_start", 32, m_target()),
        ("seekbar_changespeed_start", 32, m_speedometer()),
        ("seekbar_changespeed_stop", 32,
         [path("M4.5 17A8.5 8.5 0 1 1 19.5 17"), rect(9, 10, 6, 6, 1.2, ACC, True)]),
        ("seekbar_cut_delete", 32,
         m_scissors()[:2] + [path("M8.8 14.8L17 4M15.2 14.8L7 4"), path("M16 3L21 8M21 3L16 8", stroke=ACC)]),
        ("seekbar_cut_start", 32, m_scissors()),
        ("seekbar_delete_button", 32, m_trash()),
        ("seekbar_keyframe_label", 16, m_diamond(12, 12, 9, True, ACC)),
        ("seekbar_keyframe_move", 24,
         m_diamond(12, 12, 5.5, True, ACC) + [path("M2.5 12H5M19 12H21.5M3.8 10.5L2.5 12L3.8 13.5M20.2 10.5L21.5 12L20.2 13.5")]),
        ("seekbar_keyframe_stop", 24, m_diamond(12, 12, 8) + [rect(9.5, 9.5, 5, 5, 1, ACC, True)]),
        ("select_button", 20, m_checkbox(True)),
        ("setting_aspect_button", 48,
         [rect(3.5, 6.5, 17, 11), path("M6.5 9.5H9.5V11.5M17.5 14.5H14.5V12.5", stroke=ACC)]),
        ("setting_calibration_stab_button", 48, m_calibration()),
        ("setting_changespeed_button", 48, m_speedometer()),
        ("setting_check_button", 24, m_checkbox(True)),
        ("setting_color_correction_button", 48, m_color_wheel()),
        ("setting_crop_button", 48, m_crop()),
        ("setting_download_button", 48, m_download()),
        ("setting_filter_button", 48, m_filter()),
        ("setting_has_download_button", 48, [path("M5 16V18.5Q5 20 6.5 20H17.5Q19 20 19 18.5V16"),
                                               path("M7.5 9.5L11 13L17 6", stroke=ACC)]),
        ("setting_hud_button", 48, m_speedometer() + [path("M8 20.5H16")]),
        ("setting_jpgview_button", 48, m_image()),
        ("setting_makepoint_button", 48, m_pin() + [path("M8 21H16", stroke=ACC)]),
        ("setting_more_button_tip", 48, m_dots() + [circle(19.5, 5.5, 2.5, ACC, True)]),
        ("setting_onecut_onecutvideo_button", 48, m_wand()),
        ("setting_resetEdit_button", 48, m_eraser()),
        ("setting_reset_button", 48, m_reset()),
        ("setting_small_template_button", 48, m_template()),
        ("setting_split_screen_button", 48, m_split(1)),
        ("setting_stabilization_button", 48, m_gimbal()),
        ("setting_track_button", 48, m_track()),
        ("setting_uncheck_button", 24, m_checkbox(False)),
        ("splitscreen_1split", 48, m_split(0)),
        ("splitscreen_2split1", 48, m_split(1)),
        ("splitscreen_2split2", 48, m_split(2)),
        ("splitscreen_3split1", 48, m_split(3)),
        ("splitscreen_3split2", 48, m_split(4)),
        ("splitscreen_4split", 48, m_split(5)),
        ("splitscreen_add_button", 32, [circle(12, 12, 9.5)] + m_plus(0.75)),
        ("splitscreen_delete_button", 32, m_trash()),
        ("splitscreen_keyframe", 20, m_diamond(12, 12, 8.5, True, ACC) + m_diamond(12, 12, 3.5, True, FG)),
        ("splitscreen_keyframe_small", 12, m_diamond(12, 12, 9, True, FG)),
        ("splitscreen_pinp", 48, m_split(6)),
        ("stabilization_0axis_button", 48, m_axes(0, none=True)),
        ("stabilization_1axis_back_button", 48, m_axes(1)),
        ("stabilization_1axis_south_button", 48, m_axes(1, follow=True)),
        ("stabilization_2axis_back_button", 48, m_axes(2)),
        ("stabilization_2axis_south_button", 48, m_axes(2, follow=True)),
        ("stabilization_3axis_button", 48, m_axes(3)),
        ("stabilization_flow_speed_fast", 40, m_speed_chevrons(3)),
        ("stabilization_flow_speed_medium", 40, m_speed_chevrons(2)),
        ("stabilization_flow_speed_slow", 40, m_speed_chevrons(1)),
        ("unselect_button", 20, m_checkbox(False)),
        ("camerapanel_connect_success", 20, [circle(12, 12, 11, ACC, True)] + m_check(FG)),
        ("explorerpanel_fileitem_collected", 16, [circle(12, 12, 11, DARK, True, 0.6)] + m_star(True, ACC)),
        ("menu_update_version_tip", 10, [circle(12, 12, 10, ACC, True)]),
        ("panoview_windowid_back", 24, [circle(12, 12, 11, ACC, True)]),
    ]
    for name, size, motif in plain:
        one(name, size, motif)

    # Larger pictures and frames (pixel units).
    sw = S[None]
    one("about_logo_144", 144, svg(144, 144, [rect(0, 0, 144, 144, 18, ACC, True)] + [g.replace(ACC, FG) for g in logo_mark(72, 72, 66, False)]))
    one("button_group_item", 60, tile(60, 60, m_image(), 2.4))
    one("camerapanel_scancamera_nophone", 160, illustration(160, m_camera360() + [path("M17 17L21 21", stroke=ACC),
                                                                                   circle(15, 15, 3, ACC)], 1.2))
    one("camerapanel_title", (220, 40), title_logo(False))
    one("camerapanel_title_en", (220, 40), title_logo(True))
    one("checkbutton_off", (44, 26), toggle(False, sw))
    one("checkbutton_on", (44, 26), toggle(True, sw))
    one("color_correction_type_back", 48, svg(48, 48, [circle(24, 24, 22.5, ACC, width=3)]))
    one("explorerpanel_diritem_back", 100, tile(100, 100, m_folder(), 3))
    one("explorerpanel_videoitem_back", 100, tile(100, 100, m_video(), 3))
    one("filter_item_checked", 72, frame(72, 72, ACC, 3, check=True))
    one("filter_no_icon", 72, tile(72, 72, m_filter(), 2.4))
    one("filter_nofilter", 72, tile(72, 72, [circle(12, 12, 8.5), path("M6 18L18 6")], 2.4))
    one("filter_nofilter_check", 72, svg(72, 72, [rect(0, 0, 72, 72, 9, PANEL, True), rect(1.5, 1.5, 69, 69, 7.5, ACC, width=3),
                                                  group([circle(12, 12, 8.5), path("M6 18L18 6")],
                                                        "translate(24.6 24.6) scale(0.95)", colour=ACC)],
                                              stroke_width=2.4))
    one("gallerypanel_fileitem_12k", (32, 18), svg(32, 18, [rect(0, 0, 32, 18, 4, DARK, True, 0.6)] +
                                                   text("12K", 5.2, 4.5, 9, FG, 1.5)[0]))
    one("gallerypanel_fileitem_back", 120, tile(120, 120, m_image(), 3))
    one("gallerypanel_not_connect", 160, illustration(160, m_camera360() + [path("M16 5L21 10M21 5L16 10", stroke=ACC)], 1.2))
    one("gallerypanel_not_file", 160, illustration(160, m_folder() + [path("M9 14H15", stroke=ACC)], 1.2))
    one("gyroediting_filter_none", 86, tile(86, 86, [circle(12, 12, 8.5), path("M6 18L18 6")], 2.6))
    one("gyroediting_filter_none_checked", 86, svg(86, 86, [rect(0, 0, 86, 86, 10.75, PANEL, True),
                                                            rect(1.5, 1.5, 83, 83, 9.25, ACC, width=3),
                                                            group([circle(12, 12, 8.5), path("M6 18L18 6")],
                                                                  "translate(29.6 29.6) scale(1.13)", colour=ACC)],
                                                   stroke_width=2.4))
    one("gyroediting_filter_select", 90, frame(90, 90, ACC, 3))
    one("gyroediting_fov_range", (24, 240), scale_bar(24, 240, 20, True, sw))
    one("gyroediting_fov_range_pos", (16, 16), svg(16, 16, [fill("M16 8L3 1V15Z", ACC)]))
    one("gyroediting_pause", 90, play_disc(90, True, 1.4))
    one("gyroediting_resume", 90, play_disc(90, False, 1.4))
    one("gyroediting_start_record", 120, svg(120, 120, [circle(60, 60, 56, FG, width=6), circle(60, 60, 44, ACC, True)]))
    one("gyroediting_stop_record", 120, svg(120, 120, [circle(60, 60, 56, FG, width=6), rect(40, 40, 40, 40, 8, ACC, True)]))
    one("gyroediting_viewfinder_9", 48, ninepatch(48, 48, FG, 2.5))
    one("makepoint_scaleprogress", (240, 12), scale_bar(240, 12, 40, False, sw))
    one("onecut_temp_check", 60, frame(60, 60, ACC, 3, check=True))
    for version in ("", "v2", "v3", "v5"):
        suffix = "_" + version if version else ""
        one(f"watermark_dialog_logo{suffix}", 0, watermark_logo(version, False))
        one(f"watermark_dialog_logo{suffix}_en", 0, watermark_logo(version, True))

    # Raster images that are the same on every form (sources rasterised at build time).
    one("camerapanel_cameraitem_icon", 100, cameraitem_icon(), "png")
    one("camerapanel_helpdialog_icon", 200, helpdialog_icon(), "png")
    one("camerapanel_phone_preview", 440, phone_preview(), "webp")
    one("color_correction_temperature_slider", 0, gradient_svg(602, 6, [(0, "#2F7BFF", 1), (0.5, "#F2F5F8", 1),
                                                                        (1, "#FF9A2E", 1)]), "jpg")
    one("color_correction_tint_slider", 0, gradient_svg(602, 6, [(0, "#34C759", 1), (0.5, "#F2F5F8", 1),
                                                                 (1, "#E040C8", 1)]), "jpg")
    one("export_play_start", 48, play_disc(48, False, 1.6), "png")
    one("export_play_stop", 48, play_disc(48, True, 1.6), "png")
    one("filter_icon_cover", 0, gradient_svg(8, 70, [(0, "#000000", 0), (1, "#000000", 0.6)], vertical=True), "png")
    one("gyroediting_filter_cover", 0, gradient_svg(90, 64, [(0, "#000000", 0), (0.5, "#000000", 0.1),
                                                             (1, "#000000", 0.65)], vertical=True, radius=8), "png")
    one("hud_cover_buttom", 0, gradient_svg(2, 258, [(0, "#000000", 0), (1, "#000000", 0.7)], vertical=True), "png")
    one("hud_cover_top", 0, gradient_svg(2, 258, [(0, "#000000", 0.7), (1, "#000000", 0)], vertical=True), "png")
    one("seekbar_default_image", 128, seekbar_placeholder(), "png8")
    one("setting_user_tip", 161, user_tip(), "png")
    for index in range(6):
        one(f"setting_watermark_{index}", 120, watermark_choice(index), "png")

    # Images whose files differ by device form: (variant, extension, text).
    def v(size, motif, variant, view=24):
        w, h = (size, size) if isinstance(size, (int, float)) else size
        return icon((w, h), motif, S[variant], view)

    per("aitrack_select_9", [(0, "svg", ninepatch(26, 26, FG, 2.2, 0.08)), (2, "svg", ninepatch(26, 26, FG, 1.8, 0.08))])
    per("aitrack_tracking_9", [(0, "svg", ninepatch(39, 39, ACC, 2.6, 0.1)), (2, "svg", ninepatch(39, 39, ACC, 2.0, 0.1))])
    per("changespeed_speedwheel_cover", [
        (0, "png", gradient_svg(512, 1, [(0, DARK, 1), (0.3, DARK, 0), (0.7, DARK, 0), (1, DARK, 1)])),
        (1, "png", gradient_svg(375, 25, [(0, DARK, 1), (0.22, DARK, 0), (0.78, DARK, 0), (1, DARK, 1)])),
        (2, "png", gradient_svg(512, 1, [(0, DARK, 1), (0.2, DARK, 0), (0.8, DARK, 0), (1, DARK, 1)]))])
    per("explorerpanel_imageitem_back", [(0, "svg", tile(100, 100, m_image(), 2.2)),
                                         (2, "svg", tile(100, 100, m_image(), 3))])
    per("export_save", [(0, "svg", disc_icon(32, m_check(), 2.2)), (2, "svg", disc_icon(30, m_check(), 1.8))])
    ink = lambda motif: [group(motif, colour=CARD_INK)]
    per("export_setting_close_button", [(0, "svg", v(78, ink(m_close(0.7)), 0)), (1, "svg", v(80, ink(m_close(0.7)), 1)),
                                        (2, "svg", v(28, ink(m_close(0.7)), 2))])
    per("export_setting_export_button", [(0, "svg", button(300, 54, True, 2.2)), (1, "svg", button(400, 96, True, 2.0)),
                                         (2, "svg", button(200, 48, True, 1.8))])
    per("export_setting_toggle_button_select", [(0, "svg", card_toggle(120, 54, True, 2.2)),
                                                (1, "svg", card_toggle(150, 80, True, 2.0)),
                                                (2, "svg", card_toggle(75, 40, True, 1.8))])
    per("export_setting_toggle_button_unselect", [(0, "svg", card_toggle(120, 54, False, 2.2)),
                                                  (1, "svg", card_toggle(150, 80, False, 2.0)),
                                                  (2, "svg", card_toggle(75, 40, False, 1.8))])
    per("exporting_back_button", [(0, "svg", v(72, m_chevron("left"), 0)), (1, "svg", v(88, m_chevron("left"), 1)),
                                  (2, "svg", v(40, m_chevron("left"), 2))])
    per("exporting_close_button", [(0, "png", close_disc(78, 2.2)), (1, "svg", close_disc(88, 2.0)),
                                   (2, "svg", close_disc(40, 1.8))])
    one("exporting_share_facebook", 100, disc_icon(100, text("f", 9.4, 5.5, 13, FG, 2.2)[0], 1.8))
    per("exporting_share_tiktok", [(0, "svg", disc_icon(96, m_music(), 2.2)), (1, "svg", disc_icon(100, m_music(), 2.0))])
    per("exporting_skip_album", [(0, "svg", disc_icon(96, m_gallery(), 2.2, FG, 0.16)),
                                 (1, "svg", disc_icon(100, m_gallery(), 2.0, FG, 0.16))])
    per("makepoint_detection_button", [(0, "png", svg(72, 72, m_target(), view=(24, 24), stroke_width=2.2)),
                                       (1, "svg", v(56, m_target(), 1)), (2, "svg", v(28, m_target(), 2))])
    per("makepoint_save_button", [(0, "svg", disc_icon(72, m_check(), 2.2)), (2, "svg", disc_icon(34, m_check(), 1.8))])
    per("makepoint_track_stop", [(0, "svg", disc_icon(64, [rect(7, 7, 10, 10, 2, FG, True)], 2.2)),
                                 (2, "svg", disc_icon(30, [rect(7, 7, 10, 10, 2, FG, True)], 1.8))])
    per("menu_back_button", [(0, "svg", v(90, m_chevron("left"), 0)), (1, "svg", v(88, m_chevron("left"), 1)),
                             (2, "svg", v(40, m_chevron("left"), 2))])
    per("menu_export_button", [(0, "svg", v(90, m_export(), 0)), (1, "svg", v(88, m_export(), 1)),
                               (2, "svg", export_pill(72, 34, 1.8))])
    per("menu_more_button", [(0, "svg", v(88, m_dots(), 0)), (2, "svg", v(40, m_dots(), 2))])
    per("menu_play_button", [(0, "svg", play_disc(116, False, 2.2)), (1, "svg", play_disc(112, False, 2.0)),
                             (2, "svg", play_disc(90, False, 1.8))])
    per("menu_quit_button", [(0, "svg", v(90, m_exit(), 0)), (1, "svg", v(88, m_exit(), 1)), (2, "svg", v(40, m_exit(), 2))])
    per("menu_reset_button", [(0, "svg", v(72, m_reset(), 0)), (1, "svg", v(48, m_reset(), 1)),
                              (2, "svg", v(34, m_reset(), 2))])
    per("menu_save_button", [(0, "svg", v(90, m_save(), 0)), (1, "svg", v(88, m_save(), 1)), (2, "svg", v(34, m_save(), 2))])
    per("menu_stop_button", [(0, "svg", play_disc(116, True, 2.2)), (1, "svg", play_disc(112, True, 2.0)),
                             (2, "svg", play_disc(90, True, 1.8))])
    per("messagebox_button_1", [(0, "svg", message_bar(444, 82, False, 2.2)),
                                (1, "svg", message_bar(560, 97, False, 2.0)),
                                (2, "svg", message_bar(280, 48, False, 1.8))])
    per("messagebox_button_2", [(0, "svg", message_bar(444, 82, True, 2.2)),
                                (1, "svg", message_bar(560, 97, True, 2.0)),
                                (2, "svg", message_bar(280, 48, True, 1.8))])
    per("more_info_panel_info_button", [(0, "svg", v(56, m_info(), 0)), (2, "svg", v(28, m_info(), 2))])
    per("rotationz_open_button", [(0, "svg", v(72, m_rotate_z(), 0)), (1, "svg", v(88, m_rotate_z(), 1))])
    per("seekbar_highlight_button", [(0, "svg", v(36, m_highlight(), 0)), (1, "svg", v(48, m_highlight(), 1)),
                                     (2, "svg", v(24, m_highlight(), 2))])
    per("seekbar_range_left_button", [(0, "svg", range_handle(24, 100, "left", 2.2)),
                                      (2, "svg", range_handle(12, 60, "left", 1.8))])
    per("seekbar_range_right_button", [(0, "svg", range_handle(24, 100, "right", 2.2)),
                                       (2, "svg", range_handle(12, 60, "right", 1.8))])
    per("watermarkpanel_background", [(0, "webp", watermark_background(562, 1000)),
                                      (2, "webp", watermark_background(1080, 1080))])
    return I


# ---------------------------------------------------------------------------------------------
# HUD images (exact sizes; all PNG).

def hud_panel(w, h, label, icon_motif=None, radius=None):
    r = radius if radius is not None else min(w, h) / 8
    els = [rect(0, 0, w, h, r, DARK, True, 0.55), rect(1, 1, w - 2, h - 2, r - 1, FG, False, 0.25, 1)]
    x = 10
    if icon_motif:
        els.append(group(icon_motif, "translate(8 7) scale(0.6)", width=3))
        x = 26
    words, _ = text(label, x, 10, 8, ACC, 1.6)
    return svg(w, h, els + words, stroke_width=2)


def build_hud():
    H = {}
    cell = 171 / 10
    digits = []
    for d in range(10):
        els, tw = text(str(d), 0, 0, 20, FG, 2.6)
        digits.append(group(els, f"translate({f(d * cell + (cell - tw) / 2)} 5)"))
    H["01_digits"] = svg(171, 30, digits, stroke_width=2.6)
    # Style 0: plain dark panels.
    H["02_distance_panel"] = hud_panel(114, 68, "KM", m_route())
    H["03_speed_panel"] = hud_panel(117, 108, "KM/H", m_speedometer())
    # The bar is revealed in steps of 15 % of its width (one per 8 km/h): one segment per step.
    step = 117 * 0.15
    segs = [rect(1.5 + i * step, 6, min(step - 3, 117 - 1.5 - i * step), 15, 2.5, ACC, True, 0.45 + 0.08 * i)
            for i in range(7)]
    H["04_speed_bar"] = svg(117, 27, segs)
    H["05_trajectory_frame"] = svg(120, 120, [rect(1.5, 1.5, 117, 117, 15, DARK, True, 0.45),
                                              rect(1.5, 1.5, 117, 117, 15, FG, False, 0.5, 2)])
    # Style 1: tall gauges.
    H["06_distance_panel"] = hud_panel(170, 90, "KM", m_route())
    H["07_distance_progress"] = svg(114, 3, [rect(0, 0, 114, 3, 1.5, ACC, True)])
    H["08_speed_panel"] = hud_panel(115, 278, "KM/H", m_speedometer())
    gauge = [rect(4, 2 + i * 13.7, 27, 10, 2, ACC, True, 0.3 + 0.035 * (19 - i)) for i in range(20)]
    H["09_speed_gauge"] = svg(35, 278, gauge)
    # The pointer sits left of the gauge and points at it.
    H["10_gauge_pointer"] = svg(20, 21, [fill("M18 10.5L2 2V19Z", FG)])
    H["11_trajectory_frame"] = svg(120, 120, [circle(60, 60, 58, DARK, True, 0.45), circle(60, 60, 58, FG, False, 0.5, 2),
                                              circle(60, 60, 52, ACC, False, 0.6, 1)])
    # Style 2: dial.
    H["12_distance_panel"] = hud_panel(106, 66, "KM", None, 12)
    road = [rect(0, 8, 254, 17, 8.5, DARK, True, 0.55), path("M12 16.5H242", stroke=ACC, stroke_width="3",
                                                             stroke_dasharray="10 8")]
    H["13_distance_image"] = svg(254, 33, road)
    H["14_speed_panel"] = hud_panel(129, 161, "KM/H", None, 16)
    H["15_speed_dial"] = svg(125, 125, [circle(62.5, 62.5, 54, ACC, False, None, 12)])
    H["16_trajectory_frame"] = svg(120, 120, [rect(1.5, 1.5, 117, 117, 30, DARK, True, 0.45),
                                              rect(1.5, 1.5, 117, 117, 30, ACC, False, 0.7, 2)])
    # Style 3: banners.
    for key, (w, h) in (("17_distance_banner_portrait", (480, 42)), ("18_distance_banner", (447, 25))):
        defs = (f'<linearGradient id="b" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{DARK}" '
                f'stop-opacity="0"/><stop offset="0.5" stop-color="{DARK}" stop-opacity="0.7"/>'
                f'<stop offset="1" stop-color="{DARK}" stop-opacity="0"/></linearGradient>')
        H[key] = svg(w, h, [f'<rect width="{w}" height="{h}" fill="url(#b)" stroke="none"/>',
                            path(f"M{f(w * 0.2)} {f(h - 1.5)}H{f(w * 0.8)}", stroke=ACC, stroke_width="2")], defs=defs)
    H["19_speed_panel"] = svg(161, 161, [circle(80.5, 80.5, 78, DARK, True, 0.55), circle(80.5, 80.5, 78, FG, False, 0.35, 2)]
                              + text("KM/H", 80.5 - text_width("KM/H", 9) / 2, 118, 9, ACC, 1.6)[0])
    H["20_trajectory_frame"] = svg(126, 122, [rect(1.5, 1.5, 123, 119, 15, DARK, True, 0.45),
                                              rect(1.5, 1.5, 123, 119, 15, FG, False, 0.35, 2),
                                              path("M6 20V9Q6 6 9 6H20M106 6H117Q120 6 120 9V20", stroke=ACC, stroke_width="2.5")])
    return H


def outputs():
    files = {}
    for name, entries in build_images().items():
        for variant, ext, body in entries:
            stem = name if variant is None else f"{name}.{variant}"
            filename = f"{stem}.svg" if ext == "svg" else f"{stem}.{ext}.svg"
            files[os.path.join("images", filename)] = body
    for key, body in build_hud().items():
        files[os.path.join("hud", key + ".png.svg")] = body
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "assets"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    files = outputs()
    stale = []
    for rel, body in sorted(files.items()):
        target = os.path.join(args.out, rel)
        try:
            with open(target, encoding="utf-8") as fh:
                same = fh.read() == body
        except FileNotFoundError:
            same = False
        if same:
            continue
        stale.append(rel)
        if not args.check:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8") as fh:
                fh.write(body)
    for folder in ("images", "hud"):
        d = os.path.join(args.out, folder)
        if os.path.isdir(d):
            for existing in os.listdir(d):
                if os.path.join(folder, existing) not in files and existing.endswith(".svg"):
                    stale.append(os.path.join(folder, existing))
                    if not args.check:
                        os.remove(os.path.join(d, existing))
    if args.check and stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
