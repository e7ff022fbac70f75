// Runs a TensorFlow.js graph model on TensorFlow.js's pure-JavaScript CPU backend: the judge that
// convert_nanodet.py checks its ONNX conversion against.
//   node judge.js MODEL.json INPUT.f32 [INPUT.f32 ...]
// Each input is the model's one input as raw little-endian float32 values; beside each, the
// outputs are written as INPUT.f32.<output name>.f32 (the name's ':' and '/' as '_').
const fs = require('fs');
const path = require('path');
const tf = require('@tensorflow/tfjs-core');
require('@tensorflow/tfjs-backend-cpu');
const tfconv = require('@tensorflow/tfjs-converter');

async function main() {
  const [modelPath, ...inputs] = process.argv.slice(2);
  if (!modelPath || inputs.length === 0) {
    console.error('usage: node judge.js MODEL.json INPUT.f32 [INPUT.f32 ...]');
    process.exit(2);
  }
  await tf.setBackend('cpu');
  const json = JSON.parse(fs.readFileSync(modelPath, 'utf8'));
  const specs = [];
  const buffers = [];
  for (const group of json.weightsManifest) {
    specs.push(...group.weights);
    for (const p of group.paths) buffers.push(fs.readFileSync(path.join(path.dirname(modelPath), p)));
  }
  const all = Buffer.concat(buffers);
  const weightData = all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength);
  const model = await tfconv.loadGraphModel(
    tf.io.fromMemory({ modelTopology: json.modelTopology, weightSpecs: specs, weightData,
                       signature: json.signature, format: json.format }));
  const inputName = Object.keys(json.signature.inputs)[0];
  const dims = json.signature.inputs[inputName].tensorShape.dim.map((d) => Number(d.size));
  const outputNames = Object.keys(json.signature.outputs);
  for (const file of inputs) {
    const raw = fs.readFileSync(file);
    const values = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.byteLength));
    const input = tf.tensor(values, dims, 'float32');
    const outputs = await model.executeAsync(input, outputNames);
    for (let i = 0; i < outputNames.length; ++i) {
      const data = await outputs[i].data();
      const name = outputNames[i].replace(/[:/]/g, '_');
      fs.writeFileSync(`${file}.${name}.f32`, Buffer.from(data.buffer, data.byteOffset, data.byteLength));
      console.log(`${file}: ${outputNames[i]} [${outputs[i].shape.join(', ')}]`);
    }
    tf.dispose([input, ...outputs]);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
