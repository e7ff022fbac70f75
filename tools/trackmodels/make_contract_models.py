#!/usr/bin/python3
"""Writes the tracking library's contract models: tiny ONNX graphs with fixed weights that give
the detector engine exactly known outputs, so its checks, codes and byte conversion can be tested
without a trained network. They are embedded in test programs only, never in the library.

    /usr/bin/python3 make_contract_models.py [--out DIR]

Needs python3-onnx and python3-numpy. The files are committed beside this script; run it again
only after changing it, and commit what it writes (the output is the same on every run).

Every detector graph takes "images", NHWC [1, 256, 256, 3] float of raw 0-255 values, and gives
"output0" [1, 4080, 6] float, as the engine expects of a person detector:

  detector_rows.onnx          chosen values in rows 0 and 1 (ROWS below), 0 in every other row,
                              whatever the image
  detector_echo.onnx          row 0 holds each input channel's mean / 255 in columns 0, 1, 2; its
                              weights are also listed among the graph inputs, as older exporters
                              write them
  detector_two_outputs.onnx   a second output, and a 3-D input [1, 256, 768]
  detector_two_inputs.onnx    a second input "extra" of the same shape, added to the first
  detector_input3d.onnx       a 3-D input [1, 256, 768]
  detector_wrong_shape.onnx   declares [1, 4080, 6] but computes [1, 4080, 5]
"""
import argparse
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

# The engine's output step: value = (byte - 6) * SCALE.
SCALE = 0.010751248
ROWS = [
    # A person in the middle of the detector's view: centre x, centre y, width, height (fractions
    # of the 256-pixel input), objectness, class score.
    [0.5, 0.5, 0.1, 0.5, 0.9, 0.9],
    # Byte conversion: 46.4 and 46.6 steps round to 52 and 53; -1 and 10 clamp to 0 and 255;
    # 0 is byte 6; 0.2 is 18.6 steps, byte 25.
    [46.4 * SCALE, 46.6 * SCALE, -1.0, 10.0, 0.0, 0.2],
]
OUTPUT_ROWS = 4080


def tensor(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def const(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def rows_tail(source, weights, bias, columns, prefix=""):
    """Nodes from a [1, K] feature to output0: a fully connected layer to chosen rows of `columns`
    values, reshaped and padded with zero rows to 4080. OpenCV reads Gemm's weights as
    [outputs, inputs], hence transB."""
    rows = bias.size // columns
    nodes = [
        helper.make_node("Gemm", [source, prefix + "W", prefix + "B"], [prefix + "fc"], transB=1),
        helper.make_node("Reshape", [prefix + "fc", prefix + "shape"], [prefix + "rows"]),
        helper.make_node("Pad", [prefix + "rows", prefix + "pads"], ["output0"], mode="constant"),
    ]
    inits = [
        const(prefix + "W", weights.astype(np.float32)),
        const(prefix + "B", bias.astype(np.float32)),
        const(prefix + "shape", np.array([1, rows, columns], np.int64)),
        const(prefix + "pads", np.array([0, 0, 0, 0, OUTPUT_ROWS - rows, 0], np.int64)),
    ]
    return nodes, inits


def image_means():
    """NHWC image to its channel means [1, 3]: transposed to NCHW and pooled."""
    return [
        helper.make_node("Transpose", ["images"], ["nchw"], perm=[0, 3, 1, 2]),
        helper.make_node("GlobalAveragePool", ["nchw"], ["pooled"]),
        helper.make_node("Flatten", ["pooled"], ["means"], axis=1),
    ]


def row_means():
    """A 3-D input [1, 256, 768] to its row means [1, 256]."""
    return [helper.make_node("ReduceMean", ["images"], ["means"], axes=[2], keepdims=0)]


def model(name, nodes, inits, inputs, outputs, inits_as_inputs=False):
    if inits_as_inputs:
        inputs = inputs + [tensor(i.name, list(i.dims)) if i.data_type == TensorProto.FLOAT else
                           helper.make_tensor_value_info(i.name, i.data_type, list(i.dims)) for i in inits]
    graph = helper.make_graph(nodes, name, inputs, outputs, inits)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)],
                          producer_name="make_contract_models", producer_version="1")
    onnx.checker.check_model(m)
    return m


def build():
    nhwc = [tensor("images", [1, 256, 256, 3])]
    flat3d = [tensor("images", [1, 256, 768])]
    out = [tensor("output0", [1, OUTPUT_ROWS, 6])]
    chosen = np.array(ROWS, np.float64).reshape(-1)
    models = {}

    nodes, inits = rows_tail("means", np.zeros((chosen.size, 3)), chosen, 6)
    models["detector_rows.onnx"] = model("rows", image_means() + nodes, inits, nhwc, out)

    echo = np.zeros((6, 3))
    for c in range(3):
        echo[c, c] = 1.0 / 255.0
    nodes, inits = rows_tail("means", echo, np.zeros(6), 6)
    models["detector_echo.onnx"] = model("echo", image_means() + nodes, inits, nhwc, out, inits_as_inputs=True)

    nodes, inits = rows_tail("means", np.zeros((6, 256)), np.zeros(6), 6)
    models["detector_two_outputs.onnx"] = model("two_outputs", row_means() + nodes, inits, flat3d,
                                                out + [tensor("means", [1, 256])])

    nodes, inits = rows_tail("means", np.zeros((6, 3)), np.zeros(6), 6)
    add = [helper.make_node("Add", ["images", "extra"], ["sum"])]
    means = [helper.make_node(n.op_type, ["sum" if i == "images" else i for i in n.input], n.output,
                              **{a.name: helper.get_attribute_value(a) for a in n.attribute}) for n in image_means()]
    models["detector_two_inputs.onnx"] = model("two_inputs", add + means + nodes, inits,
                                               nhwc + [tensor("extra", [1, 256, 256, 3])], out)

    nodes, inits = rows_tail("means", np.zeros((6, 256)), np.zeros(6), 6)
    models["detector_input3d.onnx"] = model("input3d", row_means() + nodes, inits, flat3d, out)

    nodes, inits = rows_tail("means", np.zeros((5, 3)), np.zeros(5), 5)
    models["detector_wrong_shape.onnx"] = model("wrong_shape", image_means() + nodes, inits, nhwc, out)
    return models


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    args = parser.parse_args()
    for name, m in build().items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(m.SerializeToString())
        print("%s: %d bytes" % (name, len(m.SerializeToString())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
