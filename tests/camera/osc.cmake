# The camera client against the fake camera. The keep-alive and time-out cases wait for real
# seconds, so each sits in a program of its own and they run side by side.
orvex_add_test(camera_osc_client SOURCES osc_client_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 120
               LABELS threads)
orvex_add_test(camera_osc_keepalive SOURCES osc_keepalive_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 120
               LABELS threads)
orvex_add_test(camera_osc_refused SOURCES osc_refused_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 120
               LABELS threads)
orvex_add_test(camera_osc_timeout SOURCES osc_timeout_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 120
               LABELS threads)
orvex_add_test(camera_text SOURCES text_test.cpp LIBS orvex_camera)
# Against cameras that trickle, flood, encode or never answer.
orvex_add_test(camera_osc_hostile SOURCES osc_hostile_test.cpp LIBS orvex_camera camera_testpeers TIMEOUT 120
               LABELS threads)
# The sanitizers' shadow memory would be most of what it measures, so it runs in the plain build only.
orvex_add_test(camera_osc_memory SOURCES osc_memory_test.cpp LIBS orvex_camera camera_testpeers z
               TIMEOUT 120 LABELS threads NO_SANITIZE)
