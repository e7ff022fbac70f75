#!/usr/bin/python3
"""Spreads the exported Siamese head's target logit (output1, channel 1) about a fixed point:
l' = fixed + scale * (l - fixed), by scaling the weights and bias of the convolution that writes
it, then rewrites siamese.manifest.json.

With the fixed point at the low-score threshold's logit (0.96: 3.178) every decision against that
threshold is unchanged, while a logit `t` above it moves to fixed + scale * (t - fixed): the scale
that takes the logit separating true re-finds from other candidates (measured with
refind_check) to the re-find threshold's logit (0.998: 6.213).

    calibrate_head.py --scale S --peoplegen BUILD/tools/orvex_peoplegen --work DIR
"""
import argparse
import math
import os

import numpy as np
import onnx
from onnx import numpy_helper

import train_tracker


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scale", type=float, required=True)
    ap.add_argument("--fixed", type=float, default=math.log(0.96 / 0.04))
    ap.add_argument("--peoplegen", required=True)
    ap.add_argument("--work", required=True, help="a folder for the manifest's canned scene")
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--head", default=os.path.join(here, "siamese_head.onnx"))
    args = ap.parse_args()

    model = onnx.load(args.head)
    graph = model.graph
    writer = next(n for n in graph.node if "output1" in n.output)
    assert writer.op_type == "Conv" and len(writer.input) == 3, writer
    inits = {i.name: i for i in graph.initializer}
    weight = numpy_helper.to_array(inits[writer.input[1]]).copy()
    bias = numpy_helper.to_array(inits[writer.input[2]]).copy()
    weight[1] *= args.scale
    bias[1] = args.fixed + args.scale * (bias[1] - args.fixed)
    inits[writer.input[1]].CopyFrom(numpy_helper.from_array(weight.astype(np.float32), writer.input[1]))
    inits[writer.input[2]].CopyFrom(numpy_helper.from_array(bias.astype(np.float32), writer.input[2]))
    onnx.save(model, args.head)
    print("calibrate: %s target logit x %.4f about %.4f" % (args.head, args.scale, args.fixed))
    train_tracker.write_manifest(os.path.join(os.path.dirname(args.head), "siamese_backbone.onnx"), args.head,
                                 args.peoplegen, args.work)


if __name__ == "__main__":
    main()
