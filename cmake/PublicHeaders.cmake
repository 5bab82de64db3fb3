# afm_public_headers(TARGET [HEADERS header...])
#
# What a library's clients may include, and nothing more: its public headers
# are linked into a tree of their own under the build folder
# (include/TARGET/<folder>/<name>.h), which is the library's only PUBLIC
# include directory, so that clients include them by the usual path
# ("ostrel/signal/Signal1D.h") while the library's private headers, and every
# header of a library they do not link, are out of their reach. The library
# itself sees the whole repository (PRIVATE).
#
# The public headers are those named after HEADERS, or else every header under
# the library's folder except its private ones (the headers among its sources:
# target_sources(TARGET PRIVATE ...), listed before this call) and those
# another library of the folder took with HEADERS. Folders of their own
# (with their own CMakeLists.txt) are left to their libraries.
function(afm_public_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  get_directory_property(claimed AFM_CLAIMED_HEADERS)
  if(arg_HEADERS)
    set(headers ${arg_HEADERS})
    list(APPEND claimed ${arg_HEADERS})
    set_directory_properties(PROPERTIES AFM_CLAIMED_HEADERS "${claimed}")
  else()
    file(GLOB_RECURSE headers RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    get_target_property(sources ${target} SOURCES)
    foreach(header IN LISTS headers)
      get_filename_component(within "${CMAKE_CURRENT_SOURCE_DIR}/${header}" DIRECTORY)
      set(inner FALSE)
      while(NOT within STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        if(EXISTS "${within}/CMakeLists.txt")
          set(inner TRUE)
        endif()
        get_filename_component(within "${within}" DIRECTORY)
      endwhile()
      if(inner OR header IN_LIST sources OR header IN_LIST claimed)
        list(REMOVE_ITEM headers "${header}")
      endif()
    endforeach()
  endif()
  set(tree "${PROJECT_BINARY_DIR}/include/${target}")
  file(REMOVE_RECURSE "${tree}")
  foreach(header IN LISTS headers)
    get_filename_component(into "${tree}/${folder}/${header}" DIRECTORY)
    file(MAKE_DIRECTORY "${into}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}" "${tree}/${folder}/${header}" SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY "${tree}")
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${tree}>" PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()
