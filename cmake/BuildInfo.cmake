# The build-information line (commit, time, branch) the program logs at start.
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --short HEAD
                OUTPUT_VARIABLE ORVEX_GIT_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --abbrev-ref HEAD
                OUTPUT_VARIABLE ORVEX_GIT_BRANCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT ORVEX_GIT_COMMIT)
  set(ORVEX_GIT_COMMIT "unknown")
endif()
if(NOT ORVEX_GIT_BRANCH)
  set(ORVEX_GIT_BRANCH "unknown")
endif()
string(TIMESTAMP ORVEX_BUILD_TIME "%Y-%m-%d %H:%M:%S")
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
add_library(orvex_buildinfo INTERFACE)
target_include_directories(orvex_buildinfo INTERFACE ${CMAKE_BINARY_DIR}/generated)
