/* The detector of the test build of libQMZ.Windows.so: the contract model with chosen rows. */
#include "tracker/EmbeddedModel.inc"
    embedded_model gQmzDetectorModel, "detector_rows.onnx"
    .section .note.GNU-stack,"",@progbits
