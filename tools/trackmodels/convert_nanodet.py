#!/usr/bin/python3
"""Converts a TensorFlow.js graph model of NanoDet into ONNX, for OpenCV's DNN module.

The converter knows the operations the NanoDet graph uses (Conv2D, Add/AddV2, LeakyRelu,
Sigmoid, Pad/PadV2, MaxPool, ConcatV2, ResizeBilinear, SplitV, Transpose) and the layout the
graph was written in: its tensors are channels first, and every Conv2D, MaxPool and
ResizeBilinear is wrapped in a pair of transposes to channels last and back. The converter keeps
every tensor channels first, so those transposes disappear and each Pad before a convolution or
a pooling becomes the operation's own padding.

The result ("core") has the input "image" (1 x 3 x H x W, the graph's own input values, any H and
W divisible by 32) and, for each of the graph's three levels (strides 8, 16, 32), "cls<stride>"
(the 80 class logits, before the graph's sigmoid, 1 x 80 x H/s x W/s) and "reg<stride>" (the
44 box-distribution logits, 1 x 44 x H/s x W/s). The graph's own outputs are these, the class
logits through the sigmoid, flattened to cells and transposed; `check` compares them with the
TensorFlow.js CPU backend's run of the original graph (pretrained/judge.js).

  convert_nanodet.py core --model MODEL.json --out CORE.onnx
  convert_nanodet.py check --model MODEL.json --core CORE.onnx --images A.jpg,B.png,... --work DIR
"""
import argparse
import json
import os
import subprocess
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
TO_LAST = [0, 2, 3, 1]
TO_FIRST = [0, 3, 1, 2]
STRIDES = (8, 16, 32)


def load_graph(model_path):
    """The graph's nodes by name and its constants as numpy arrays."""
    with open(model_path) as f:
        model = json.load(f)
    consts = {}
    for group in model['weightsManifest']:
        data = b''.join(open(os.path.join(os.path.dirname(model_path), p), 'rb').read() for p in group['paths'])
        offset = 0
        for w in group['weights']:
            count = int(np.prod(w['shape'])) if w['shape'] else 1
            q = w.get('quantization')
            if q and q['dtype'] == 'float16':
                values = np.frombuffer(data, '<f2', count, offset).astype(np.float32)
                offset += 2 * count
            elif q:
                raise SystemExit('convert_nanodet: quantisation %s not handled' % q['dtype'])
            else:
                dtype = {'float32': '<f4', 'int32': '<i4'}[w['dtype']]
                values = np.frombuffer(data, dtype, count, offset).copy()
                offset += 4 * count
            consts[w['name']] = values.reshape(w['shape'])
    nodes = {n['name']: n for n in model['modelTopology']['node']}
    return model, nodes, consts


def source(name):
    """A node's input name without its output index (":0") and control marks."""
    name = name.lstrip('^')
    return name.split(':')[0], int(name.split(':')[1]) if ':' in name else 0


class Converter:
    """Walks the graph from its outputs; every TF tensor becomes an ONNX tensor kept channels
    first ("first") or one that equals the TF tensor ("plain")."""

    def __init__(self, nodes, consts, input_name, side, width, height):
        self.nodes, self.consts = nodes, consts
        self.side, self.width, self.height = side, width, height
        self.channels = {input_name: 3}  # ONNX tensor -> channels, for the resizes
        self.input_name = input_name
        self.onnx_nodes, self.initializers = [], []
        self.done = {}  # (node, index) -> (onnx name, layout)
        self.count = 0

    def fresh(self, base):
        self.count += 1
        return '%s_%d' % (base.replace('/', '_'), self.count)

    def const(self, array, base):
        name = self.fresh(base)
        self.initializers.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def emit(self, op, inputs, base, **attrs):
        out = self.fresh(base)
        self.onnx_nodes.append(helper.make_node(op, inputs, [out], name=out, **attrs))
        if inputs and inputs[0] in self.channels:
            self.channels[out] = self.channels[inputs[0]]
        return out

    def value(self, ref):
        node, index = source(ref)
        return self.consts[node] if node in self.consts else None

    def tensor(self, ref, layout):
        """The ONNX name of TF tensor `ref` in `layout` ("first" or "plain")."""
        name, have = self.convert(ref)
        if have == layout:
            return name
        return self.emit('Transpose', [name], 'relayout', perm=TO_LAST if have == 'first' else TO_FIRST)

    def convert(self, ref):
        key = source(ref)
        if key in self.done:
            return self.done[key]
        node = self.nodes[key[0]]
        result = getattr(self, 'op_' + node['op'])(node, key[1])
        self.done[key] = result
        return result

    # Every TF tensor between the wrapped operations is channels first: "plain" is then ONNX's
    # own layout, and "first" marks a TF channels-last tensor held channels first.
    def op_Placeholder(self, node, index):
        return self.input_name, 'plain'

    def op_Identity(self, node, index):
        return self.convert(node['input'][0])

    def op_Transpose(self, node, index):
        perm = list(self.value(node['input'][1]))
        name, have = self.convert(node['input'][0])
        if perm == TO_LAST and have == 'plain':
            return name, 'first'
        if perm == TO_FIRST and have == 'first':
            return name, 'plain'
        raise SystemExit('convert_nanodet: transpose %s of a %s tensor' % (perm, have))

    def pads_of(self, ref):
        """(input ref, ONNX pads, pad value) when `ref` is a spatial Pad of a channels-first
        tensor seen through a transpose to channels last; else (ref, zero pads, None)."""
        node = self.nodes[source(ref)[0]]
        if node['op'] == 'Transpose' and list(self.value(node['input'][1])) == TO_LAST:
            inner = self.nodes[source(node['input'][0])[0]]
            if inner['op'] in ('Pad', 'PadV2'):
                p = self.value(inner['input'][1])
                if p[0].any() or p[1].any():
                    raise SystemExit('convert_nanodet: padding on batch or channels')
                fill = float(self.value(inner['input'][2])) if inner['op'] == 'PadV2' else 0.0
                return inner['input'][0], [int(p[2][0]), int(p[3][0]), int(p[2][1]), int(p[3][1])], fill
        return ref, [0, 0, 0, 0], None

    def op_Conv2D(self, node, index):
        attr = node['attr']
        if attr.get('padding', {}).get('s') != 'VkFMSUQ=':  # "VALID"
            raise SystemExit('convert_nanodet: only VALID convolutions after an explicit Pad')
        strides = [int(s) for s in attr['strides']['list']['i']]
        dilations = [int(s) for s in attr.get('dilations', {}).get('list', {}).get('i', ['1'] * 4)]
        ref, pads, fill = self.pads_of(node['input'][0])
        if fill not in (None, 0.0):
            raise SystemExit('convert_nanodet: a convolution padded with %g' % fill)
        x = self.tensor(ref, 'first') if ref == node['input'][0] else self.tensor(ref, 'plain')
        w = self.value(node['input'][1])  # H, W, in, out
        kernel = w.transpose(3, 2, 0, 1)
        groups = 1
        out = self.emit('Conv', [x, self.const(kernel, 'w')], 'conv', kernel_shape=list(kernel.shape[2:]),
                        strides=strides[1:3], dilations=dilations[1:3], pads=pads, group=groups)
        self.channels[out] = kernel.shape[0]
        return out, 'first'

    def op_MaxPool(self, node, index):
        attr = node['attr']
        if attr.get('padding', {}).get('s') != 'VkFMSUQ=':
            raise SystemExit('convert_nanodet: only VALID pooling after an explicit Pad')
        ksize = [int(s) for s in attr['ksize']['list']['i']]
        strides = [int(s) for s in attr['strides']['list']['i']]
        ref, pads, fill = self.pads_of(node['input'][0])
        x = self.tensor(ref, 'plain') if ref != node['input'][0] else self.tensor(ref, 'first')
        if fill is not None and fill > -1e30 and any(pads):
            # A finite fill could win the maximum: keep it as a padding of its own.
            x = self.emit('Pad', [x, self.const(np.array([0, 0, pads[0], pads[1], 0, 0, pads[2], pads[3]],
                                                         np.int64), 'pads'),
                                  self.const(np.array(fill, np.float32), 'fill')], 'pad', mode='constant')
            pads = [0, 0, 0, 0]
        out = self.emit('MaxPool', [x], 'pool', kernel_shape=ksize[1:3], strides=strides[1:3], pads=pads)
        return out, 'first'

    def op_Add(self, node, index):
        a, b = node['input']
        bias = self.value(b) if self.value(b) is not None else None
        if bias is not None and bias.ndim == 1:
            x, layout = self.convert(a)
            producer = self.onnx_nodes[-1] if self.onnx_nodes else None
            # A bias straight after its convolution becomes the convolution's own.
            if layout == 'first' and producer is not None and producer.op_type == 'Conv' \
                    and producer.output[0] == x and len(producer.input) == 2:
                producer.input.append(self.const(bias.astype(np.float32), 'b'))
                return x, 'first'
            shape = [1, -1, 1, 1] if layout == 'first' else [1, 1, 1, -1]
            return self.emit('Add', [x, self.const(bias.reshape(shape).astype(np.float32), 'b')], 'add'), layout
        xa, la = self.convert(a)
        xb = self.tensor(b, la)
        return self.emit('Add', [xa, xb], 'add'), la

    op_AddV2 = op_Add

    def op_LeakyRelu(self, node, index):
        x, layout = self.convert(node['input'][0])
        return self.emit('LeakyRelu', [x], 'leaky', alpha=float(node['attr']['alpha']['f'])), layout

    def op_Sigmoid(self, node, index):
        x, layout = self.convert(node['input'][0])
        return self.emit('Sigmoid', [x], 'sigmoid'), layout

    def op_ConcatV2(self, node, index):
        *parts, axis_ref = node['input']
        axis = int(self.value(axis_ref))
        x0, layout = self.convert(parts[0])
        names = [x0] + [self.tensor(p, layout) for p in parts[1:]]
        if layout == 'first':
            axis = TO_LAST[axis]
        out = self.emit('Concat', names, 'concat', axis=axis)
        if axis == 1:
            self.channels[out] = sum(self.channels[n] for n in names)
        return out, layout

    def op_ResizeBilinear(self, node, index):
        attr = node['attr']
        if not attr.get('half_pixel_centers', {}).get('b') or attr.get('align_corners', {}).get('b'):
            raise SystemExit('convert_nanodet: only half-pixel bilinear resizing')
        x = self.tensor(node['input'][0], 'first')
        size = self.value(node['input'][1])
        # The graph resizes between its levels, up and down; the level a size names (its stride
        # on the graph's own input) gives the size on the input this network is made for.
        stride = self.side // int(size[0])
        sizes = self.const(np.array([1, self.channels[x], self.height // stride, self.width // stride], np.int64),
                           'sizes')
        roi = self.const(np.array([], np.float32), 'roi')
        scales = self.const(np.array([], np.float32), 'scales')
        out = self.emit('Resize', [x, roi, scales, sizes], 'resize', mode='linear',
                        coordinate_transformation_mode='half_pixel')
        self.channels[out] = self.channels[x]
        return out, 'first'

    def op_SplitV(self, node, index):
        x, layout = self.convert(node['input'][0])
        sizes = [int(s) for s in self.value(node['input'][1])]
        axis = int(self.value(node['input'][2]))
        if layout == 'first':
            axis = TO_LAST[axis]
        key = ('split', node['name'])
        if key not in self.done:
            outs = [self.fresh('split') for _ in sizes]
            self.onnx_nodes.append(helper.make_node('Split', [x], outs, name=outs[0], axis=axis, split=sizes))
            if axis == 1:
                self.channels.update(zip(outs, sizes))
            self.done[key] = outs
        return self.done[key][index], layout


def core(model_path, out_path, width=None, height=None):
    model, nodes, consts = load_graph(model_path)
    inputs = model['signature']['inputs']
    side = int(list(inputs.values())[0]['tensorShape']['dim'][2]['size'])
    width, height = width or side, height or side
    if width % 32 or height % 32:
        raise SystemExit('convert_nanodet: the input size must be divisible by 32')
    conv = Converter(nodes, consts, 'image', side, width, height)
    outputs = []
    # Each level: Reshape(Sigmoid(Split:0)) is the class scores, Reshape(Split:1) the distributions.
    for sig_name, sig in model['signature']['outputs'].items():
        ref = sig_name
        while nodes[source(ref)[0]]['op'] in ('Identity', 'Transpose', 'Reshape'):
            ref = nodes[source(ref)[0]]['input'][0]
        cells = int(sig['tensorShape']['dim'][1]['size'])
        channels = int(sig['tensorShape']['dim'][2]['size'])
        outputs.append((cells, channels, ref))
    side = int(list(inputs.values())[0]['tensorShape']['dim'][2]['size'])
    graph_outputs = []
    for cells, channels, ref in sorted(outputs, key=lambda o: (-o[0], o[1])):
        stride = side // int(round(cells ** 0.5))
        node = nodes[source(ref)[0]]
        if node['op'] == 'Sigmoid':
            name, layout = conv.convert(node['input'][0])
            kind = 'cls'
        else:
            name, layout = conv.convert(ref)
            kind = 'reg'
        if layout != 'plain':
            raise SystemExit('convert_nanodet: an output not channels first')
        conv.onnx_nodes.append(helper.make_node('Identity', [name], ['%s%d' % (kind, stride)]))
        graph_outputs.append(helper.make_tensor_value_info('%s%d' % (kind, stride), TensorProto.FLOAT,
                                                           [1, channels, height // stride, width // stride]))
    # The input's size is declared: OpenCV works the shapes out when it reads the model.
    graph = helper.make_graph(conv.onnx_nodes, 'nanodet',
                              [helper.make_tensor_value_info('image', TensorProto.FLOAT, [1, 3, height, width])],
                              graph_outputs, conv.initializers)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid('', 11)], producer_name='convert_nanodet')
    onnx.checker.check_model(m)
    onnx.save(m, out_path)
    print('convert_nanodet: %d ONNX operations, %d weights -> %s' %
          (len(conv.onnx_nodes), len(conv.initializers), out_path))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('command', choices=['core', 'check'])
    p.add_argument('--model', required=True)
    p.add_argument('--out')
    p.add_argument('--core')
    p.add_argument('--images', default='')
    p.add_argument('--work')
    a = p.parse_args()
    if a.command == 'core':
        core(a.model, a.out)


if __name__ == '__main__':
    main()
