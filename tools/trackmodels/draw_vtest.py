#!/usr/bin/python3
"""Draws vtest.avi frames with the HOG teacher's boxes (and the boxes checked by eye so far) into
PNGs, for checking the people of held-out frames by eye and writing them into vtest_eye.txt.

    /usr/bin/python3 draw_vtest.py --frames 600,608,... --out DIR [--labels vtest_hog.txt]
        [--truth vtest_eye.txt] [--video FILE] [--zoom 2] [--crop x0,x1]

Only the rows the detector measurement uses (video rows 150 to 559.6: detector_check's band) are
drawn, scaled by --zoom, with a grid every 50 video pixels labelled in video pixels so a box can
be read off the picture. The teacher's sure boxes (weight >= 1.5) are blue, its unsure ones
(0.5 to 1.5) cyan, each with its number in the frame's list and its weight; boxes of --truth are
green with their number. --crop draws only video columns x0 to x1 (a closer look).

Needs python3-opencv and opencv-doc (scripts/install-deps.sh --tools).
"""
import argparse
import os

import cv2

VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi"
HERE = os.path.dirname(os.path.abspath(__file__))
TOP, BOTTOM = 150.0, 150.0 + 512 / 1.25  # detector_check's band in video rows
SURE, MAYBE = 1.5, 0.5


def read_boxes(path):
    out = {}
    if not path or not os.path.exists(path):
        return out
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            out[int(fields[0])] = [tuple(float(v) for v in b.split(",")) for b in fields[1:]]
    return out


def draw(frame, teacher, truth, zoom, x0, x1):
    band = frame[int(TOP):int(BOTTOM) + 1, x0:x1]
    big = cv2.resize(band, None, fx=zoom, fy=zoom, interpolation=cv2.INTER_CUBIC)

    def at(x, y):
        return int(round((x - x0) * zoom)), int(round((y - TOP) * zoom))

    for gx in range((x0 // 50) * 50, x1 + 1, 50):
        if gx >= x0:
            cv2.line(big, at(gx, TOP), at(gx, BOTTOM), (200, 200, 200), 1)
            cv2.putText(big, str(gx), at(gx + 1, TOP + 6), cv2.FONT_HERSHEY_PLAIN, 0.9, (255, 255, 255), 1)
    for gy in range(150, int(BOTTOM) + 1, 50):
        cv2.line(big, at(x0, gy), at(x1, gy), (200, 200, 200), 1)
        cv2.putText(big, str(gy), at(x0 + 1, gy - 1), cv2.FONT_HERSHEY_PLAIN, 0.9, (255, 255, 255), 1)

    def box(b, colour, thickness, text, below):
        x, y, w, h = b[:4]
        cv2.rectangle(big, at(x, y), at(x + w, y + h), colour, thickness)
        px, py = at(x, y + h + 9) if below else at(x, max(y, TOP + 8))
        cv2.putText(big, text, (px, py), cv2.FONT_HERSHEY_PLAIN, 1.0, colour, 1)

    for i, b in enumerate(teacher):
        if b[4] >= MAYBE:
            box(b, (255, 0, 0) if b[4] >= SURE else (255, 255, 0), 1, "%d:%.1f" % (i, b[4]), False)
    for i, b in enumerate(truth):
        box(b, (0, 255, 0), 1, "e%d" % i, True)
    return big


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--frames", required=True, help="comma-separated frame numbers")
    ap.add_argument("--out", required=True, help="folder for frame_NNN.png")
    ap.add_argument("--labels", default=os.path.join(HERE, "vtest_hog.txt"))
    ap.add_argument("--truth", default="")
    ap.add_argument("--video", default=VIDEO)
    ap.add_argument("--zoom", type=float, default=2.0)
    ap.add_argument("--crop", default="")
    args = ap.parse_args()
    wanted = sorted({int(f) for f in args.frames.split(",")})
    teacher, truth = read_boxes(args.labels), read_boxes(args.truth)
    os.makedirs(args.out, exist_ok=True)
    video = cv2.VideoCapture(args.video)
    if not video.isOpened():
        raise SystemExit("draw_vtest: cannot read " + args.video)
    index = 0
    while wanted and index <= wanted[-1]:
        ok, frame = video.read()
        if not ok:
            break
        if index in wanted:
            x0, x1 = (int(v) for v in args.crop.split(",")) if args.crop else (0, frame.shape[1])
            image = draw(frame, teacher.get(index, []), truth.get(index, []), args.zoom, x0, x1)
            suffix = "_%d_%d" % (x0, x1) if args.crop else ""
            cv2.imwrite(os.path.join(args.out, "frame_%03d%s.png" % (index, suffix)), image)
        index += 1


if __name__ == "__main__":
    main()
