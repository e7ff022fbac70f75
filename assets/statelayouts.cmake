# The editing states' layouts are embedded by StateLayoutData.S; rebuild it whenever one changes.
file(GLOB ORVEX_STATE_LAYOUT_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/layouts/*.json)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/StateLayoutData.S PROPERTIES
  OBJECT_DEPENDS "${ORVEX_STATE_LAYOUT_FILES}"
  COMPILE_OPTIONS "-Wa,-I${CMAKE_CURRENT_SOURCE_DIR}/layouts")
