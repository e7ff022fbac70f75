/* The contract detector and tracker models of tools/trackmodels, for the tracking tests. */
    .macro model name, file
    .section .rodata
    .balign 16
    .global gContract_\name
    .type gContract_\name, @object
gContract_\name:
    .incbin "\file"
gContract_\name\()_end:
    .size gContract_\name, gContract_\name\()_end - gContract_\name
    .balign 8
    .global gContract_\name\()_size
    .type gContract_\name\()_size, @object
gContract_\name\()_size:
    .quad gContract_\name\()_end - gContract_\name
    .size gContract_\name\()_size, 8
    .endm

    model rows, "detector_rows.onnx"
    model echo, "detector_echo.onnx"
    model two_outputs, "detector_two_outputs.onnx"
    model two_inputs, "detector_two_inputs.onnx"
    model input3d, "detector_input3d.onnx"
    model wrong_shape, "detector_wrong_shape.onnx"
    model backbone, "tracker_backbone.onnx"
    model backbone_wrong, "tracker_backbone_wrong.onnx"
    model head_peak, "tracker_head_peak.onnx"
    model head_zero, "tracker_head_zero.onnx"
    model head_colour, "tracker_head_colour.onnx"
    model head_wrong, "tracker_head_wrong.onnx"
    .section .note.GNU-stack,"",@progbits
