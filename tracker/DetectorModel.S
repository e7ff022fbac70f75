/* The person detector of libQMZ.Windows.so: tools/trackmodels/detector.onnx, the pretrained
   NanoDet converted by convert_nanodet.py beside it (SOURCES.md says where its weights come
   from); detector.manifest.json there holds its SHA-256 and shapes. */
#include "tracker/EmbeddedModel.inc"
    embedded_model gQmzDetectorModel, "detector.onnx"
    .section .note.GNU-stack,"",@progbits
