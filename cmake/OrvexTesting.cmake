# orvex_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [GL] [XVFB] [NO_SANITIZE]
#                [ENV "K=V" ...] [DEPENDS target ...] [TIMEOUT seconds])
#
# A GoogleTest executable run by CTest through tests/support/run-isolated.sh, which gives it a
# private HOME and XDG folders, a fresh current folder and a fixed environment. The label of the
# folder (tests/<folder>/) is added; GL tests get "gl", Xvfb tests "xvfb", the rest "unit".
# Unit tests are the ones the sanitizer build runs.
set(ORVEX_RUN_ISOLATED ${CMAKE_SOURCE_DIR}/tests/support/run-isolated.sh)
add_custom_target(orvex_unit_tests)
add_custom_target(orvex_all_tests)

function(orvex_add_test name)
  cmake_parse_arguments(ARG "GL;XVFB;NO_SANITIZE" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEPENDS" ${ARGN})
  if(ORVEX_SANITIZE AND (ARG_GL OR ARG_XVFB OR ARG_NO_SANITIZE))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvex_testsupport)
  if(ARG_GL OR ARG_XVFB)
    target_link_libraries(${name} PRIVATE orvex_testsupport_gl)
  endif()
  target_compile_definitions(${name} PRIVATE ORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             ORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_dependencies(orvex_all_tests ${name})

  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(labels ${folder} ${ARG_LABELS})
  set(wrapper ${ORVEX_RUN_ISOLATED})
  if(ARG_XVFB)
    list(APPEND labels xvfb)
    set(wrapper ${ORVEX_RUN_ISOLATED} --xvfb)
  elseif(ARG_GL)
    list(APPEND labels gl)
  else()
    list(APPEND labels unit)
    add_dependencies(orvex_unit_tests ${name})
  endif()
  add_test(NAME ${name} COMMAND ${wrapper} $<TARGET_FILE:${name}>)
  set(env ORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR} ORVEX_BINARY_DIR=${CMAKE_BINARY_DIR} ${ARG_ENV})
  if(ORVEX_SANITIZE)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
                    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
