#!/usr/bin/python3
"""Tunes the converted NanoDet person detector (convert_nanodet.py detector) on the views the
library gives it, so that it keeps what it knows of real people and also learns the generator's
figures:
- generator views (train_detector.py prepare: the band of each scene, of the scene rolled by
  half, and a re-detection view) teach the person score and the box at the cells that hold a
  figure's centre, and a score of 0 elsewhere;
- the vtest views (frames 0-599) are taught by the untuned network itself: its person scores
  and, where it sees someone, its boxes (distillation), so that real people stay as they were.
The graph stays the converted one; only its weights change. The first convolutions (the
backbone's, --freeze) keep theirs.

  tune_nanodet.py --start DETECTOR.onnx --data WORK/train.npz --out TUNED.onnx [--minutes M]

Needs python3-torch, python3-onnx, python3-numpy and python3-opencv (install-deps.sh --tools).
"""
import argparse
import time

import numpy as np
import onnx
import torch
import torch.nn.functional as F
from onnx import numpy_helper

SYNTH_VIEWS = 3 * 2400  # train.npz holds the generator's views first, then vtest's
SEED = 46


class OnnxModule(torch.nn.Module):
    """The ONNX graph run by PyTorch; the convolutions' weights are parameters."""

    def __init__(self, model):
        super().__init__()
        self.graph = model.graph
        self.consts = {}
        self.params = torch.nn.ParameterDict()
        conv_inputs = {i for n in self.graph.node if n.op_type == 'Conv' for i in n.input[1:]}
        self.order = []
        for init in self.graph.initializer:
            value = torch.from_numpy(numpy_helper.to_array(init).copy())
            if init.name in conv_inputs:
                key = 'p%d' % len(self.params)
                self.params[key] = torch.nn.Parameter(value)
                self.consts[init.name] = key
                self.order.append(init.name)
            else:
                self.consts[init.name] = value

    def value(self, name, env):
        if name in env:
            return env[name]
        v = self.consts[name]
        return self.params[v] if isinstance(v, str) else v

    def forward(self, x):
        env = {self.graph.input[0].name: x}
        for n in self.graph.node:
            a = {at.name: onnx.helper.get_attribute_value(at) for at in n.attribute}
            ins = [self.value(i, env) if i else None for i in n.input]
            op = n.op_type
            if op == 'Transpose':
                out = ins[0].permute(*a['perm'])
            elif op == 'Conv':
                p = a.get('pads', [0, 0, 0, 0])
                y = ins[0]
                if p[0] != p[2] or p[1] != p[3]:
                    y = F.pad(y, (p[1], p[3], p[0], p[2]))
                    pad = 0
                else:
                    pad = (p[0], p[1])
                out = F.conv2d(y, ins[1], ins[2] if len(ins) > 2 else None, stride=a.get('strides', [1, 1]),
                               padding=pad, dilation=a.get('dilations', [1, 1]), groups=a.get('group', 1))
            elif op == 'Resize':
                sizes = [int(s) for s in ins[3]]
                out = F.interpolate(ins[0], size=sizes[2:], mode='bilinear', align_corners=False)
            elif op == 'LeakyRelu':
                out = F.leaky_relu(ins[0], a['alpha'])
            elif op == 'Sigmoid':
                out = torch.sigmoid(ins[0])
            elif op == 'Add':
                out = ins[0] + ins[1]
            elif op == 'Concat':
                out = torch.cat(ins, a['axis'])
            elif op == 'MaxPool':
                p = a.get('pads', [0, 0, 0, 0])
                y = F.pad(ins[0], (p[1], p[3], p[0], p[2]), value=float('-inf')) if any(p) else ins[0]
                out = F.max_pool2d(y, a['kernel_shape'], a['strides'])
            elif op == 'Pad':
                pads = [int(v) for v in ins[1]]
                fill = float(ins[2]) if len(ins) > 2 and ins[2] is not None else 0.0
                r = len(pads) // 2
                torch_pads = []
                for d in reversed(range(r)):
                    torch_pads += [pads[d], pads[d + r]]
                out = F.pad(ins[0], torch_pads, value=fill)
            elif op == 'Split':
                outs = torch.split(ins[0], list(a['split']), a['axis'])
                for name, o in zip(n.output, outs):
                    env[name] = o
                continue
            elif op == 'Slice':
                out = ins[0].narrow(int(ins[3][0]), int(ins[1][0]), int(ins[2][0]) - int(ins[1][0]))
            elif op == 'Reshape':
                shape = [int(v) for v in ins[1]]
                shape[0] = ins[0].shape[0]  # the graph is written for one image, PyTorch runs batches
                out = ins[0].reshape(shape)
            elif op == 'Softmax':
                out = torch.softmax(ins[0], a['axis'])
            elif op == 'Identity':
                out = ins[0]
            else:
                raise SystemExit('tune_nanodet: %s not handled' % op)
            env[n.output[0]] = out
        return env[self.graph.output[0].name]

    def weights(self):
        return {name: self.params[self.consts[name]].detach().numpy() for name in self.order}


def cells_of(model):
    """Per output row: the cell's centre (fractions of the input) and its stride over the
    network's input height, from the graph's constant grids."""
    centres, strides = [], []
    for init in model.graph.initializer:
        if 'centre' in init.name:
            c = numpy_helper.to_array(init)[0, :2, :, 0].T
            centres.append(c)
    # Levels come in order of stride; a level's cell count gives its stride.
    total = sum(len(c) for c in centres)
    counts = [len(c) for c in centres]
    base = counts[0]
    for c in counts:
        strides.append(np.full(c, 8 * int(round((base / c) ** 0.5)), np.float32))
    rows = 4080
    centre = np.zeros((rows, 2), np.float32)
    stride = np.zeros(rows, np.float32)
    centre[:total] = np.concatenate(centres)
    stride[:total] = np.concatenate(strides)
    return torch.from_numpy(centre), torch.from_numpy(stride), total


def targets(boxes, centre, stride, total, height):
    """Score targets (1 at a figure's central cells, 0 elsewhere), a weight (0 in ignored boxes,
    beyond the grid) and box targets (cx, cy, w, h fractions) at the positive rows."""
    score = torch.zeros(4080)
    weight = torch.zeros(4080)
    weight[:total] = 1
    box = torch.zeros(4080, 4)
    cx, cy = centre[:, 0], centre[:, 1]
    for b in boxes:
        bx, by, bw, bh, teach = [float(v) for v in b]
        bx, by, bw, bh = bx / 256, by / 256, bw / 256, bh / 256
        inside = (abs(cx - bx) < bw / 2) & (abs(cy - by) < bh / 2)
        if teach < 0.5:
            weight[inside] = 0
            continue
        size = bh * height  # the figure's height in network pixels
        level = (size <= 18 * stride) & (size >= 2.5 * stride) | ((stride == 8) & (size < 20))
        central = (abs(cx - bx) < bw * 0.2) & (abs(cy - by) < bh * 0.2) & level
        if not central.any():
            d = (cx - bx) ** 2 + (cy - by) ** 2
            d[~level] = 1e9
            central = torch.zeros_like(inside)
            central[int(torch.argmin(d))] = True
        score[central] = 1
        box[central] = torch.tensor([bx, by, bw, bh])
        weight[inside & ~central] = torch.minimum(weight[inside & ~central], torch.tensor(0.2))
    return score, weight, box


def quality_focal(p, t, w):
    p = p.clamp(1e-6, 1 - 1e-6)
    bce = -(t * torch.log(p) + (1 - t) * torch.log(1 - p))
    return ((p - t).abs() ** 2 * bce * w).sum()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--start', required=True)
    ap.add_argument('--data', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--minutes', type=float, default=20)
    ap.add_argument('--threads', type=int, default=6)
    ap.add_argument('--lr', type=float, default=2e-4)
    ap.add_argument('--batch', type=int, default=8)
    ap.add_argument('--freeze', type=int, default=10, help='convolutions kept as converted, from the input on')
    ap.add_argument('--distill-weight', type=float, default=1.0)
    a = ap.parse_args()
    torch.manual_seed(SEED)
    torch.set_num_threads(a.threads)
    rng = np.random.default_rng(SEED)
    model_proto = onnx.load(a.start)
    height = [int(v) for v in numpy_helper.to_array(
        [i for i in model_proto.graph.initializer if 'sizes' in i.name and 'pre_' in i.name][0])][2]
    student = OnnxModule(model_proto)
    teacher = OnnxModule(onnx.load(a.start)).eval()
    for p in teacher.parameters():
        p.requires_grad_(False)
    convs = [n for n in model_proto.graph.node if n.op_type == 'Conv' and 'pre_' not in n.name]
    frozen = {i for n in [c for c in model_proto.graph.node if c.op_type == 'Conv'][:a.freeze + 1] for i in n.input[1:]}
    trained = []
    for name in student.order:
        prm = student.params[student.consts[name]]
        prm.requires_grad_(name not in frozen)
        if name not in frozen:
            trained.append(prm)
    print('tune_nanodet: %d of %d convolutions trained' % (len(convs) - a.freeze, len(convs)))
    data = np.load(a.data)
    images, boxes = data['images'], data['boxes']
    by_view = {}
    for row in boxes:
        by_view.setdefault(int(row[0]), []).append(row[1:])
    centre, stride, total = cells_of(model_proto)
    synth = np.arange(min(SYNTH_VIEWS, len(images)))
    real = np.arange(SYNTH_VIEWS, len(images))
    opt = torch.optim.Adam(trained, lr=a.lr)
    start = time.time()
    step = 0
    while time.time() - start < a.minutes * 60:
        half = a.batch // 2
        pick_s = rng.choice(synth, half, replace=False)
        pick_r = rng.choice(real, a.batch - half, replace=False)
        pick = np.concatenate([pick_s, pick_r])
        x = torch.from_numpy(images[pick].astype(np.float32))
        out = student(x)
        with torch.no_grad():
            ref = teacher(x[half:])
        loss_s = 0.0
        npos = 0
        for k in range(half):
            t, w, b = targets(by_view.get(int(pick_s[k]), []), centre, stride, total, height)
            loss_s = loss_s + quality_focal(out[k, :, 4], t, w)
            pos = t > 0
            npos += int(pos.sum())
            if pos.any():
                loss_s = loss_s + 5 * F.l1_loss(out[k, pos, :4], b[pos], reduction='sum')
        loss_s = loss_s / max(1, npos)
        tr = ref[:, :, 4]
        mask = torch.zeros_like(tr)
        mask[:, :total] = 1
        loss_r = quality_focal(out[half:, :, 4], tr, mask) / max(1.0, float(tr[:, :total].sum()))
        sure = (tr > 0.3).float()
        loss_r = loss_r + 5 * ((out[half:, :, :4] - ref[:, :, :4]).abs().sum(2) * sure).sum() / max(1.0, float(sure.sum()))
        loss = loss_s + a.distill_weight * loss_r
        opt.zero_grad()
        loss.backward()
        opt.step()
        step += 1
        if step % 20 == 0:
            print('step %d (%.0f s): generator %.4f, real %.4f' % (step, time.time() - start, float(loss_s),
                                                                    float(loss_r)), flush=True)
    weights = student.weights()
    for init in model_proto.graph.initializer:
        if init.name in weights:
            init.CopyFrom(numpy_helper.from_array(weights[init.name].astype(np.float32), init.name))
    onnx.save(model_proto, a.out)
    # OpenCV must compute what PyTorch does.
    import cv2
    probe = rng.integers(0, 256, (1, 256, 256, 3)).astype(np.float32)
    net = cv2.dnn.readNetFromONNX(a.out)
    net.setInput(probe)
    got = net.forward()
    want = student(torch.from_numpy(probe)).detach().numpy()
    print('tune_nanodet: %d steps -> %s; OpenCV against PyTorch: largest difference %.2e' %
          (step, a.out, np.abs(got - want).max()))


if __name__ == '__main__':
    main()
