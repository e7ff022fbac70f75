# The playback clock's frame step, pacing, range stop and frame-set choice with an injected clock.
orvex_add_test(timeline_playback_clock SOURCES playback_clock_test.cpp LIBS orvex_timeline)
