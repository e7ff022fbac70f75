# orvex_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [GL] [XVFB [WINDOW_MANAGER]] [NO_SANITIZE]
#                [ENV "K=V" ...] [DEPENDS target ...] [TIMEOUT seconds])
#
# A GoogleTest executable run by CTest through tests/support/run-isolated.sh, which gives it a
# private HOME and XDG folders, a fresh current folder and a fixed environment. The label of the
# folder (tests/<folder>/) is added; GL tests get "gl", Xvfb tests "xvfb", the rest "unit".
# WINDOW_MANAGER runs an Xvfb test with a window manager (openbox) on its server. Tests
# that start threads carry LABELS threads.
#
# Targets that build one group: orvex_unit_tests, orvex_gl_tests (GL and Xvfb), orvex_thread_tests
# (label "threads"; the ThreadSanitizer build runs these) and orvex_all_tests. The AddressSanitizer
# build runs the unit, GL and Xvfb tests; NO_SANITIZE leaves a test out of both sanitizer builds.
#
# A test whose output holds GoogleTest's "[  SKIPPED ]" line is reported as skipped, not passed;
# scripts/test.sh fails on a skip that tests/support/allowed-skips.txt does not declare.
set(ORVEX_RUN_ISOLATED ${CMAKE_SOURCE_DIR}/tests/support/run-isolated.sh)
set(ORVEX_SKIP_REGEX "\\[  SKIPPED \\]")
add_custom_target(orvex_unit_tests)
add_custom_target(orvex_gl_tests)
add_custom_target(orvex_thread_tests)
add_custom_target(orvex_all_tests)

function(orvex_add_test name)
  cmake_parse_arguments(ARG "GL;XVFB;WINDOW_MANAGER;NO_SANITIZE" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEPENDS" ${ARGN})
  if((ORVEX_SANITIZE OR ORVEX_TSAN) AND ARG_NO_SANITIZE)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvex_testsupport orvex_testguard)
  if(ARG_GL OR ARG_XVFB)
    target_link_libraries(${name} PRIVATE orvex_testsupport_gl)
  endif()
  target_compile_definitions(${name} PRIVATE ORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             ORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_dependencies(orvex_all_tests ${name})
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(orvex_thread_tests ${name})
  endif()

  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(labels ${folder} ${ARG_LABELS})
  set(wrapper ${ORVEX_RUN_ISOLATED})
  if(ARG_XVFB)
    list(APPEND labels xvfb)
    if(ARG_WINDOW_MANAGER)
      set(wrapper ${ORVEX_RUN_ISOLATED} --xvfb-wm)
    else()
      set(wrapper ${ORVEX_RUN_ISOLATED} --xvfb)
    endif()
    add_dependencies(orvex_gl_tests ${name})
  elseif(ARG_GL)
    list(APPEND labels gl)
    add_dependencies(orvex_gl_tests ${name})
  else()
    list(APPEND labels unit)
    add_dependencies(orvex_unit_tests ${name})
  endif()
  add_test(NAME ${name} COMMAND ${wrapper} $<TARGET_FILE:${name}>)
  set(env ORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR} ORVEX_BINARY_DIR=${CMAKE_BINARY_DIR} ${ARG_ENV})
  set(supp ${CMAKE_SOURCE_DIR}/tests/support)
  if(ORVEX_SANITIZE)
    set(asan "detect_leaks=1:abort_on_error=0:strict_string_checks=1")
    if(ARG_GL OR ARG_XVFB)
      # Mesa's driver stays loaded to the end, so leak reports can name it (KeepLibrariesLoaded.cpp);
      # the preload comes before the AddressSanitizer runtime in the library list. With the many
      # libraries a GL process loads, the runtime's record of dynamic TLS blocks goes wrong (GCC 12
      # on glibc 2.36: the leak check at exit reads a block at a bogus address and dies, "Tracer
      # caught signal 11"), so those blocks are not tracked; static TLS is still scanned.
      add_dependencies(${name} orvex_keep_libraries_loaded)
      list(APPEND env "LD_PRELOAD=$<TARGET_FILE:orvex_keep_libraries_loaded>")
      string(APPEND asan ":verify_asan_link_order=0:intercept_tls_get_addr=0")
    endif()
    list(APPEND env "ASAN_OPTIONS=${asan}" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
                    "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0")
  elseif(ORVEX_TSAN AND NOT ARG_ENV MATCHES "(^|;)TSAN_OPTIONS=")
    # A test that names its own TSAN_OPTIONS keeps them.
    list(APPEND env "TSAN_OPTIONS=suppressions=${supp}/tsan.supp:second_deadlock_stack=1:print_suppressions=0")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT}
                                          SKIP_REGULAR_EXPRESSION "${ORVEX_SKIP_REGEX}")
endfunction()
