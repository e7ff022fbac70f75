#!/usr/bin/python3
"""Labels the pedestrians of opencv-doc's vtest.avi with OpenCV's HOG people detector as a
teacher: one line per frame, "frame x,y,w,h,weight ..." in the video's pixels, the boxes
tightened from the detector's 64 x 128 window to the person inside it.

    /usr/bin/python3 label_vtest.py [--video FILE] --out FILE

Needs python3-opencv and opencv-doc (scripts/install-deps.sh --tools). Resumable: frames already
in FILE are kept and labelling goes on after the last one.
"""
import argparse
import os

import cv2

VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi"
UPSCALE = 1.5  # people here are 60-110 pixels tall; the window needs about 100
# The person inside the detector's window: its central share of the width and of the height.
PERSON_W = 0.5
PERSON_H = 0.8


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--video", default=VIDEO)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    cv2.setNumThreads(4)
    done = 0
    if os.path.exists(args.out):
        with open(args.out) as f:
            done = sum(1 for _ in f)
    hog = cv2.HOGDescriptor()
    hog.setSVMDetector(cv2.HOGDescriptor_getDefaultPeopleDetector())
    video = cv2.VideoCapture(args.video)
    with open(args.out, "a") as out:
        index = 0
        while True:
            ok, frame = video.read()
            if not ok:
                break
            if index >= done:
                big = cv2.resize(frame, None, fx=UPSCALE, fy=UPSCALE)
                rects, weights = hog.detectMultiScale(big, winStride=(8, 8), padding=(16, 16), scale=1.05)
                fields = [str(index)]
                for (x, y, w, h), wt in zip(rects, weights.ravel() if len(rects) else []):
                    x, y, w, h = (v / UPSCALE for v in (x, y, w, h))
                    cx, cy = x + w / 2, y + h / 2
                    w, h = w * PERSON_W, h * PERSON_H
                    fields.append("%.1f,%.1f,%.1f,%.1f,%.3f" % (cx - w / 2, cy - h / 2, w, h, wt))
                out.write(" ".join(fields) + "\n")
                out.flush()
            index += 1


if __name__ == "__main__":
    main()
