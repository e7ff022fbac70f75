/* The detector of the test build of libQMZ.Windows.so: the contract model with chosen rows. */
    .section .rodata
    .balign 16
    .global gQmzDetectorModel
    .hidden gQmzDetectorModel
    .type gQmzDetectorModel, @object
gQmzDetectorModel:
    .incbin "detector_rows.onnx"
gQmzDetectorModelEnd:
    .size gQmzDetectorModel, gQmzDetectorModelEnd - gQmzDetectorModel
    .balign 8
    .global gQmzDetectorModelSize
    .hidden gQmzDetectorModelSize
    .type gQmzDetectorModelSize, @object
gQmzDetectorModelSize:
    .quad gQmzDetectorModelEnd - gQmzDetectorModel
    .size gQmzDetectorModelSize, 8
    .section .note.GNU-stack,"",@progbits
