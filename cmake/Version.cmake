# The project's version as a header, "afm/Version.h", for every target that
# links afm_version. It is generated into the build tree, never the sources.
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${CMAKE_BINARY_DIR}/generated/afm/Version.h @ONLY)
add_library(afm_version INTERFACE)
target_include_directories(afm_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
