# The key-frame text file, templates and the key-frame path rule.
orvex_add_test(timeline_keyframe_file SOURCES keyframe_file_test.cpp LIBS orvex_timeline)
