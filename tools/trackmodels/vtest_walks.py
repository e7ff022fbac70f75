#!/usr/bin/python3
"""Real walk scenes for the Siamese networks: the pedestrians of opencv-doc's vtest.avi, frames 0
to 599 only (600 and later are kept for measurement), labelled by the pretrained NanoDet teacher
and written as orvex_peoplegen walk scenes that train_tracker.py reads.

    /usr/bin/python3 vtest_walks.py --core CORE.onnx --out DIR [--video FILE] [--frames 24]
        [--every 12] [--seed S]

CORE.onnx is NanoDet converted whole (convert_nanodet.py core --model MODEL.json --out
CORE.onnx --width 768 --height 576, or the core `make` leaves in its work folder; it takes any
size divisible by 32). Each video frame is scored as it is (768 x 576): person cells whose score
reaches 0.5, boxes grouped at IoU 0.5. The boxes are chained from frame to frame (the best
overlap, IoU 0.5 or more, one box per chain); a scene is a window of --frames consecutive frames
with the chains that last through all of it and stay inside the rows the panorama shows (video
rows 150 to 559.6). Each scene is the video scaled by 1.25 into a 1024 x 512 panorama at a
column drawn for the scene (so some cross the seam), the rest filled with the frame's mean
colour, as detector_check does: DIR/S/NNN.png and DIR/S/boxes.txt ("NNN.png x,y,w,h ..." per
frame, one box per person in the same order).
"""
import argparse
import os

import cv2
import numpy as np

MEAN = np.array((103.53, 116.28, 123.675), np.float32)  # NanoDet's blue-green-red input
STD = np.array((57.375, 57.12, 58.395), np.float32)
BINS = 11
SCALE, TOP = 1.25, 150
LAST_TRAINING_FRAME = 599


def iou(a, b):
    ix = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    iy = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    inter = ix * iy if ix > 0 and iy > 0 else 0.0
    return inter / (a[2] * a[3] + b[2] * b[3] - inter)


def people(net, frame, threshold=0.5):
    """The teacher's person boxes (x, y, w, h in video pixels) on one frame."""
    x = ((frame.astype(np.float32) - MEAN) / STD).transpose(2, 0, 1)[None].copy()
    net.setInput(x, 'image')
    found = []
    for stride in (8, 16, 32):
        cls, reg = net.forward(['cls%d' % stride, 'reg%d' % stride])
        score = 1 / (1 + np.exp(-cls[0, 0]))
        for gy, gx in zip(*np.where(score >= threshold)):
            d = reg[0, :, gy, gx].reshape(4, BINS)
            d = np.exp(d - d.max(1, keepdims=True))
            left, top, right, bottom = (d / d.sum(1, keepdims=True) * np.arange(BINS)).sum(1) * stride
            cx, cy = (gx + 0.5) * stride, (gy + 0.5) * stride
            found.append((float(score[gy, gx]), (cx - left, cy - top, left + right, top + bottom)))
    found.sort(key=lambda f: -f[0])
    kept = []
    for s, b in found:
        if all(iou(b, k) <= 0.5 for k in kept):
            kept.append(b)
    return kept


def chains(per_frame):
    """Chains of boxes through consecutive frames: {chain: {frame: box}}."""
    out, open_ = [], []
    for f, boxes in enumerate(per_frame):
        taken, still = set(), []
        for c in open_:
            last = c[f - 1]
            best = max(range(len(boxes)), key=lambda i: iou(last, boxes[i]), default=None)
            if best is not None and best not in taken and iou(last, boxes[best]) >= 0.5:
                c[f] = boxes[best]
                taken.add(best)
                still.append(c)
        for i, b in enumerate(boxes):
            if i not in taken:
                c = {f: b}
                out.append(c)
                still.append(c)
        open_ = still
    return out


def inside(b):
    return b[1] >= TOP and b[1] + b[3] <= TOP + 512 / SCALE and b[3] >= 40


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--core', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--video', default='/usr/share/doc/opencv-doc/examples/data/vtest.avi')
    ap.add_argument('--frames', type=int, default=24)
    ap.add_argument('--every', type=int, default=12)
    ap.add_argument('--seed', type=int, default=46)
    a = ap.parse_args()
    net = cv2.dnn.readNetFromONNX(a.core)
    capture = cv2.VideoCapture(a.video)
    frames = []
    while len(frames) <= LAST_TRAINING_FRAME:
        ok, frame = capture.read()
        if not ok:
            break
        frames.append(frame)
    per_frame = [people(net, f) for f in frames]
    found = chains(per_frame)
    rng = np.random.default_rng(a.seed)
    scenes = 0
    for start in range(0, len(frames) - a.frames + 1, a.every):
        span = range(start, start + a.frames)
        walkers = [c for c in found if all(f in c and inside(c[f]) for f in span)]
        if not walkers:
            continue
        column = int(rng.integers(0, 1024))
        folder = os.path.join(a.out, '%d' % start)
        os.makedirs(folder, exist_ok=True)
        lines = []
        for k, f in enumerate(span):
            scaled = cv2.resize(frames[f], None, fx=SCALE, fy=SCALE, interpolation=cv2.INTER_AREA)
            rows = scaled[int(TOP * SCALE):int(TOP * SCALE) + 512]
            pano = np.empty((512, 1024, 3), np.uint8)
            pano[:] = np.array(cv2.mean(rows)[:3]).round().astype(np.uint8)
            cols = (column + np.arange(rows.shape[1])) % 1024
            pano[:rows.shape[0], cols] = rows
            name = '%03d.png' % k
            cv2.imwrite(os.path.join(folder, name), pano)
            boxes = ['%.2f,%.2f,%.2f,%.2f' % ((c[f][0] * SCALE + column) % 1024, (c[f][1] - TOP) * SCALE,
                                              c[f][2] * SCALE, c[f][3] * SCALE) for c in walkers]
            lines.append(' '.join([name] + boxes))
        open(os.path.join(folder, 'boxes.txt'), 'w').write('\n'.join(lines) + '\n')
        scenes += 1
    print('vtest_walks: %d scenes from frames 0-%d, %d chains' % (scenes, len(frames) - 1, len(found)))


if __name__ == '__main__':
    main()
