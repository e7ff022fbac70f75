# The colour-filter presets' lookup tables and thumbnails, made at build time by
# orvex_filter_presets (tools/filterpresets) and embedded by the .S it writes.
set(ORVEX_FILTER_PRESETS_OUT ${CMAKE_BINARY_DIR}/generated/filterpresets)
file(MAKE_DIRECTORY ${ORVEX_FILTER_PRESETS_OUT})
set(ORVEX_FILTER_PRESETS_ASM ${ORVEX_FILTER_PRESETS_OUT}/FilterPresetData.S)
add_custom_command(
  OUTPUT ${ORVEX_FILTER_PRESETS_ASM}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:orvex_filter_presets> --out ${ORVEX_FILTER_PRESETS_OUT}
  DEPENDS orvex_filter_presets
  COMMENT "Writing the colour-filter presets"
  VERBATIM)
target_sources(orvex_assets PRIVATE ${ORVEX_FILTER_PRESETS_ASM})
