# The key-frame list: registry, at-time rule, start/stop/delete, AI-track completion.
orvex_add_test(timeline_keyframe_model SOURCES keyframe_model_test.cpp LIBS orvex_timeline)
