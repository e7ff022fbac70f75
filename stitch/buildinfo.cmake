# The build time of the stitching library's build-information text, in UTC with its offset.
string(TIMESTAMP orvex_stitch_build_time "%Y-%m-%d %H:%M:%S" UTC)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/MapPanoApi.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             "ORVEX_STITCH_BUILD_TIME=\"${orvex_stitch_build_time} +0000\"")
