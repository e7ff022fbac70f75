# Kept ranges, snapping, speed curves, speed at a time and output duration.
orvex_add_test(timeline_kept_speed SOURCES kept_speed_test.cpp LIBS orvex_timeline)
