# The download worker against the fake camera's file server, over TLS against a server whose
# certificates openssl makes at test time, and a process that exits mid-transfer.
orvex_add_test(camera_download SOURCES download_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 120
               LABELS threads)
orvex_add_test(camera_download_tls SOURCES download_tls_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 120
               LABELS threads)

add_executable(camera_exit_helper exit_helper.cpp)
target_link_libraries(camera_exit_helper PRIVATE orvex_camera)
orvex_add_test(camera_download_exit SOURCES download_exit_test.cpp LIBS orvex_camera camera_testpeers
               DEPENDS camera_exit_helper TIMEOUT 60 LABELS threads)
if(TARGET camera_download_exit)
  target_compile_definitions(camera_download_exit PRIVATE CAMERA_EXIT_HELPER="$<TARGET_FILE:camera_exit_helper>")
endif()
# On a full disk: a small tmpfs in a mount namespace of the test's own.
orvex_add_test(camera_download_disk SOURCES download_disk_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 60
               LABELS threads)
