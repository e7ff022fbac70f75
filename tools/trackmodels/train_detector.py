#!/usr/bin/python3
"""Trains the tracking library's person detector and exports it as detector.onnx.

    /usr/bin/python3 train_detector.py prepare --peoplegen BUILD/tools/orvex_peoplegen --work DIR
    /usr/bin/python3 train_detector.py train --work DIR [--minutes M] [--epochs N] [--lr LR]
                                             [--start-from CKPT --data DIR]
    /usr/bin/python3 train_detector.py export --work DIR --peoplegen BUILD/tools/orvex_peoplegen [--out FILE]
    /usr/bin/python3 train_detector.py manifest --work DIR --peoplegen BUILD/tools/orvex_peoplegen [--out FILE]
        writes the manifest of FILE alone (a detector made elsewhere, convert_nanodet.py)

Needs python3-torch, python3-onnx, python3-opencv, python3-numpy and, for the real pedestrians,
opencv-doc's vtest.avi labelled by label_vtest.py (vtest_hog.txt beside this script). Every step is seeded and
deterministic; `train` keeps a checkpoint in DIR after each epoch and goes on from it when run
again, so an interrupted run resumes.

What the network sees is what the library hands it: a 256 x 256 view in red, green, blue of raw
0-255 values, NHWC, made from a 1024 x 512 panorama in three ways:
  - the detection band (x from 0.1 for 0.8 of the width, y from 0.15 for 0.7 of the height),
    bilinearly squeezed, on the frame itself and on the frame rolled by half its width;
  - the re-detection view (x from 0.2 for 0.6, y from 0.1 for 0.8) of the panorama rolled so that
    a person (or a random column) sits in the middle.
The panoramas are the synthetic people of orvex_peoplegen and the first 600 frames of vtest.avi,
scaled by 1.25 into a panorama at a random column (wrapping across the seam) over a synthetic
background; frames 600 on are kept for measuring.

export writes FILE (default detector.onnx beside this script) and FILE's manifest
(detector.manifest.json): size, SHA-256, tensor names and shapes, and a canned input, a
generator scene, with the output rows it gives; tests/tracker checks it through the library.

Output "output0" [1, 4080, 6]: four heads (grids 32, 16, 8 and 4; three anchors per cell, cell
after cell) of centre x, centre y, width, height as fractions of the 256-pixel input, objectness
and class score, decoded inside the graph.
"""
import argparse
import glob
import math
import os
import subprocess
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

SEED = 22
THREADS = 1  # on a shared, busy machine one thread trains fastest (OpenMP waits cost more)
SIZE = 256
GRIDS = [32, 16, 8, 4]
STRIDES = [SIZE // g for g in GRIDS]
# Anchors (width, height) in input pixels per head. People in the band view are about 2.3 times
# narrower than in the panorama, in the re-detection view about 1.5 times.
ANCHORS = [
    [(6, 18), (9, 28), (13, 38)],
    [(14, 52), (20, 66), (28, 84)],
    [(30, 112), (42, 140), (60, 170)],
    [(70, 210), (100, 240), (150, 250)],
]
BAND = (0.099999994, 0.15, 0.8, 0.7)
REDETECT = (0.2, 0.1, 0.6, 0.8)
PANO_W, PANO_H = 1024, 512
VTEST = "/usr/share/doc/opencv-doc/examples/data/vtest.avi"
VTEST_TRAIN = 600
VTEST_SCALE = 1.25
VTEST_TOP = 150  # first video row shown; 512 / 1.25 rows from there
TEACHER_SURE = 1.5  # HOG weights from here are people; below, down to TEACHER_MAYBE, ignored
TEACHER_MAYBE = 0.5
SYNTH_TRAIN_SEEDS = (1000, 3400)
HELD_OUT_SEED = 900000  # the measuring frames' seeds start here; training never sees them
VISIBLE = 0.6  # a box cut by the view's edge below this share of its area is ignored, not taught


# ---------------------------------------------------------------- geometry of the library's views

def view(pano, rect):
    """The library's crop and bilinear squeeze of a panorama (blue-green-red in, RGB out)."""
    c, r = pano.shape[1], pano.shape[0]
    x0, y0 = int(c * rect[0]), int(r * rect[1])
    w, h = int(c * rect[2]), int(r * rect[3])
    crop = pano[y0:y0 + h, x0:x0 + w]
    out = cv2.resize(crop, (SIZE, SIZE), interpolation=cv2.INTER_LINEAR)
    return cv2.cvtColor(out, cv2.COLOR_BGR2RGB), (x0, y0, w, h)


def roll(pano, shift_px):
    return np.roll(pano, shift_px, axis=1)


def boxes_in_view(boxes, shift_px, crop):
    """Panorama boxes (x, y, w, h, sure) rolled by shift_px, in the view's 256 pixels; returns
    rows (cx, cy, w, h, teach) where teach 0 marks an ignored box."""
    x0, y0, w, h = crop
    sx, sy = SIZE / w, SIZE / h
    out = []
    for bx, by, bw, bh, sure in boxes:
        for wrap in (-PANO_W, 0, PANO_W):
            x = bx + shift_px + wrap
            ix0, ix1 = max(x, x0), min(x + bw, x0 + w)
            iy0, iy1 = max(by, y0), min(by + bh, y0 + h)
            if ix1 <= ix0 or iy1 <= iy0:
                continue
            shown = (ix1 - ix0) * (iy1 - iy0) / (bw * bh)
            teach = 1 if (sure and shown >= VISIBLE) else 0
            # Taught boxes keep their whole extent; the network learns where the person is.
            cx, cy = (x + bw / 2 - x0) * sx, (by + bh / 2 - y0) * sy
            out.append((cx, cy, bw * sx, bh * sy, teach))
    return out


# ---------------------------------------------------------------- data

def read_boxes(path):
    table = {}
    with open(path) as f:
        for line in f:
            p = line.split()
            table[p[0]] = [tuple(float(v) for v in b.split(",")) for b in p[1:]]
    return table


def synth_frames(peoplegen, folder, first, count, people=None):
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(folder, "boxes.txt")):
        cmd = [peoplegen, "frames", "--seed", str(first), "--count", str(count), "--out", folder]
        if people is not None:
            cmd += ["--people", str(people)]
        subprocess.check_call(cmd)
    return read_boxes(os.path.join(folder, "boxes.txt"))


def vtest_labels(path):
    labels = {}
    with open(path) as f:
        for line in f:
            p = line.split()
            labels[int(p[0])] = [tuple(float(v) for v in b.split(",")) for b in p[1:]]
    return labels


def vtest_panorama(frame, labels, column, background):
    """vtest frame scaled into a panorama at `column` over `background`; boxes (x, y, w, h, sure)."""
    scaled = cv2.resize(frame, None, fx=VTEST_SCALE, fy=VTEST_SCALE, interpolation=cv2.INTER_AREA)
    rows = scaled[int(VTEST_TOP * VTEST_SCALE):int(VTEST_TOP * VTEST_SCALE) + PANO_H]
    pano = background.copy()
    cols = (np.arange(rows.shape[1]) + column) % PANO_W
    pano[:rows.shape[0], cols] = rows
    boxes = []
    for x, y, w, h, wt in labels:
        if wt < TEACHER_MAYBE:
            continue
        px, py = x * VTEST_SCALE + column, (y - VTEST_TOP) * VTEST_SCALE
        boxes.append(((px % PANO_W), py, w * VTEST_SCALE, h * VTEST_SCALE, wt >= TEACHER_SURE))
    return pano, boxes


def samples_of(pano, boxes, rng, out_images, out_boxes):
    for phase in (0, PANO_W // 2):
        img, crop = view(roll(pano, phase), BAND)
        out_images.append(img)
        out_boxes.append(boxes_in_view(boxes, phase, crop))
    # Re-detection view centred on a person (or anywhere).
    if boxes and rng.random() < 0.8:
        b = boxes[rng.integers(len(boxes))]
        centre = b[0] + b[2] / 2 + rng.uniform(-0.1, 0.1) * PANO_W
    else:
        centre = rng.uniform(0, PANO_W)
    shift = int(round(PANO_W / 2 - centre)) % PANO_W
    img, crop = view(roll(pano, shift), REDETECT)
    out_images.append(img)
    out_boxes.append(boxes_in_view(boxes, shift, crop))


def prepare(args):
    rng = np.random.default_rng(SEED)
    work = args.work
    cache = os.path.join(work, "train.npz")
    if os.path.exists(cache):
        print("prepare: %s exists" % cache)
        return
    images, boxes = [], []
    first, last = SYNTH_TRAIN_SEEDS
    table = synth_frames(args.peoplegen, os.path.join(work, "synth"), first, last - first)
    for name in sorted(table):
        pano = cv2.imread(os.path.join(work, "synth", name))
        samples_of(pano, [b + (True,) for b in table[name]], rng, images, boxes)
    print("prepare: %d synthetic views" % len(images))
    backgrounds = synth_frames(args.peoplegen, os.path.join(work, "empty"), 500000, 40, people=0)
    backs = [cv2.imread(os.path.join(work, "empty", n)) for n in sorted(backgrounds)]
    labels = vtest_labels(args.labels)
    video = cv2.VideoCapture(VTEST)
    for index in range(VTEST_TRAIN):
        ok, frame = video.read()
        if not ok:
            sys.exit("prepare: vtest.avi ends at frame %d" % index)
        for _ in range(2):
            pano, b = vtest_panorama(frame, labels.get(index, []), int(rng.integers(PANO_W)),
                                     backs[int(rng.integers(len(backs)))])
            samples_of(pano, b, rng, images, boxes)
    print("prepare: %d views in all" % len(images))
    flat = [(i,) + b for i, bs in enumerate(boxes) for b in bs]
    np.savez(cache, images=np.stack(images), boxes=np.array(flat, dtype=np.float32).reshape(-1, 6))


# ---------------------------------------------------------------- network

def conv(cin, cout, stride=1):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, stride, 1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class Detector(nn.Module):
    def __init__(self):
        super().__init__()
        self.stem = nn.Sequential(conv(3, 8, 2), conv(8, 16, 2), conv(16, 24, 2), conv(24, 32))
        self.down16 = nn.Sequential(conv(32, 48, 2), conv(48, 48))
        self.down32 = nn.Sequential(conv(48, 64, 2), conv(64, 64))
        self.down64 = nn.Sequential(conv(64, 64, 2), conv(64, 64))
        self.up16 = nn.Sequential(nn.Conv2d(48 + 64, 48, 1, bias=False), nn.BatchNorm2d(48), nn.ReLU(inplace=True))
        self.up8 = nn.Sequential(nn.Conv2d(32 + 48, 32, 1, bias=False), nn.BatchNorm2d(32), nn.ReLU(inplace=True), conv(32, 32))
        self.heads = nn.ModuleList(nn.Conv2d(c, 18, 1) for c in (32, 48, 64, 64))
        for head in self.heads:
            nn.init.constant_(head.bias, 0)
            with torch.no_grad():
                head.bias.view(3, 6)[:, 4] = -5.0  # objectness starts near 0
        grids, scales, offsets = [], [], []
        for g, s, anchors in zip(GRIDS, STRIDES, ANCHORS):
            gy, gx = torch.meshgrid(torch.arange(g), torch.arange(g), indexing="ij")
            cell = torch.stack([gx, gy], -1).float().reshape(g * g, 1, 2).expand(g * g, 3, 2)
            a = torch.tensor(anchors, dtype=torch.float32).reshape(1, 3, 2).expand(g * g, 3, 2)
            grids.append(cell.reshape(-1, 2))
            scales.append(a.reshape(-1, 2))
            offsets.append(torch.full((g * g * 3, 1), float(s)))
        self.register_buffer("cells", torch.cat(grids)[None])
        self.register_buffer("anchors", torch.cat(scales)[None])
        self.register_buffer("strides", torch.cat(offsets)[None])

    def raw(self, x):
        """x NCHW 0-1; returns [B, 4080, 6] raw logits, rows in the output's order."""
        p8 = self.stem(x)
        p16 = self.down16(p8)
        p32 = self.down32(p16)
        p64 = self.down64(p32)
        u16 = self.up16(torch.cat([p16, F.interpolate(p32, scale_factor=2.0, mode="nearest")], 1))
        u8 = self.up8(torch.cat([p8, F.interpolate(u16, scale_factor=2.0, mode="nearest")], 1))
        outs = []
        for feat, head, g in zip((u8, u16, p32, p64), self.heads, GRIDS):
            y = head(feat)  # [B, 18, g, g], channel = anchor * 6 + field
            y = y.reshape(-1, 3, 6, g * g).permute(0, 3, 1, 2).reshape(-1, g * g * 3, 6)
            outs.append(y)
        return torch.cat(outs, 1)

    def decode(self, raw, rows=None):
        """Rows [B, N, 6] of logits to the output's fractions; `rows` picks N of the 4,080."""
        cells, strides, anchors = self.cells, self.strides, self.anchors
        if rows is not None:
            cells, strides, anchors = cells[:, rows], strides[:, rows], anchors[:, rows]
        s = torch.sigmoid(raw)
        xy = (s[..., 0:2] * 2.0 - 0.5 + cells) * strides * (1.0 / SIZE)
        wh2 = s[..., 2:4] * 2.0
        wh = wh2 * wh2 * anchors * (1.0 / SIZE)
        return torch.cat([xy, wh, s[..., 4:6]], -1)

    def forward(self, nhwc):
        """The exported graph: NHWC raw 0-255 RGB in, decoded rows out."""
        x = nhwc.permute(0, 3, 1, 2) * (1.0 / 255.0)
        return self.decode(self.raw(x))


# ---------------------------------------------------------------- training

def box_iou_xywh(a, b):
    ax0, ay0, ax1, ay1 = a[:, 0] - a[:, 2] / 2, a[:, 1] - a[:, 3] / 2, a[:, 0] + a[:, 2] / 2, a[:, 1] + a[:, 3] / 2
    bx0, by0, bx1, by1 = b[:, 0] - b[:, 2] / 2, b[:, 1] - b[:, 3] / 2, b[:, 0] + b[:, 2] / 2, b[:, 1] + b[:, 3] / 2
    iw = (torch.min(ax1, bx1) - torch.max(ax0, bx0)).clamp(min=0)
    ih = (torch.min(ay1, by1) - torch.max(ay0, by0)).clamp(min=0)
    inter = iw * ih
    union = a[:, 2] * a[:, 3] + b[:, 2] * b[:, 3] - inter + 1e-7
    iou = inter / union
    cw = torch.max(ax1, bx1) - torch.min(ax0, bx0)
    ch = torch.max(ay1, by1) - torch.min(ay0, by0)
    hull = cw * ch + 1e-7
    return iou, iou - (hull - union) / hull


HEAD_START = np.cumsum([0] + [g * g * 3 for g in GRIDS])


def targets(batch_boxes):
    """Assigns each taught box to anchors of matching shape at its cell and the nearest
    neighbours; returns (indices [K, 2] of (sample, row), boxes [K, 4]) and an ignore mask."""
    pos_idx, pos_box, ignore = [], [], []
    for sample, rows in enumerate(batch_boxes):
        for cx, cy, w, h, teach in rows:
            for head, (g, s, anchors) in enumerate(zip(GRIDS, STRIDES, ANCHORS)):
                gx, gy = cx / s, cy / s
                ix, iy = int(math.floor(gx)), int(math.floor(gy))
                cells = [(ix, iy)]
                cells.append((ix - 1, iy) if gx - ix < 0.5 else (ix + 1, iy))
                cells.append((ix, iy - 1) if gy - iy < 0.5 else (ix, iy + 1))
                for a, (aw, ah) in enumerate(anchors):
                    ratio = max(w / aw, aw / w, h / ah, ah / h)
                    if ratio >= 3.0:
                        continue
                    for jx, jy in cells:
                        if 0 <= jx < g and 0 <= jy < g:
                            row = HEAD_START[head] + (jy * g + jx) * 3 + a
                            if teach:
                                pos_idx.append((sample, row))
                                pos_box.append((cx, cy, w, h))
                            else:
                                ignore.append((sample, row))
    return pos_idx, pos_box, ignore


def augment(images, boxes, rng):
    """Colour jitter, noise and mirror images; mirrored boxes follow."""
    x = images.float()
    b = x.shape[0]
    gain = torch.from_numpy(rng.uniform(0.6, 1.4, (b, 1, 1, 3)).astype(np.float32))
    bias = torch.from_numpy(rng.uniform(-30, 30, (b, 1, 1, 1)).astype(np.float32))
    x = x * gain + bias
    noise = torch.from_numpy(rng.uniform(0, 8, (b, 1, 1, 1)).astype(np.float32))
    x = x + torch.from_numpy(rng.standard_normal(x.shape).astype(np.float32)) * noise
    x = x.clamp(0, 255)
    flips = rng.random(b) < 0.5
    out_boxes = []
    for i in range(b):
        rows = boxes[i]
        if flips[i]:
            x[i] = torch.flip(x[i], [1])
            rows = [(SIZE - cx, cy, w, h, t) for cx, cy, w, h, t in rows]
        out_boxes.append(rows)
    return x, out_boxes


def train(args):
    torch.manual_seed(SEED)
    torch.set_num_threads(THREADS)
    torch.use_deterministic_algorithms(True)
    data = np.load(os.path.join(args.data or args.work, "train.npz"))
    images = torch.from_numpy(data["images"])
    flat = data["boxes"]
    per = [[] for _ in range(len(images))]
    for i, cx, cy, w, h, t in flat:
        per[int(i)].append((float(cx), float(cy), float(w), float(h), int(t)))
    model = Detector()
    epochs = args.epochs
    batch = 32
    steps_per_epoch = len(images) // batch
    opt = torch.optim.AdamW(model.parameters(), lr=args.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=epochs * steps_per_epoch, pct_start=0.1)
    ckpt = os.path.join(args.work, "detector.ckpt")
    start = 0
    if args.start_from and not os.path.exists(ckpt):
        # A second, slower round on the weights of a finished one.
        model.load_state_dict(torch.load(args.start_from)["model"])
        print("train: starting from %s" % args.start_from)
    if os.path.exists(ckpt):
        state = torch.load(ckpt)
        model.load_state_dict(state["model"])
        opt.load_state_dict(state["opt"])
        sched.load_state_dict(state["sched"])
        start = state["epoch"]
        print("train: resuming after epoch %d" % start)
    deadline = time.time() + args.minutes * 60
    for epoch in range(start, epochs):
        model.train()
        rng = np.random.default_rng(SEED * 1000 + epoch)
        order = rng.permutation(len(images))
        t0 = time.time()
        total = [0.0, 0.0, 0]
        for step in range(steps_per_epoch):
            idx = order[step * batch:(step + 1) * batch]
            x, bx = augment(images[idx], [per[i] for i in idx], rng)
            raw = model.raw(x.permute(0, 3, 1, 2) / 255.0)
            pos_idx, pos_box, ignore = targets(bx)
            obj_target = torch.zeros(raw.shape[:2])
            obj_weight = torch.ones(raw.shape[:2])
            if ignore:
                ig = torch.tensor(ignore)
                obj_weight[ig[:, 0], ig[:, 1]] = 0
            box_loss = torch.zeros(())
            if pos_idx:
                pi = torch.tensor(pos_idx)
                pb = torch.tensor(pos_box, dtype=torch.float32)
                dec = model.decode(raw[pi[:, 0], pi[:, 1]][None], pi[:, 1])[0]
                _, giou = box_iou_xywh(dec[:, :4] * SIZE, pb)
                box_loss = (1 - giou).mean()
                obj_target[pi[:, 0], pi[:, 1]] = 1.0
                obj_weight[pi[:, 0], pi[:, 1]] = 1.0
            obj_loss = F.binary_cross_entropy_with_logits(raw[..., 4], obj_target, weight=obj_weight, reduction="sum") / (len(pos_idx) + batch)
            cls_loss = torch.zeros(())
            if pos_idx:
                cls_loss = F.binary_cross_entropy_with_logits(raw[pi[:, 0], pi[:, 1], 5], torch.ones(len(pos_idx)))
            loss = obj_loss * 2.0 + box_loss * 3.0 + cls_loss * 0.1
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            total[0] += float(obj_loss)
            total[1] += float(box_loss)
            total[2] += 1
            if step % 50 == 0:
                print("epoch %d step %d/%d obj %.4f box %.4f %.1fs" % (epoch, step, steps_per_epoch, total[0] / total[2],
                                                                        total[1] / total[2], time.time() - t0), flush=True)
        torch.save({"model": model.state_dict(), "opt": opt.state_dict(), "sched": sched.state_dict(), "epoch": epoch + 1}, ckpt)
        print("epoch %d done in %.0fs" % (epoch, time.time() - t0), flush=True)
        if time.time() > deadline:
            print("train: stopping at the time limit; run again to go on")
            break


# ---------------------------------------------------------------- export

CANNED_SEED = 900007  # a held-out generator scene with people, one across the seam
OUTPUT_SCALE = 0.010751248
OUTPUT_ZERO = 6
ROW_SCORE_BYTE = 44  # objectness 0.4, where the library starts reading rows


def quantise(values):
    """The library's byte conversion: round halves away from zero, then clamp to 0..255."""
    q = np.sign(values / OUTPUT_SCALE) * np.floor(np.abs(values / OUTPUT_SCALE) + 0.5) + OUTPUT_ZERO
    return np.clip(np.nan_to_num(q, nan=0), 0, 255).astype(np.uint8)


def write_manifest(model_path, peoplegen, work):
    import hashlib
    import json
    import onnx
    data = open(model_path, "rb").read()
    graph = onnx.load_from_string(data).graph
    weights = {i.name for i in graph.initializer}

    def tensors(items):
        return [{"name": t.name, "shape": [d.dim_value for d in t.type.tensor_type.shape.dim]}
                for t in items if t.name not in weights]
    folder = os.path.join(work, "canned")
    table = synth_frames(peoplegen, folder, CANNED_SEED, 1)
    name = "%d.png" % CANNED_SEED
    pano = cv2.imread(os.path.join(folder, name))
    image, _ = view(pano, BAND)
    net = cv2.dnn.readNetFromONNX(model_path)
    net.setInput(image[None].astype(np.float32))
    rows = quantise(net.forward()[0])
    kept = [[int(i)] + [int(v) for v in rows[i]] for i in range(len(rows)) if rows[i, 4] >= ROW_SCORE_BYTE]
    manifest = {
        "file": os.path.basename(model_path),
        "bytes": len(data),
        "sha256": hashlib.sha256(data).hexdigest(),
        "inputs": tensors(graph.input),
        "outputs": tensors(graph.output),
        "canned": {
            "comment": "orvex_peoplegen frames --seed SEED --count 1; the detection band of the frame "
                       "(not rolled) squeezed to 256 x 256 as the library does; rows whose objectness "
                       "byte reaches 44, as (row, six bytes), and the sum of all output bytes",
            "seed": CANNED_SEED,
            "people": table[name],
            "rows": kept,
            "byteSum": int(rows.astype(np.int64).sum()),
        },
    }
    path = os.path.splitext(model_path)[0] + ".manifest.json"
    with open(path, "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    print("export: %s (%d rows at or above the row score)" % (path, len(kept)))


def export(args):
    torch.set_num_threads(1)
    model = Detector()
    model.load_state_dict(torch.load(os.path.join(args.work, "detector.ckpt"))["model"])
    model.eval()
    # Calibration: a shift of the objectness logits, chosen on validation scenes (seeds 800000
    # on, neither trained on nor measured) so that people pass the library's 0.5 and the rest
    # stays below it.
    with torch.no_grad():
        for head in model.heads:
            head.bias.view(3, 6)[:, 4] += args.objectness_shift
    dummy = torch.zeros(1, SIZE, SIZE, 3)
    torch.onnx.export(model, dummy, args.out, input_names=["images"], output_names=["output0"], opset_version=11,
                      do_constant_folding=True)
    # OpenCV must compute what PyTorch does.
    rng = np.random.default_rng(SEED)
    probe = rng.integers(0, 256, (1, SIZE, SIZE, 3)).astype(np.float32)
    net = cv2.dnn.readNetFromONNX(args.out)
    net.setInput(probe)
    got = net.forward()
    want = model(torch.from_numpy(probe)).detach().numpy()
    print("export: %s, OpenCV against PyTorch: largest difference %.2e" % (args.out, np.abs(got - want).max()))
    write_manifest(args.out, args.peoplegen, args.work)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=["prepare", "train", "export", "manifest"])
    ap.add_argument("--work", required=True)
    ap.add_argument("--peoplegen")
    ap.add_argument("--data", help="the folder of a prepared train.npz (default: --work)")
    ap.add_argument("--labels", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "vtest_hog.txt"))
    ap.add_argument("--minutes", type=float, default=38)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--start-from", help="a finished run's checkpoint to go on training from")
    ap.add_argument("--objectness-shift", type=float, default=0.0)
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "detector.onnx"))
    args = ap.parse_args()
    {"prepare": prepare, "train": train, "export": export,
     "manifest": lambda a: write_manifest(a.out, a.peoplegen, a.work)}[args.command](args)


if __name__ == "__main__":
    main()
