# Readers on worker threads against UI-side edits (meant to run under ThreadSanitizer too).
orvex_add_test(timeline_keyframe_threads SOURCES keyframe_threads_test.cpp LIBS orvex_timeline LABELS threads)
