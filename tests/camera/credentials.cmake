# The camera credentials: kept out of preferences.txt with an injected store; falling back to
# memory within the bound when no Secret Service answers; round trips through a real keyring
# inside a private D-Bus session.
orvex_add_test(camera_credentials SOURCES credentials_test.cpp LIBS orvex_camera camera_testpeers
               LABELS threads)
orvex_add_test(camera_credentials_nobus SOURCES credentials_nobus_test.cpp LIBS orvex_camera camera_testpeers
               TIMEOUT 60 LABELS threads)
orvex_add_test(camera_credentials_keyring SOURCES credentials_keyring_test.cpp LIBS orvex_camera camera_testpeers
               TIMEOUT 120 LABELS threads)
# A locked login keyring, whose unlock prompt needs a display (Xvfb) and is never answered.
orvex_add_test(camera_credentials_locked SOURCES credentials_locked_test.cpp LIBS orvex_camera camera_testpeers
               XVFB TIMEOUT 120 LABELS threads)
