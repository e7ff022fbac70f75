/* The Siamese tracker networks of libQMZ.Windows.so: tools/trackmodels/siamese_backbone.onnx and
   siamese_head.onnx, trained by train_tracker.py beside them; siamese.manifest.json there holds
   their SHA-256 and shapes. */
#include "tracker/EmbeddedModel.inc"
    embedded_model gQmzBackboneModel, "siamese_backbone.onnx"
    embedded_model gQmzHeadModel, "siamese_head.onnx"
    .section .note.GNU-stack,"",@progbits
