# The program's build-information line carries its build time in UTC with the offset.
string(TIMESTAMP orvex_main_build_time "%Y-%m-%d %H:%M:%S" UTC)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/MainWindow.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             "ORVEX_MAIN_BUILD_TIME=\"${orvex_main_build_time} +0000\"")
