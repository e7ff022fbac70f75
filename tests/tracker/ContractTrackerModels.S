/* The tracker networks of the test build of libQMZ.Windows.so: the contract backbone and the
   colour head, which follows a target bright in blue. */
    .macro network name, file
    .section .rodata
    .balign 16
    .global \name
    .hidden \name
    .type \name, @object
\name:
    .incbin "\file"
\name\()End:
    .size \name, \name\()End - \name
    .balign 8
    .global \name\()Size
    .hidden \name\()Size
    .type \name\()Size, @object
\name\()Size:
    .quad \name\()End - \name
    .size \name\()Size, 8
    .endm

    network gQmzBackboneModel, "tracker_backbone.onnx"
    network gQmzHeadModel, "tracker_head_colour.onnx"
    .section .note.GNU-stack,"",@progbits
