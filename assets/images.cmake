# Interface images (images/) and HUD images (hud/): SVG texts are embedded as they are; the raster
# files are made at build time from SVG sources named <file>.<png|png8|webp|jpg>.svg (png8: an
# indexed-colour PNG). make_image_tables.py then writes the .S that embeds every file with .incbin
# and the descriptor table the registries are built from.
set(ORVEX_IMAGES_OUT ${CMAKE_BINARY_DIR}/generated/images)
set(ORVEX_HUD_OUT ${CMAKE_BINARY_DIR}/generated/hud)
file(MAKE_DIRECTORY ${ORVEX_IMAGES_OUT} ${ORVEX_HUD_OUT})
file(GLOB ORVEX_IMAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/images/*.svg)
file(GLOB ORVEX_HUD_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/hud/*.svg)
list(SORT ORVEX_IMAGE_SOURCES)
list(SORT ORVEX_HUD_SOURCES)

set(ORVEX_EMBEDDED_IMAGES "")
foreach(source IN LISTS ORVEX_IMAGE_SOURCES ORVEX_HUD_SOURCES)
  get_filename_component(base ${source} NAME)
  get_filename_component(dir ${source} DIRECTORY)
  if(dir STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/hud")
    set(outdir ${ORVEX_HUD_OUT})
  else()
    set(outdir ${ORVEX_IMAGES_OUT})
  endif()
  if(base MATCHES "^(.+)\\.(png|png8|webp|jpg)\\.svg$")
    set(stem ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_2})
    set(extra "")
    if(kind STREQUAL "png8")
      set(kind png)
      set(extra --palette)
    endif()
    set(output ${outdir}/${stem}.${kind})
    add_custom_command(
      OUTPUT ${output}
      # A build-time tool: in sanitizer builds the libraries' process-lifetime caches are not leaks.
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:orvex_rasterize> --in ${source} --out ${output} ${extra}
      DEPENDS ${source} orvex_rasterize
      COMMENT "Rasterising ${base}"
      VERBATIM)
    list(APPEND ORVEX_EMBEDDED_IMAGES ${output})
  else()
    list(APPEND ORVEX_EMBEDDED_IMAGES ${source})
  endif()
endforeach()

list(JOIN ORVEX_EMBEDDED_IMAGES "\n" _orvex_image_list)
file(CONFIGURE OUTPUT ${ORVEX_IMAGES_OUT}/embedded-files.txt CONTENT "${_orvex_image_list}\n" @ONLY)
set(ORVEX_IMAGE_ASM ${ORVEX_IMAGES_OUT}/ImageData.S)
set(ORVEX_IMAGE_TABLE ${ORVEX_IMAGES_OUT}/ImageTable.cpp)
add_custom_command(
  OUTPUT ${ORVEX_IMAGE_ASM} ${ORVEX_IMAGE_TABLE}
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/imagebuild/make_image_tables.py
          --files ${ORVEX_IMAGES_OUT}/embedded-files.txt --asm ${ORVEX_IMAGE_ASM} --cpp ${ORVEX_IMAGE_TABLE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/imagebuild/make_image_tables.py ${ORVEX_IMAGES_OUT}/embedded-files.txt
          ${ORVEX_EMBEDDED_IMAGES}
  COMMENT "Writing the embedded image table"
  VERBATIM)
target_sources(orvex_assets PRIVATE ${ORVEX_IMAGE_ASM} ${ORVEX_IMAGE_TABLE})
set_source_files_properties(${ORVEX_IMAGE_ASM} PROPERTIES OBJECT_DEPENDS "${ORVEX_EMBEDDED_IMAGES}")
