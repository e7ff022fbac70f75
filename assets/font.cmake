# The interface font is made at build time from a Debian font package and embedded whole.
set(ORVEX_FONT_SOURCE /usr/share/fonts/truetype/wqy/wqy-microhei.ttc)
set(ORVEX_FONT_FILE ${CMAKE_BINARY_DIR}/generated/orvex-font.ttf)
add_custom_command(
  OUTPUT ${ORVEX_FONT_FILE}
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/fontbuild/make_font.py
          --source ${ORVEX_FONT_SOURCE} --out ${ORVEX_FONT_FILE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fontbuild/make_font.py ${ORVEX_FONT_SOURCE}
  COMMENT "Making the interface font"
  VERBATIM)
add_custom_target(orvex_font DEPENDS ${ORVEX_FONT_FILE})
add_dependencies(orvex_assets orvex_font)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/EmbeddedFont.S PROPERTIES
  OBJECT_DEPENDS ${ORVEX_FONT_FILE}
  COMPILE_OPTIONS "-Wa,-I${CMAKE_BINARY_DIR}/generated")
