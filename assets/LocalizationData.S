// The localisation table, copied byte for byte from the CSV file named by ORVEX_LOCALIZATION_CSV
// (set in localization.cmake) and followed by a zero byte.
    .section .rodata.orvex_localization, "a"
    .global orvexLocalizationCsv
    .type orvexLocalizationCsv, @object
    .balign 16
orvexLocalizationCsv:
    .incbin ORVEX_LOCALIZATION_CSV
orvexLocalizationCsvEnd:
    .byte 0
    .size orvexLocalizationCsv, . - orvexLocalizationCsv

    .global orvexLocalizationCsvSize
    .type orvexLocalizationCsvSize, @object
    .balign 8
orvexLocalizationCsvSize:
    .quad orvexLocalizationCsvEnd - orvexLocalizationCsv
    .size orvexLocalizationCsvSize, 8

    .section .note.GNU-stack, "", @progbits
