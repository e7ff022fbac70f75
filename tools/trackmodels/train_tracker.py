#!/usr/bin/python3
"""Trains the Siamese tracker's backbone and head and exports siamese_backbone.onnx and
siamese_head.onnx.

    /usr/bin/python3 train_tracker.py train --walks DIR --work DIR [--minutes M] [--epochs N]
        [--backgrounds DIR] [--negatives SHARE] [--lr LR] [--start-from CKPT]
    /usr/bin/python3 train_tracker.py export --work DIR --peoplegen BUILD/tools/orvex_peoplegen [--out-dir DIR]

DIR of --walks holds orvex_peoplegen walk scenes, one folder each (orvex_peoplegen walk --seed S
--frames 24 --people 3 --out DIR/S). Needs python3-torch, python3-onnx, python3-opencv and
python3-numpy. Seeded and deterministic; `train` keeps a checkpoint after each epoch and resumes.

The pairs are cut as the library and its client cut them: the panorama rolled so that the
target's centre is in the middle; the template by cropSquare (side sqrt((w + p)(h + p)),
p = (w + h) / 2, padded with the frame's mean colour, 127 x 127); the search image as the client
renders a view of side s_x = s_z * 256 / 127 around the tracker's last centre (256 x 256,
bilinear, clamped at the top and bottom). Channels in the order the networks get them: the
client's red, green, blue, alpha frame gives blue, green, red, so a blue-green-red OpenCV image
goes in as it is. Grid point (r, c) is search pixel (16 c, 16 r); the distances are to the
target's left, top, right and bottom edges in search pixels.
"""
import argparse
import glob
import math
import os
import time

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

SEED = 104
THREADS = 1  # on a shared, busy machine one thread trains fastest
EXEMPLAR, INSTANCE, STRIDE, CELLS = 127, 256, 16, 16
FRAMES = 24
NEGATIVES = 0.25  # share of pairs without the target (train --negatives)


def conv(cin, cout, stride=1):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, stride, 1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class Backbone(nn.Module):
    """NCHW 0-255 to 48 channels at stride 16 (127 -> 8, 256 -> 16)."""

    def __init__(self):
        super().__init__()
        self.body = nn.Sequential(conv(3, 24, 2), conv(24, 32, 2), conv(32, 48), conv(48, 64, 2), conv(64, 64),
                                  conv(64, 64, 2), nn.Conv2d(64, 48, 3, 1, 1))

    def forward(self, x):
        return self.body(x * (1.0 / 255.0))


class Head(nn.Module):
    """Template [B, 48, 8, 8] and search [B, 48, 16, 16] features to logits [B, 2, 16, 16] and
    distances [B, 4, 16, 16]: the 64 x 256 matrix product of the flattened features, channel
    attention, then a classification and a regression branch."""

    def __init__(self):
        super().__init__()
        self.norm = nn.BatchNorm2d(64)
        self.gate = nn.Sequential(nn.AdaptiveAvgPool2d(1), nn.Conv2d(64, 16, 1), nn.ReLU(inplace=True), nn.Conv2d(16, 64, 1), nn.Sigmoid())
        self.trunk = nn.Sequential(conv(64, 64), conv(64, 64))
        self.cls = nn.Sequential(conv(64, 32), nn.Conv2d(32, 2, 3, 1, 1))
        self.reg = nn.Sequential(conv(64, 32), nn.Conv2d(32, 4, 3, 1, 1))
        nn.init.constant_(self.reg[1].bias, math.log(32.0))

    def forward(self, template, search):
        t = template.reshape(-1, 48, 64).transpose(1, 2)  # [B, 64, 48]
        s = search.reshape(-1, 48, 256)
        corr = torch.matmul(t, s).reshape(-1, 64, 16, 16) * (1.0 / 48.0)
        x = self.norm(corr)
        x = x * self.gate(x)
        x = self.trunk(x)
        return self.cls(x), torch.exp(self.reg(x))


# ---------------------------------------------------------------- cutting the pairs

def crop_square(image, cx, cy, out, side, fill):
    c = (side + 1) / 2.0
    xmin, ymin = int(math.floor(cx - c + 0.5)), int(math.floor(cy - c + 0.5))
    rows, cols = image.shape[:2]
    left, top = max(0, -xmin), max(0, -ymin)
    right, bottom = max(0, xmin + side - cols), max(0, ymin + side - rows)
    if left or top or right or bottom:
        image = cv2.copyMakeBorder(image, top, bottom, left, right, cv2.BORDER_CONSTANT, value=fill)
    square = image[ymin + top:ymin + top + side, xmin + left:xmin + left + side]
    return cv2.resize(square, (out, out), interpolation=cv2.INTER_LINEAR)


def render_view(pano, cx, cy, side):
    """The client's 256 x 256 view of the side x side square centred on (cx, cy)."""
    k = side / INSTANCE
    m = np.array([[k, 0, cx - side / 2 + 0.5 * k - 0.5], [0, k, cy - side / 2 + 0.5 * k - 0.5]], dtype=np.float64)
    return cv2.warpAffine(pano, m, (INSTANCE, INSTANCE), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                          borderMode=cv2.BORDER_REPLICATE)


def exemplar_side(w, h):
    p = (w + h) * 0.5
    return math.sqrt((w + p) * (h + p))


def load_walks(folder, every=3, backgrounds=None):
    """Walk scenes as (frames, boxes, background); the background is the scene without its
    people (orvex_peoplegen frames --seed S --count 1 --people 0 gives it as BACKGROUNDS/S.png)."""
    scenes = []
    for d in sorted(glob.glob(os.path.join(folder, "*", "boxes.txt"))):
        lines = open(d).read().split("\n")
        frames, boxes = [], []
        for line in lines[:FRAMES]:
            p = line.split()
            if not p:
                continue
            idx = int(p[0].split(".")[0])
            if idx % every:
                continue
            frames.append(cv2.imread(os.path.join(os.path.dirname(d), p[0])))
            boxes.append([tuple(float(v) for v in b.split(",")) for b in p[1:]])
        background = None
        if backgrounds:
            background = cv2.imread(os.path.join(backgrounds, os.path.basename(os.path.dirname(d)) + ".png"))
        if frames and boxes[0]:
            scenes.append((frames, boxes, background))
    return scenes


def make_pair(scenes, rng, negative):
    """Template, search, box in search pixels (x1, y1, x2, y2) or None, distractor boxes."""
    frames, boxes, background = scenes[rng.integers(len(scenes))]
    person = int(rng.integers(len(boxes[0])))
    t1, t2 = int(rng.integers(len(frames))), int(rng.integers(len(frames)))
    x, y, w, h = boxes[t1][person]
    # The client rolls the panorama so the target's centre is in the middle.
    shift = int(round(512 - (x + w / 2))) % 1024
    pano1 = np.roll(frames[t1], shift, axis=1)
    mean = tuple(float(v) for v in cv2.mean(pano1)[:3])
    cx, cy = int(x + w / 2 + shift) % 1024, int(y + h / 2)
    template = crop_square(pano1, cx, cy, EXEMPLAR, int(math.floor(exemplar_side(w, h) + 0.5)), mean)

    hidden = False
    if negative:  # another person, the target's place with the target hidden, or anywhere
        others = [b for i, b in enumerate(boxes[t2]) if i != person]
        kind = rng.random()
        if background is not None and kind < 0.4:
            tx, ty, tw, th = boxes[t2][person]
            hidden = True
        elif others and kind < 0.75:
            tx, ty, tw, th = others[int(rng.integers(len(others)))]
        else:
            tx, ty, tw, th = rng.uniform(0, 1024), rng.uniform(100, 350), w, h
        target = None
    else:
        tx, ty, tw, th = boxes[t2][person]
        target = (tx, ty, tw, th)
    # The tracker's estimate: near the true centre and size.
    ew, eh = w * rng.uniform(0.85, 1.18), h * rng.uniform(0.85, 1.18)
    sz = exemplar_side(ew, eh)
    side = sz * INSTANCE / EXEMPLAR
    scale = EXEMPLAR / sz
    jitter = rng.uniform(-40, 40, 2) / scale  # search pixels of offset, in panorama pixels
    ecx, ecy = tx + tw / 2 + jitter[0], ty + th / 2 + jitter[1] * 0.6
    shift2 = int(round(512 - ecx)) % 1024
    pano2 = np.roll(background if hidden else frames[t2], shift2, axis=1)
    ecx = (ecx + shift2) % 1024
    search = render_view(pano2, ecx, ecy, side)

    def to_search(b):
        bx = (b[0] + shift2) % 1024
        if bx - ecx > 512:
            bx -= 1024
        if ecx - bx > 512 + b[2]:
            bx += 1024
        return ((bx - ecx) * scale + 128, (b[1] - ecy) * scale + 128, (bx + b[2] - ecx) * scale + 128,
                (b[1] + b[3] - ecy) * scale + 128)
    box = to_search(target) if target else None
    distractors = [] if hidden else [to_search(b) for i, b in enumerate(boxes[t2]) if target is None or i != person]
    return template, search, box, distractors


GRID = (np.arange(CELLS) * STRIDE).astype(np.float32)


def labels(box):
    """Classification target per grid point (1 inside the target's central part, 0 elsewhere,
    -1 ignored at the edge) and the distances."""
    cls = np.zeros((CELLS, CELLS), np.float32)
    dist = np.zeros((4, CELLS, CELLS), np.float32)
    if box is None:
        return cls, dist
    x1, y1, x2, y2 = box
    gx, gy = np.meshgrid(GRID, GRID)
    inside = (gx > x1) & (gx < x2) & (gy > y1) & (gy < y2)
    cx, cy, hw, hh = (x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2, (y2 - y1) / 2
    central = inside & (np.abs(gx - cx) <= max(hw * 0.6, 9)) & (np.abs(gy - cy) <= hh * 0.6)
    cls[inside] = -1
    cls[central] = 1
    dist[0], dist[1], dist[2], dist[3] = gx - x1, gy - y1, x2 - gx, y2 - gy
    return cls, dist


def batch(scenes, rng, size):
    ts, ss, cs, ds = [], [], [], []
    for i in range(size):
        t, s, box, _ = make_pair(scenes, rng, negative=rng.random() < NEGATIVES)
        c, d = labels(box)
        ts.append(t)
        ss.append(s)
        cs.append(c)
        ds.append(d)
    to = lambda a: torch.from_numpy(np.stack(a)).permute(0, 3, 1, 2).float()
    return to(ts), to(ss), torch.from_numpy(np.stack(cs)), torch.from_numpy(np.stack(ds))


def iou_loss(pred, target):
    pl, pt, pr, pb = pred
    tl, tt, tr, tb = target
    inter = (torch.min(pl, tl) + torch.min(pr, tr)) * (torch.min(pt, tt) + torch.min(pb, tb))
    union = (pl + pr) * (pt + pb) + (tl + tr) * (tt + tb) - inter
    return 1 - inter / union.clamp(min=1e-6)


def train(args):
    torch.manual_seed(SEED)
    torch.set_num_threads(THREADS)
    torch.use_deterministic_algorithms(True)
    global NEGATIVES
    NEGATIVES = args.negatives
    scenes = load_walks(args.walks, backgrounds=args.backgrounds)
    print("train: %d walk scenes" % len(scenes), flush=True)
    backbone, head = Backbone(), Head()
    params = list(backbone.parameters()) + list(head.parameters())
    steps, size = args.steps_per_epoch, 32
    opt = torch.optim.AdamW(params, lr=args.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=args.epochs * steps, pct_start=0.1)
    ckpt = os.path.join(args.work, "tracker.ckpt")
    start = 0
    if args.start_from and not os.path.exists(ckpt):
        # A second round on the weights of a finished one.
        state = torch.load(args.start_from)
        backbone.load_state_dict(state["backbone"])
        head.load_state_dict(state["head"])
        print("train: starting from %s" % args.start_from)
    if os.path.exists(ckpt):
        state = torch.load(ckpt)
        backbone.load_state_dict(state["backbone"])
        head.load_state_dict(state["head"])
        opt.load_state_dict(state["opt"])
        sched.load_state_dict(state["sched"])
        start = state["epoch"]
    deadline = time.time() + args.minutes * 60
    for epoch in range(start, args.epochs):
        rng = np.random.default_rng(SEED * 1000 + epoch)
        backbone.train()
        head.train()
        t0 = time.time()
        run = [0.0, 0.0]
        for step in range(steps):
            t, s, c, d = batch(scenes, rng, size)
            logits, dist = head(backbone(t), backbone(s))
            target = logits[:, 1] - logits[:, 0]  # the library reads channel 1; channel 0 mirrors it
            weight = (c >= 0).float()
            pos = c > 0
            # Positives weigh as much as all negatives of a sample, so that sure targets score high.
            weight = weight + pos.float() * 20.0
            cls_loss = (F.binary_cross_entropy_with_logits(logits[:, 1], c.clamp(min=0), weight=weight, reduction="sum") +
                        F.binary_cross_entropy_with_logits(-logits[:, 0], c.clamp(min=0), weight=weight, reduction="sum")) / weight.sum()
            reg_loss = torch.zeros(())
            if pos.any():
                p = [dist[:, k][pos] for k in range(4)]
                q = [d[:, k][pos] for k in range(4)]
                reg_loss = iou_loss(p, q).mean()
            loss = cls_loss + reg_loss
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            run[0] += float(cls_loss)
            run[1] += float(reg_loss)
            if step % 50 == 49:
                print("epoch %d step %d cls %.4f reg %.4f %.0fs" % (epoch, step + 1, run[0] / 50, run[1] / 50, time.time() - t0), flush=True)
                run = [0.0, 0.0]
        torch.save({"backbone": backbone.state_dict(), "head": head.state_dict(), "opt": opt.state_dict(),
                    "sched": sched.state_dict(), "epoch": epoch + 1}, ckpt)
        print("epoch %d done in %.0fs" % (epoch, time.time() - t0), flush=True)
        if time.time() > deadline:
            print("train: stopping at the time limit; run again to go on")
            break


def export(args):
    torch.set_num_threads(1)
    state = torch.load(os.path.join(args.work, "tracker.ckpt"))
    backbone, head = Backbone(), Head()
    backbone.load_state_dict(state["backbone"])
    head.load_state_dict(state["head"])
    backbone.eval()
    head.eval()
    # Calibration: a shift of the target logit (channel 1), chosen on held-out walk scenes so
    # that followed targets stay above the low-score threshold and hidden ones fall below it.
    with torch.no_grad():
        head.cls[1].bias[1] += args.logit_shift
    bpath = os.path.join(args.out_dir, "siamese_backbone.onnx")
    hpath = os.path.join(args.out_dir, "siamese_head.onnx")
    torch.onnx.export(backbone, torch.zeros(1, 3, INSTANCE, INSTANCE), bpath, input_names=["input"], output_names=["output"],
                      opset_version=11, dynamic_axes={"input": {2: "height", 3: "width"}, "output": {2: "rows", 3: "cols"}})
    torch.onnx.export(head, (torch.zeros(1, 48, 8, 8), torch.zeros(1, 48, 16, 16)), hpath, input_names=["input1", "input2"],
                      output_names=["output1", "output2"], opset_version=11)
    rng = np.random.default_rng(SEED)
    for side in (EXEMPLAR, INSTANCE):
        x = rng.uniform(0, 255, (1, 3, side, side)).astype(np.float32)
        net = cv2.dnn.readNetFromONNX(bpath)
        net.setInput(x, "input")
        got = net.forward("output")
        want = backbone(torch.from_numpy(x)).detach().numpy()
        print("export: backbone at %d, %s, difference %.2e" % (side, got.shape, np.abs(got - want).max() / (np.abs(want).max() + 1e-9)))
    t = backbone(torch.from_numpy(rng.uniform(0, 255, (1, 3, EXEMPLAR, EXEMPLAR)).astype(np.float32))).detach()
    s = backbone(torch.from_numpy(rng.uniform(0, 255, (1, 3, INSTANCE, INSTANCE)).astype(np.float32))).detach()
    net = cv2.dnn.readNetFromONNX(hpath)
    net.setInput(t.numpy(), "input1")
    net.setInput(s.numpy(), "input2")
    got = net.forward(["output1", "output2"])
    want = head(t, s)
    for g, w, name in zip(got, want, ("output1", "output2")):
        w = w.detach().numpy()
        print("export: head %s %s, difference %.2e" % (name, g.shape, np.abs(g - w).max() / (np.abs(w).max() + 1e-9)))
    write_manifest(bpath, hpath, args.peoplegen, args.work)


CANNED_SEED = 910007  # a held-out generator scene with one person


def write_manifest(bpath, hpath, peoplegen, work):
    """Sizes, SHA-256, tensors, and the networks' answer on a canned pair: template and search
    image cut from a generator scene around its person as the tracker cuts them."""
    import hashlib
    import json
    import subprocess
    import onnx
    folder = os.path.join(work, "canned")
    os.makedirs(folder, exist_ok=True)
    subprocess.check_call([peoplegen, "frames", "--seed", str(CANNED_SEED), "--count", "1", "--people", "1", "--out", folder])
    pano = cv2.imread(os.path.join(folder, "%d.png" % CANNED_SEED))
    x, y, w, h = [float(v) for v in open(os.path.join(folder, "boxes.txt")).read().split()[1].split(",")]
    mean = tuple(float(v) for v in cv2.mean(pano)[:3])
    cx, cy = int(x + w / 2), int(y + h / 2)
    side = int(math.floor(exemplar_side(w, h) + 0.5))
    template = crop_square(pano, cx, cy, EXEMPLAR, side, mean)
    search = crop_square(pano, cx, cy, INSTANCE, int(exemplar_side(w, h) * INSTANCE / EXEMPLAR), mean)
    backbone = cv2.dnn.readNetFromONNX(bpath)
    features = []
    for image in (template, search):
        backbone.setInput(image.transpose(2, 0, 1)[None].astype(np.float32), "input")
        features.append(backbone.forward("output").copy())
    head = cv2.dnn.readNetFromONNX(hpath)
    head.setInput(features[0], "input1")
    head.setInput(features[1], "input2")
    logits, dist = head.forward(["output1", "output2"])
    target = logits[0, 1].ravel()
    best = int(np.argmax(target))

    def described(path):
        data = open(path, "rb").read()
        graph = onnx.load_from_string(data).graph
        weights = {i.name for i in graph.initializer}
        tensors = lambda items: [{"name": t.name, "shape": [d.dim_value if d.HasField("dim_value") else -1
                                                              for d in t.type.tensor_type.shape.dim]}
                                 for t in items if t.name not in weights]
        return {"file": os.path.basename(path), "bytes": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                "inputs": tensors(graph.input), "outputs": tensors(graph.output)}
    manifest = {
        "backbone": described(bpath),
        "head": described(hpath),
        "canned": {
            "comment": "orvex_peoplegen frames --seed SEED --count 1 --people 1; template and search "
                       "image cut by cropSquare around the person (sides s_z and s_z * 256 / 127, the "
                       "frame's mean colour) from the client's frame; the head's best position (row * 16 "
                       "+ column of output1 channel 1), its logit and the four distances there",
            "seed": CANNED_SEED,
            "box": [x, y, w, h],
            "best": best,
            "logit": float(target[best]),
            "distances": [float(dist[0, k].ravel()[best]) for k in range(4)],
        },
    }
    path = os.path.join(os.path.dirname(bpath), "siamese.manifest.json")
    with open(path, "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    print("export: %s (best %d, logit %.2f)" % (path, best, target[best]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=["train", "export"])
    ap.add_argument("--work", required=True)
    ap.add_argument("--walks")
    ap.add_argument("--peoplegen")
    ap.add_argument("--backgrounds", help="folder of the walk scenes' backgrounds, SEED.png")
    ap.add_argument("--negatives", type=float, default=0.25)
    ap.add_argument("--logit-shift", type=float, default=0.0)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--start-from", help="a finished run's checkpoint to go on training from")
    ap.add_argument("--minutes", type=float, default=38)
    ap.add_argument("--epochs", type=int, default=10)
    ap.add_argument("--steps-per-epoch", type=int, default=200)
    ap.add_argument("--out-dir", default=os.path.dirname(os.path.abspath(__file__)))
    args = ap.parse_args()
    {"train": train, "export": export}[args.command](args)


if __name__ == "__main__":
    main()
