# The built-in layouts are embedded by LayoutData.S; rebuild it whenever one of them changes.
file(GLOB ORVEX_LAYOUT_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/layouts/*.json)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/LayoutData.S PROPERTIES
  OBJECT_DEPENDS "${ORVEX_LAYOUT_FILES}"
  COMPILE_OPTIONS "-Wa,-I${CMAKE_CURRENT_SOURCE_DIR}/layouts")
