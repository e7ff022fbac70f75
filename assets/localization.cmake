# The localisation table is embedded by LocalizationData.S; rebuild it whenever the CSV changes.
set(ORVEX_LOCALIZATION_CSV ${CMAKE_CURRENT_SOURCE_DIR}/localization/strings.csv)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/LocalizationData.S PROPERTIES
  OBJECT_DEPENDS ${ORVEX_LOCALIZATION_CSV}
  COMPILE_DEFINITIONS "ORVEX_LOCALIZATION_CSV=\"${ORVEX_LOCALIZATION_CSV}\"")
