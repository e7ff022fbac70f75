# MP4 box tree, camera information, spatial audio, metadata reading and writing.
orvex_add_test(stitch_mp4_box SOURCES mp4_box_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_mp4_camerainfo SOURCES mp4_camerainfo_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_mp4_metadata SOURCES mp4_metadata_test.cpp LIBS orvex_stitch LABELS threads)
orvex_add_test(stitch_mp4_spatial SOURCES mp4_spatial_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_mp4_robust SOURCES mp4_robust_test.cpp Mp4ReaderExercise.cpp LIBS orvex_stitch TIMEOUT 900)

# A libFuzzer target for the box loader and the XMP/EXIF readers, where clang offers libFuzzer. It
# is compiled by clang directly (the project itself may be built by GCC) and run briefly from
# fixtures made at test time.
find_program(ORVEX_CLANGXX clang++)
if(ORVEX_CLANGXX AND NOT ORVEX_SANITIZE AND NOT ORVEX_TSAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long){return 0;}"
                  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe.cpp)
  execute_process(COMMAND ${ORVEX_CLANGXX} -fsanitize=fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe.cpp
                          -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE orvex_fuzz_probe OUTPUT_QUIET ERROR_QUIET)
  if(orvex_fuzz_probe EQUAL 0)
    set(mp4_fuzz_sources
        ${CMAKE_CURRENT_SOURCE_DIR}/mp4_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Mp4ReaderExercise.cpp
        ${CMAKE_SOURCE_DIR}/stitch/Mpeg4Container.cpp ${CMAKE_SOURCE_DIR}/stitch/CameraInfo.cpp
        ${CMAKE_SOURCE_DIR}/stitch/SpatialAudio.cpp ${CMAKE_SOURCE_DIR}/stitch/MediaMetadata.cpp
        ${CMAKE_SOURCE_DIR}/stitch/ExifReader.cpp ${CMAKE_SOURCE_DIR}/base/Log.cpp)
    set(mp4_fuzz_bin ${CMAKE_BINARY_DIR}/tools/stitch_mp4_fuzz)
    add_custom_command(OUTPUT ${mp4_fuzz_bin}
                       COMMAND ${ORVEX_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
                               -pthread -I${CMAKE_SOURCE_DIR} ${MXML_CFLAGS} ${mp4_fuzz_sources} ${MXML_LDFLAGS}
                               -o ${mp4_fuzz_bin}
                       DEPENDS ${mp4_fuzz_sources}
                       COMMENT "Building the MP4/XMP/EXIF fuzz target with clang" VERBATIM)
    add_custom_target(stitch_mp4_fuzz_bin ALL DEPENDS ${mp4_fuzz_bin})
    add_dependencies(orvex_all_tests stitch_mp4_fuzz_bin)
    add_test(NAME stitch_mp4_fuzz
             COMMAND ${ORVEX_RUN_ISOLATED} ${CMAKE_CURRENT_SOURCE_DIR}/run_mp4_fuzz.sh ${mp4_fuzz_bin})
    set_tests_properties(stitch_mp4_fuzz PROPERTIES LABELS "stitch;fuzz" TIMEOUT 300
                         ENVIRONMENT "ORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORVEX_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endif()
endif()
