# The layouts of the about, "me", welcome and watermark screens and the privacy texts are embedded
# by PanelLayoutData.S; rebuild it whenever one of them changes.
file(GLOB ORVEX_PANEL_LAYOUT_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/layouts/*.json
     ${CMAKE_CURRENT_SOURCE_DIR}/privacy/*.txt)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/PanelLayoutData.S PROPERTIES
  OBJECT_DEPENDS "${ORVEX_PANEL_LAYOUT_FILES}"
  COMPILE_OPTIONS "-Wa,-I${CMAKE_CURRENT_SOURCE_DIR}/layouts,-I${CMAKE_CURRENT_SOURCE_DIR}/privacy")
