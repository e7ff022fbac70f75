# Media sources: classification, derived paths, information texts.
orvex_add_test(media_stitchinfo SOURCES stitchinfo_test.cpp LIBS orvex_media)
