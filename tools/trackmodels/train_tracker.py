#!/usr/bin/python3
"""Trains the Siamese tracker's backbone and head and exports siamese_backbone.onnx and
siamese_head.onnx.

    /usr/bin/python3 train_tracker.py train --walks DIR --work DIR [--minutes M] [--epochs N]
        [--backgrounds DIR] [--negatives SHARE] [--lr LR] [--start-from CKPT]
        [--start-onnx DIR] [--refind SHARE] [--refind-weight W] [--refind-low L] [--keep W]
        [--track-low L] [--track-high H] [--freeze N] [--frames N] [--every K] [--threads T]
    /usr/bin/python3 train_tracker.py export --work DIR --peoplegen BUILD/tools/orvex_peoplegen [--out-dir DIR]
    /usr/bin/python3 train_tracker.py manifest --work DIR --peoplegen BUILD/tools/orvex_peoplegen [--out-dir DIR]
        rewrites siamese.manifest.json of the networks in --out-dir alone (after a change of the
        generator, whose scene the canned pair is cut from)

DIR of --walks holds orvex_peoplegen walk scenes, one folder each (orvex_peoplegen walk --seed S
--frames 24 --people 3 --out DIR/S). Needs python3-torch, python3-onnx, python3-opencv and
python3-numpy. Seeded and deterministic; `train` keeps a checkpoint after each epoch and resumes.

A re-find round (--start-onnx DIR --refind SHARE) goes on from exported networks: their ONNX
weights are loaded into the modules (each convolution with its normalisation already folded in,
so the normalisations are identities and stay frozen), checked against OpenCV's run of the files,
and a share of the pairs are re-find candidates as the regular tracker's scoreCandidate cuts them:
the template at frame t, the search square around a detected box at frame t + 15 to t + 90 of the
same walk (the same walker: true; another walker, the background or the hidden walker's place:
other), with a margin loss that pushes the best central logit of true candidates above
REFIND_HIGH and every logit the tracker could pick on other candidates below REFIND_LOW.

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


def load_walks(folder, every=3, backgrounds=None, frames_limit=FRAMES):
    """Walk scenes as (frames, boxes, background); the background is the scene without its
    people (orvex_peoplegen frames --seed S --count 1 --people 0 gives it as BACKGROUNDS/S.png)."""
    scenes = []
    for d in sorted(glob.glob(os.path.join(folder, "*", "boxes.txt"))):
        lines = open(d).read().split("\n")
        frames, boxes, numbers = [], [], []
        for line in lines[:frames_limit]:
            p = line.split()
            if not p:
                continue
            idx = int(p[0].split(".")[0])
            if idx % every:
                continue
            frames.append(cv2.imread(os.path.join(os.path.dirname(d), p[0])))
            numbers.append(idx)
            boxes.append([tuple(float(v) for v in b.split(",")) for b in p[1:]])
        background = None
        if backgrounds:
            background = cv2.imread(os.path.join(backgrounds, os.path.basename(os.path.dirname(d)) + ".png"))
        if frames and boxes[0]:
            scenes.append((frames, boxes, background, numbers))
    return scenes


def make_pair(scenes, rng, negative):
    """Template, search, box in search pixels (x1, y1, x2, y2) or None, distractor boxes."""
    frames, boxes, background, numbers = scenes[rng.integers(len(scenes))]
    person = int(rng.integers(len(boxes[0])))
    t1 = int(rng.integers(len(frames)))
    # Followed frames are at most 23 apart, as in the first rounds' 24-frame walks.
    near = [k for k in range(len(frames)) if abs(numbers[k] - numbers[t1]) <= 23]
    t2 = near[int(rng.integers(len(near)))]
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


REFIND_GAP = (15, 90)  # frames between a re-find candidate and its template
REFIND_HIGH, REFIND_LOW = 8.5, 3.0  # margins about the re-find threshold's logit (0.998: 6.21)


def detected(box, rng):
    """A detector's box around a true one: a few per cent off in place and size, whole pixels."""
    x, y, w, h = box
    w2, h2 = w * rng.uniform(0.9, 1.1), h * rng.uniform(0.92, 1.08)
    cx, cy = x + w / 2 + rng.uniform(-0.08, 0.08) * w, y + h / 2 + rng.uniform(-0.05, 0.05) * h
    return int(cx - w2 / 2), int(cy - h2 / 2), int(w2), int(h2)


def refind_pair(scenes, rng, negative):
    """Template, search, box in search pixels or None, cut as scoreCandidate cuts a re-find
    candidate: the template from the client's frame at t (rolled to the target), the search
    square of side s_z(w, h) * 256 / 127 around the candidate box (whole pixels, centre
    x + w / 2 in integers) of the whole panorama at t + 15 to t + 90, padded with the template
    frame's mean colour."""
    while True:
        frames, boxes, background, numbers = scenes[rng.integers(len(scenes))]
        person = int(rng.integers(len(boxes[0])))
        t1 = int(rng.integers(len(frames)))
        far = [k for k in range(len(frames)) if REFIND_GAP[0] <= abs(numbers[k] - numbers[t1]) <= REFIND_GAP[1]]
        x, y, w, h = boxes[t1][person]
        if far and w >= 12 and h >= 40:
            break
    t2 = far[int(rng.integers(len(far)))]
    shift = int(round(512 - (x + w / 2))) % 1024
    pano1 = np.roll(frames[t1], shift, axis=1)
    mean = tuple(float(v) for v in cv2.mean(pano1)[:3])
    template = crop_square(pano1, int((x + w / 2 + shift) % 1024), int(y + h / 2), EXEMPLAR,
                           int(math.floor(exemplar_side(w, h) + 0.5)), mean)
    # The whole panorama as the client hands it over: rolled to wherever it last centred.
    roll = int(rng.integers(1024)) if rng.random() < 0.5 else 0
    image = frames[t2]
    truth = boxes[t2][person]
    if negative:
        others = [b for i, b in enumerate(boxes[t2]) if i != person]
        kind = rng.random()
        if kind < 0.5 and others:
            truth = others[int(rng.integers(len(others)))]
        elif kind < 0.75 and background is not None:
            image = background  # the walker's place with the walker hidden
        else:
            tx = truth[0] + rng.choice([-1, 1]) * rng.uniform(150, 450)
            truth = (tx % 1024, rng.uniform(120, 330), truth[2], truth[3])
    image = np.roll(image, roll, axis=1)
    bx = (truth[0] + roll) % 1024
    if bx + truth[2] >= 1024:  # candidates are never across the seam
        if not negative:
            return refind_pair(scenes, rng, negative)
        bx = 1023 - truth[2]
    cx, cy, cw, ch = detected((bx, truth[1], truth[2], truth[3]), rng)
    if cw <= 0 or ch <= 0:
        return refind_pair(scenes, rng, negative)
    p = (cw + ch) * 0.5
    ez = math.sqrt((cw + p) * (ch + p))
    side = int(ez + 2 * ((INSTANCE - EXEMPLAR) * 0.5 / (EXEMPLAR / ez)))
    centre = (cx + cw // 2, cy + ch // 2)
    search = crop_square(image, centre[0], centre[1], INSTANCE, side, mean)
    if negative:
        return template, search, None
    k = INSTANCE / side
    x0 = int(math.floor(centre[0] - (side + 1) / 2.0 + 0.5))
    y0 = int(math.floor(centre[1] - (side + 1) / 2.0 + 0.5))
    return template, search, ((bx - x0) * k, (truth[1] - y0) * k, (bx + truth[2] - x0) * k,
                              (truth[1] + truth[3] - y0) * k)


# The cells the tracker can pick: the cosine window's weight is large there.
_HANN = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(CELLS) / (CELLS - 1))
PICKABLE = torch.from_numpy((np.outer(_HANN, _HANN) > 0.3).astype(np.float32))
CENTRE = torch.zeros(CELLS, CELLS)
CENTRE[7:10, 7:10] = 1


def refind_loss(target, positive, cls, low=REFIND_LOW, high=REFIND_HIGH, negative=None, centred=True):
    """Margin loss on the target logits [B, 16, 16]: a true candidate's central cells (those of
    the 3 x 3 middle inside the target's central part, or all of its central part unless
    `centred`) above `high`; on other candidates (all but the positives unless `negative` says)
    the largest pickable logit below `low` (a soft maximum, so more than one cell learns)."""
    loss = torch.zeros(())
    if positive.any():
        central = (cls[positive] > 0).float()
        if centred:
            cells = CENTRE * central
            cells = torch.where(cells.sum((1, 2), keepdim=True) > 0, cells, CENTRE.expand_as(cells))
        else:
            cells = central
        gap = F.softplus(REFIND_HIGH - target[positive]) * cells
        loss = loss + (gap.sum((1, 2)) / cells.sum((1, 2))).sum()
    negative = ~positive if negative is None else negative
    if negative.any():
        t = target[negative] - 1e4 * (1 - PICKABLE)
        soft_max = torch.logsumexp(t.reshape(t.shape[0], -1), 1)
        loss = loss + F.softplus(soft_max - low).sum()
    return loss / target.shape[0]


def refind_batch(scenes, rng, size):
    ts, ss, cs, ds, ps = [], [], [], [], []
    for i in range(size):
        positive = rng.random() >= 0.5
        t, s, box = refind_pair(scenes, rng, negative=not positive)
        c, d = labels(box)
        ts.append(t)
        ss.append(s)
        cs.append(c)
        ds.append(d)
        ps.append(positive)
    to = lambda a: torch.from_numpy(np.stack(a)).permute(0, 3, 1, 2).float()
    return to(ts), to(ss), torch.from_numpy(np.stack(cs)), torch.from_numpy(np.stack(ds)), torch.tensor(ps)


# ---------------------------------------------------------------- starting from exported networks

def _fused(module_conv, module_norm, weight, bias):
    """A convolution and its normalisation set to the folded weights of an exported file."""
    with torch.no_grad():
        module_conv.weight.copy_(torch.from_numpy(weight))
        module_norm.running_mean.zero_()
        module_norm.running_var.fill_(1.0 - module_norm.eps)
        module_norm.weight.fill_(1.0)
        module_norm.bias.copy_(torch.from_numpy(bias))


def load_onnx(backbone, head, folder):
    """Loads siamese_backbone.onnx and siamese_head.onnx of FOLDER into the modules. The exporter
    folded each normalisation after a convolution into it; the node's name says which module."""
    import onnx
    from onnx import numpy_helper

    def load(path, root):
        graph = onnx.load(path).graph
        inits = {i.name: numpy_helper.to_array(i).copy() for i in graph.initializer}
        modules = dict(root.named_modules())
        done = 0
        for node in graph.node:
            if node.op_type not in ("Conv", "BatchNormalization"):
                continue
            name = node.output[0].split("/")[-2] if "/" in node.output[0] else node.input[1].rsplit(".", 1)[0]
            if node.op_type == "BatchNormalization":
                norm = modules[name]
                with torch.no_grad():
                    for attr, i in (("weight", 1), ("bias", 2), ("running_mean", 3), ("running_var", 4)):
                        getattr(norm, attr).copy_(torch.from_numpy(inits[node.input[i]]))
                done += 1
                continue
            module = modules[name]
            if module.bias is not None:
                with torch.no_grad():
                    module.weight.copy_(torch.from_numpy(inits[node.input[1]]))
                    module.bias.copy_(torch.from_numpy(inits[node.input[2]]))
            else:  # "<block>.0", the convolution of a conv() block folded with its "<block>.1"
                block = modules[name.rsplit(".", 1)[0]]
                _fused(block[0], block[1], inits[node.input[1]], inits[node.input[2]])
            done += 1
        return done
    nb = load(os.path.join(folder, "siamese_backbone.onnx"), backbone)
    nh = load(os.path.join(folder, "siamese_head.onnx"), head)
    print("start: %d backbone and %d head layers from %s" % (nb, nh, folder), flush=True)


def check_against_onnx(backbone, head, folder, tolerance=1e-5):
    """The largest difference between the modules and OpenCV's run of the ONNX files, relative to
    each output's scale, on seeded random inputs; raises above `tolerance`."""
    backbone.eval()
    head.eval()
    rng = np.random.default_rng(SEED)
    worst = 0.0
    with torch.no_grad():
        net = cv2.dnn.readNetFromONNX(os.path.join(folder, "siamese_backbone.onnx"))
        features = []
        for side in (EXEMPLAR, INSTANCE):
            x = rng.uniform(0, 255, (1, 3, side, side)).astype(np.float32)
            net.setInput(x, "input")
            got = net.forward("output")
            want = backbone(torch.from_numpy(x)).numpy()
            worst = max(worst, float(np.abs(got - want).max() / np.abs(want).max()))
            features.append(want)
        net = cv2.dnn.readNetFromONNX(os.path.join(folder, "siamese_head.onnx"))
        net.setInput(features[0], "input1")
        net.setInput(features[1], "input2")
        got = net.forward(["output1", "output2"])
        want = head(torch.from_numpy(features[0]), torch.from_numpy(features[1]))
        for g, w in zip(got, want):
            worst = max(worst, float(np.abs(g - w.numpy()).max() / np.abs(w.numpy()).max()))
    print("start: modules against OpenCV's run of the files: %.2e" % worst, flush=True)
    if worst > tolerance:
        raise SystemExit("start: the loaded modules differ from the files by %.2e" % worst)


def iou_loss(pred, target):
    pl, pt, pr, pb = pred
    tl, tt, tr, tb = target
    inter = (torch.min(pl, tl) + torch.min(pr, tr)) * (torch.min(pt, tt) + torch.min(pb, tb))
    union = (pl + pr) * (pt + pb) + (tl + tr) * (tt + tb) - inter
    return 1 - inter / union.clamp(min=1e-6)


def train(args):
    torch.manual_seed(SEED)
    torch.set_num_threads(args.threads)
    torch.use_deterministic_algorithms(True)
    global NEGATIVES
    NEGATIVES = args.negatives
    scenes = load_walks(args.walks, every=args.every, backgrounds=args.backgrounds, frames_limit=args.frames)
    print("train: %d walk scenes" % len(scenes), flush=True)
    backbone, head = Backbone(), Head()
    # Exported networks have their normalisations folded into the convolutions: those stay
    # identities (frozen statistics), only their scale and shift learn.
    frozen = bool(args.start_onnx)
    teacher = None
    if frozen:
        load_onnx(backbone, head, args.start_onnx)
        check_against_onnx(backbone, head, args.start_onnx)
        if args.keep:
            # The followed pairs keep the started networks' answers (their logits and distances)
            # instead of learning their labels again: the tracking decisions stay where they were.
            import copy
            teacher = (copy.deepcopy(backbone).requires_grad_(False), copy.deepcopy(head).requires_grad_(False))
    refind_size = int(round(32 * args.refind))
    # The first blocks of the backbone (general, and most of the work at full resolution) may stay.
    for block in backbone.body[:args.freeze]:
        block.requires_grad_(False)
    params = [p for p in list(backbone.parameters()) + list(head.parameters()) if p.requires_grad]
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
        # A re-find round draws other pairs than the first rounds did.
        rng = np.random.default_rng(SEED * 1000 + epoch + (500 if refind_size else 0))
        backbone.train(not frozen)
        head.train(not frozen)
        t0 = time.time()
        run = [0.0, 0.0, 0.0]
        for step in range(steps):
            t, s, c, d = batch(scenes, rng, size - refind_size)
            if refind_size:
                rt, rs, rc, rd, rp = refind_batch(scenes, rng, refind_size)
                t, s, c, d = torch.cat([t, rt]), torch.cat([s, rs]), torch.cat([c, rc]), torch.cat([d, rd])
            logits, dist = head(backbone(t), backbone(s))
            refind = torch.zeros(())
            keep = torch.zeros(())
            if teacher is not None:
                n = size - refind_size
                with torch.no_grad():
                    tl, td = teacher[1](teacher[0](t[:n]), teacher[0](s[:n]))
                keep = (F.smooth_l1_loss(logits[:n, 1].clamp(-12, 12), tl[:, 1].clamp(-12, 12)) +
                        F.smooth_l1_loss(torch.log(dist[:n]), torch.log(td)))
                refind = refind + args.keep * keep
            if refind_size:
                refind = refind + refind_loss(logits[size - refind_size:, 1], rp, rc, args.refind_low)
                logits, c = logits[:size - refind_size], c[:size - refind_size]
            if args.track_low is not None:
                # The followed pairs against the low-score threshold as the tracker decides it:
                # the best pickable cell of a pair without the target below --track-low, the
                # centre of a pair with it above --track-high.
                flat = c.reshape(c.shape[0], -1)
                refind = refind + refind_loss(logits[:, 1], (flat > 0).any(1), c, args.track_low, args.track_high,
                                              (flat == 0).all(1), centred=False)
                # The re-find positives' distances still learn with the followed ones'.
            target = logits[:, 1] - logits[:, 0]  # the library reads channel 1; channel 0 mirrors it
            weight = (c >= 0).float()
            pos = c > 0
            # Positives weigh as much as all negatives of a sample, so that sure targets score high.
            weight = weight + pos.float() * 20.0
            cls_loss = (F.binary_cross_entropy_with_logits(logits[:, 1], c.clamp(min=0), weight=weight, reduction="sum") +
                        F.binary_cross_entropy_with_logits(-logits[:, 0], c.clamp(min=0), weight=weight, reduction="sum")) / weight.sum()
            reg_loss = torch.zeros(())
            pos_all = torch.cat([pos, rc > 0]) if refind_size else pos
            if pos_all.any():
                p = [dist[:, k][pos_all] for k in range(4)]
                q = [d[:, k][pos_all] for k in range(4)]
                reg_loss = iou_loss(p, q).mean()
            if teacher is not None:  # the labels of followed pairs no longer teach
                cls_loss, reg_loss = cls_loss.detach(), reg_loss.detach()
            loss = cls_loss + reg_loss + args.refind_weight * refind
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            run[0] += float(cls_loss)
            run[1] += float(reg_loss)
            run[2] += float(refind)
            if step % 50 == 49:
                print("epoch %d step %d cls %.4f reg %.4f refind %.4f %.0fs" % (epoch, step + 1, run[0] / 50, run[1] / 50,
                                                                             run[2] / 50, time.time() - t0), flush=True)
                run = [0.0, 0.0, 0.0]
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
    subprocess.check_call([peoplegen, "frames", "--seed", str(CANNED_SEED), "--count", "1", "--people", "1",
                           "--look", "flat", "--out", folder])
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
            "comment": "orvex_peoplegen frames --seed SEED --count 1 --people 1 --look flat; template and search "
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
    ap.add_argument("command", choices=["train", "export", "manifest"])
    ap.add_argument("--work", required=True)
    ap.add_argument("--walks")
    ap.add_argument("--peoplegen")
    ap.add_argument("--backgrounds", help="folder of the walk scenes' backgrounds, SEED.png")
    ap.add_argument("--negatives", type=float, default=0.25)
    ap.add_argument("--logit-shift", type=float, default=0.0)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--start-from", help="a finished run's checkpoint to go on training from")
    ap.add_argument("--start-onnx", help="a folder of exported networks to go on training from")
    ap.add_argument("--refind", type=float, default=0.0, help="share of re-find pairs in a batch")
    ap.add_argument("--refind-weight", type=float, default=1.0)
    ap.add_argument("--refind-low", type=float, default=REFIND_LOW, help="the logit other candidates are pushed below")
    ap.add_argument("--keep", type=float, default=0.0, help="weight of keeping the started networks' answers on followed pairs")
    ap.add_argument("--track-low", type=float, help="the logit followed pairs without the target are pushed below")
    ap.add_argument("--track-high", type=float, default=5.0, help="the logit followed targets are pushed above")
    ap.add_argument("--frames", type=int, default=FRAMES, help="frames of each walk read")
    ap.add_argument("--every", type=int, default=3, help="every K-th frame of a walk read")
    ap.add_argument("--threads", type=int, default=THREADS)
    ap.add_argument("--freeze", type=int, default=0, help="the backbone's first N blocks stay as they are")
    ap.add_argument("--minutes", type=float, default=38)
    ap.add_argument("--epochs", type=int, default=10)
    ap.add_argument("--steps-per-epoch", type=int, default=200)
    ap.add_argument("--out-dir", default=os.path.dirname(os.path.abspath(__file__)))
    args = ap.parse_args()
    {"train": train, "export": export,
     "manifest": lambda a: write_manifest(os.path.join(a.out_dir, "siamese_backbone.onnx"),
                                          os.path.join(a.out_dir, "siamese_head.onnx"), a.peoplegen, a.work)
     }[args.command](args)


if __name__ == "__main__":
    main()
