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

The tracker graphs follow the Siamese tracker's interface: the backbone takes "input", NCHW
[1, 3, height, width] float of raw 0-255 values (blue, green, red of the caller's frame) and gives
"output" [1, 48, height / 16, width / 16]; the head takes "input1" [1, 48, 8, 8] (template) and
"input2" [1, 48, 16, 16] (search) and gives "output1" [1, 2, 16, 16] (logits, channel 1 = target)
and "output2" [1, 4, 16, 16] (distances to the left, top, right and bottom edges in search
pixels):

  tracker_backbone.onnx        channels 0, 1, 2: the mean of input channels 0, 1, 2 over each
                               16 x 16 cell (stride 16, one pixel of zero padding); the rest 0
  tracker_backbone_wrong.onnx  as tracker_backbone, with 32 channels
  tracker_head_peak.onnx       logit PEAK_LOGIT at PEAK (row, column), -PEAK_LOGIT elsewhere;
                               distances PEAK_DISTANCES everywhere, whatever the features
  tracker_head_zero.onnx       logit 0 everywhere (score 0.5), distances ZERO_DISTANCES
  tracker_head_colour.onnx     logit (m - 100) / 8, m the mean of search feature channel 0 over
                               the column of 5 cells centred on the position: a target bright in
                               the first network channel (blue) scores high, a dark background low;
                               distances COLOUR_DISTANCES (those of a target twice as high as
                               wide), the left and right ones moved towards the brighter of the
                               neighbouring cell columns
  tracker_head_wrong.onnx      "output1" with one channel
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

# Contract heads.
PEAK = (5, 9)
PEAK_LOGIT = 8.0
PEAK_DISTANCES = [20.0, 30.0, 40.0, 50.0]
ZERO_DISTANCES = [32.0, 32.0, 32.0, 32.0]
# A target of w x 2w panorama pixels seen at the tracker's scale 127 / sqrt((1.5 w + h / 2)(1.5 h + w / 2))
# is 42.94 x 85.87 search pixels, whatever w.
COLOUR_DISTANCES = [21.47, 42.94, 21.47, 42.94]
# The colour head's logit (m - COLOUR_MIDDLE) / COLOUR_STEP: about -9 on the scenes' dark
# backgrounds, -5 on a figure bright in another channel, above 15 on a figure's centre line and
# about -1 one cell (16 search pixels) beside it, so the best position is the nearest cell.
COLOUR_MIDDLE = 100.0
COLOUR_STEP = 8.0
# Search pixels of box shift per unit of brightness difference between the neighbour columns.
COLOUR_SHIFT = 1.0 / 27.0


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


def backbone_model(name, channels):
    weights = np.zeros((channels, 3, 16, 16), np.float32)
    for c in range(3):
        weights[c, c] = 1.0 / 256.0
    nodes = [helper.make_node("Conv", ["input", "W", "B"], ["output"], kernel_shape=[16, 16], strides=[16, 16],
                              pads=[1, 1, 1, 1])]
    inits = [const("W", weights), const("B", np.zeros(channels, np.float32))]
    return model(name, nodes, inits, [tensor("input", [1, 3, "height", "width"])],
                 [tensor("output", [1, channels, "out_height", "out_width"])])


def head_model(name, logits=None, distances=None, colour=False, classes=2):
    """Outputs that are constants plus zero times the features, or the colour head's box filter.
    The template takes part through the correlation of the real heads (a matrix product of the
    flattened features, 64 x 256), weighted 0 and put beside the search features as channel 48."""
    nodes = [
        helper.make_node("Reshape", ["input1", "t_shape"], ["t_flat"]),
        helper.make_node("Transpose", ["t_flat"], ["t_rows"], perm=[1, 0]),
        helper.make_node("Reshape", ["input2", "s_shape"], ["s_flat"]),
        helper.make_node("MatMul", ["t_rows", "s_flat"], ["corr_flat"]),
        helper.make_node("Reshape", ["corr_flat", "c_shape"], ["corr"]),
        helper.make_node("Conv", ["corr", "Wc", "Bc"], ["corr_zero"], kernel_shape=[1, 1]),
        helper.make_node("Concat", ["input2", "corr_zero"], ["search"], axis=1),
    ]
    inits = [
        const("t_shape", np.array([48, 64], np.int64)),
        const("s_shape", np.array([48, 256], np.int64)),
        const("c_shape", np.array([1, 64, 16, 16], np.int64)),
        const("Wc", np.zeros((1, 64, 1, 1), np.float32)),
        const("Bc", np.zeros(1, np.float32)),
    ]
    w1 = np.zeros((classes, 49, 5, 1), np.float32)
    b1 = np.zeros(classes, np.float32)
    if colour:
        w1[classes - 1, 0] = 1.0 / (5.0 * COLOUR_STEP)
        b1[classes - 1] = -COLOUR_MIDDLE / COLOUR_STEP
    nodes.append(helper.make_node("Conv", ["search", "W1", "B1"], ["conv1"], kernel_shape=[5, 1], pads=[2, 0, 2, 0]))
    inits += [const("W1", w1), const("B1", b1)]
    c1 = np.zeros((1, classes, 16, 16), np.float32)
    if logits is not None:
        c1[0, classes - 1] = logits
    nodes.append(helper.make_node("Add", ["conv1", "C1"], ["output1"]))
    inits.append(const("C1", c1))
    # Distances: constant, and for the colour head the left and right ones shifted by
    # COLOUR_SHIFT times the difference of the mean brightness of the cell columns right and
    # left of the position, which moves the box centre towards the brighter side by about the
    # target's offset from the grid point.
    w2 = np.zeros((4, 49, 5, 3), np.float32)
    if colour:
        for row in range(5):
            w2[0, 0, row, 2] = -COLOUR_SHIFT / 5
            w2[0, 0, row, 0] = COLOUR_SHIFT / 5
            w2[2, 0, row, 2] = COLOUR_SHIFT / 5
            w2[2, 0, row, 0] = -COLOUR_SHIFT / 5
    nodes.append(helper.make_node("Conv", ["search", "W2", "B2"], ["output2"], kernel_shape=[5, 3], pads=[2, 1, 2, 1]))
    inits += [const("W2", w2), const("B2", np.array(distances, np.float32))]
    return model(name, nodes, inits, [tensor("input1", [1, 48, 8, 8]), tensor("input2", [1, 48, 16, 16])],
                 [tensor("output1", [1, classes, 16, 16]), tensor("output2", [1, 4, 16, 16])])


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

    models["tracker_backbone.onnx"] = backbone_model("backbone", 48)
    models["tracker_backbone_wrong.onnx"] = backbone_model("backbone_wrong", 32)
    peak = np.full((16, 16), -PEAK_LOGIT, np.float32)
    peak[PEAK] = PEAK_LOGIT
    models["tracker_head_peak.onnx"] = head_model("head_peak", peak, PEAK_DISTANCES)
    models["tracker_head_zero.onnx"] = head_model("head_zero", np.zeros((16, 16), np.float32), ZERO_DISTANCES)
    models["tracker_head_colour.onnx"] = head_model("head_colour", None, COLOUR_DISTANCES, colour=True)
    models["tracker_head_wrong.onnx"] = head_model("head_wrong", np.zeros((16, 16), np.float32), ZERO_DISTANCES,
                                                   classes=1)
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
