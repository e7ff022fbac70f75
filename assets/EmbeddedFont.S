/* The interface font (TrueType), made by tools/fontbuild at build time. */
    .section .rodata
    .balign 16
    .global gEmbeddedFontData
    .type gEmbeddedFontData, @object
gEmbeddedFontData:
    .incbin "orvex-font.ttf"
gEmbeddedFontEnd:
    .size gEmbeddedFontData, gEmbeddedFontEnd - gEmbeddedFontData
    .balign 8
    .global gEmbeddedFontSize
    .type gEmbeddedFontSize, @object
gEmbeddedFontSize:
    .quad gEmbeddedFontEnd - gEmbeddedFontData
    .size gEmbeddedFontSize, 8
    .section .note.GNU-stack,"",@progbits
