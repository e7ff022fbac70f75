# The export benchmark's smoke run: ten frames of a small still recording through the in-process
# export and through v360, both files complete and judged. The benchmark itself is run by hand.
if(NOT ORVEX_SANITIZE AND NOT ORVEX_TSAN)
  add_test(NAME tools_player_bench_smoke
           COMMAND ${ORVEX_RUN_ISOLATED} $<TARGET_FILE:orvex_player_bench> --frames 10 --sizes 256 --depth 0 --dir bench)
  set_tests_properties(tools_player_bench_smoke PROPERTIES LABELS "player;gl" TIMEOUT 300
                       ENVIRONMENT "ORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORVEX_BINARY_DIR=${CMAKE_BINARY_DIR}")
  add_dependencies(orvex_gl_tests orvex_player_bench)
endif()
