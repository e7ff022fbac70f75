# MP4 box tree, camera information, spatial audio, metadata reading and writing.
orvex_add_test(stitch_mp4_box SOURCES mp4_box_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_mp4_camerainfo SOURCES mp4_camerainfo_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_mp4_metadata SOURCES mp4_metadata_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_mp4_spatial SOURCES mp4_spatial_test.cpp LIBS orvex_stitch)
