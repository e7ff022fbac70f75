#!/usr/bin/python3
"""Checks which network operations OpenCV's DNN module imports from ONNX and computes as PyTorch
does, so the tracking networks are built only from operations that survive the trip.

    /usr/bin/python3 spike_opencv_ops.py [--opset N ...]

Each case is a small PyTorch module with fixed random weights, exported to ONNX in memory, read
with cv2.dnn.readNetFromONNX and run on the same input. A case passes when the largest difference
is at most 1e-5 of the output's scale (max(1, largest absolute value)). Needs python3-torch,
python3-onnx and python3-opencv; prints a Markdown table, one row per case, with the ONNX operations each export holds.
"""
import argparse
import io
import sys

import cv2
import numpy as np
import onnx
import torch
import torch.nn as nn

TOLERANCE = 1e-5


class Lambda(nn.Module):
    def __init__(self, fn, *modules):
        super().__init__()
        self.fn = fn
        self.mods = nn.ModuleList(modules)

    def forward(self, *xs):
        return self.fn(self.mods, *xs)


def conv_bn():
    m = nn.Sequential(nn.Conv2d(8, 16, 3, padding=1, bias=False), nn.BatchNorm2d(16))
    with torch.no_grad():
        m[1].running_mean.uniform_(-1, 1)
        m[1].running_var.uniform_(0.5, 2)
        m[1].weight.uniform_(0.5, 1.5)
        m[1].bias.uniform_(-0.5, 0.5)
    return m


def squeeze_excite():
    # Global pooling, two 1x1 convolutions, hard-sigmoid gate, broadcast multiply.
    return Lambda(lambda m, x: x * nn.functional.hardsigmoid(m[1](torch.relu(m[0](x.mean((2, 3), keepdim=True))))),
                  nn.Conv2d(16, 4, 1), nn.Conv2d(4, 16, 1))


def backbone():
    # Four stride-2 convolutions: 127 -> 8 and 256 -> 16, as the tracker's feature network.
    layers = []
    ch = 3
    for out in (16, 24, 32, 48):
        layers += [nn.Conv2d(ch, out, 3, stride=2, padding=1), nn.BatchNorm2d(out), nn.Hardswish()]
        ch = out
    return nn.Sequential(*layers)


def nhwc_stem():
    # Raw 0-255 bytes in NHWC order; the graph scales and transposes them.
    return Lambda(lambda m, x: m[0](x.permute(0, 3, 1, 2) * (1.0 / 255.0)), nn.Conv2d(3, 8, 3, stride=2, padding=1))


def correlation():
    # Template features 48 x 8 x 8 against search features 48 x 16 x 16: (48 x 64)^T (48 x 256).
    return Lambda(lambda m, z, x: torch.matmul(z.reshape(48, 64).t(), x.reshape(48, 256)).reshape(1, 64, 16, 16))


def head_tail():
    # Slice, Concat, Reshape, Transpose and Exp as a decoding head uses them.
    def fn(m, x):
        y = m[0](x)                      # 1 x 18 x 8 x 8
        y = y.reshape(1, 3, 6, 64).permute(0, 1, 3, 2).reshape(1, 192, 6)
        xy = torch.sigmoid(y[:, :, 0:2])
        wh = torch.exp(y[:, :, 2:4]) * 0.05
        sc = torch.sigmoid(y[:, :, 4:6])
        return torch.cat([xy, wh, sc], dim=2)
    return Lambda(fn, nn.Conv2d(16, 18, 1))


CASES = [
    # name, module, input shapes, extra sizes for the same net
    ("Conv 3x3 stride 2", nn.Conv2d(8, 16, 3, stride=2, padding=1), [(1, 8, 32, 32)], []),
    ("Conv depthwise", nn.Conv2d(16, 16, 3, padding=1, groups=16), [(1, 16, 32, 32)], []),
    ("Conv + BatchNorm (folded)", conv_bn(), [(1, 8, 32, 32)], []),
    ("HardSwish", nn.Hardswish(), [(1, 8, 16, 16)], []),
    ("HardSigmoid", nn.Hardsigmoid(), [(1, 8, 16, 16)], []),
    ("Sigmoid", nn.Sigmoid(), [(1, 8, 16, 16)], []),
    ("Exp", Lambda(lambda m, x: torch.exp(x)), [(1, 8, 16, 16)], []),
    ("MaxPool 2x2", nn.MaxPool2d(2), [(1, 8, 16, 16)], []),
    ("MaxPool 5x5 same (SPP)", nn.MaxPool2d(5, stride=1, padding=2), [(1, 8, 16, 16)], []),
    ("GlobalAveragePool", nn.AdaptiveAvgPool2d(1), [(1, 8, 16, 16)], []),
    ("Squeeze-excite (Mul broadcast)", squeeze_excite(), [(1, 16, 16, 16)], []),
    ("Concat channels", Lambda(lambda m, x: torch.cat([x, x * 2.0], 1)), [(1, 8, 16, 16)], []),
    ("Resize nearest x2", nn.Upsample(scale_factor=2, mode="nearest"), [(1, 8, 8, 8)], []),
    ("Reshape/Transpose/Slice/Exp head", head_tail(), [(1, 16, 8, 8)], []),
    ("NHWC 0-255 input", nhwc_stem(), [(1, 256, 256, 3)], []),
    ("Backbone at 127, then 256", backbone(), [(1, 3, 127, 127)], [[(1, 3, 256, 256)]]),
    ("MatMul of two inputs", correlation(), [(1, 48, 8, 8), (1, 48, 16, 16)], []),
]


def run_case(name, module, shapes, extra, opset, rng):
    module.eval()
    for p in module.parameters():
        p.requires_grad_(False)
    scale = 255.0 if "0-255" in name else 1.0
    inputs = [torch.from_numpy((rng.random(s, dtype=np.float32) * scale).astype(np.float32)) for s in shapes]
    names = ["input%d" % i for i in range(len(shapes))]
    buffer = io.BytesIO()
    try:
        torch.onnx.export(module, tuple(inputs), buffer, opset_version=opset, input_names=names,
                          output_names=["output"], do_constant_folding=True)
    except Exception as error:  # the exporter itself cannot express it
        return "export fails: %s" % str(error).splitlines()[0][:60], ""
    ops = ",".join(sorted(set(n.op_type for n in onnx.load_from_string(buffer.getvalue()).graph.node) - {"Constant"}))
    try:
        net = cv2.dnn.readNetFromONNX(np.frombuffer(buffer.getvalue(), dtype=np.uint8))
    except cv2.error as error:
        return "import fails: %s" % str(error).strip().splitlines()[-1][:70], ops
    worst = 0.0
    for run_inputs in [inputs] + [[torch.from_numpy(rng.random(s, dtype=np.float32)) for s in e] for e in extra]:
        with torch.no_grad():
            want = module(*run_inputs).numpy()
        try:
            for n, x in zip(names, run_inputs):
                net.setInput(x.numpy(), n)
            got = net.forward("output")
        except cv2.error as error:
            return "run fails: %s" % str(error).strip().splitlines()[-1][:70], ops
        if got.shape != want.shape:
            return "shape %s != %s" % (got.shape, want.shape), ops
        worst = max(worst, float(np.max(np.abs(got - want))) / max(1.0, float(np.max(np.abs(want)))))
    return ("ok" if worst <= TOLERANCE else "differs") + " (%.1e)" % worst, ops


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--opset", type=int, action="append")
    args = parser.parse_args()
    opsets = args.opset or [11, 13, 14]
    torch.manual_seed(7)
    print("| Case | " + " | ".join("opset %d (ONNX ops)" % o for o in opsets) + " |")
    print("|---|" + "---|" * len(opsets))
    for name, module, shapes, extra in CASES:
        results = []
        for opset in opsets:
            rng = np.random.default_rng(11)
            verdict, ops = run_case(name, module, shapes, extra, opset, rng)
            results.append("%s %s" % (verdict, ops))
        print("| %s | %s |" % (name, " | ".join(results)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
