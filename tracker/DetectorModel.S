/* The person detector of libQMZ.Windows.so: tools/trackmodels/detector.onnx, trained by
   train_detector.py beside it; detector.manifest.json there holds its SHA-256 and shapes. */
    .section .rodata
    .balign 16
    .global gQmzDetectorModel
    .hidden gQmzDetectorModel
    .type gQmzDetectorModel, @object
gQmzDetectorModel:
    .incbin "detector.onnx"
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
