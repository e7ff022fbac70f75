/* The tracker networks of the test build of libQMZ.Windows.so: the contract backbone and the
   colour head, which follows a target bright in blue. */
#include "tracker/EmbeddedModel.inc"
    embedded_model gQmzBackboneModel, "tracker_backbone.onnx"
    embedded_model gQmzHeadModel, "tracker_head_colour.onnx"
    .section .note.GNU-stack,"",@progbits
