# orvex_folder_library(<folder> [EXCLUDE file ...]): the static library of one source folder.
# Its sources are globbed; topic files <folder>/*.cmake are included to add what one topic needs.
function(orvex_folder_library folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    # A folder whose code has not arrived yet still gives a library others can link.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty_${folder}.cpp "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty_${folder}.cpp)
  endif()
  set(target orvex_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC Threads::Threads)
endfunction()

# Includes the topic files of the current folder.
macro(orvex_include_topics)
  file(GLOB _topics CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _topics)
  foreach(_topic IN LISTS _topics)
    include(${_topic})
  endforeach()
endmacro()
