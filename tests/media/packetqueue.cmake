# Packet records and the blocking queues between a demux thread and a decoder thread.
orvex_add_test(media_packet_queue SOURCES packet_queue_test.cpp LIBS orvex_media LABELS threads)
