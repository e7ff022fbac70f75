# The list thumbnails: cache keys and files and the photo decode sizes; the worker with a shared
# GL context over the synthetic recordings (hand-over, failures, the cancellation race); the
# favourites.
orvex_add_test(camera_thumbcache SOURCES thumb_cache_test.cpp LIBS orvex_camera)
orvex_add_test(camera_thumbmaker_gl SOURCES thumb_maker_gl_test.cpp ${CMAKE_SOURCE_DIR}/tests/media/RecordingFolder.cpp
               LIBS orvex_camera nlohmann_json::nlohmann_json GL LABELS threads TIMEOUT 300)
orvex_requires_recordings(camera_thumbmaker_gl)
orvex_add_test(camera_favorites SOURCES favorites_test.cpp LIBS orvex_camera)
