/* The person detector of libQMZ.Windows.so: tools/trackmodels/detector.onnx, trained by
   train_detector.py beside it; detector.manifest.json there holds its SHA-256 and shapes. */
#include "tracker/EmbeddedModel.inc"
    embedded_model gQmzDetectorModel, "detector.onnx"
    .section .note.GNU-stack,"",@progbits
