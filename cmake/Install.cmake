# What `cmake --install` puts under its prefix (the Debian package uses /usr):
# the programs, the GUI programs' desktop entries and icons, the file type
# of AFM scans, README and LICENSE. Tests, benchmarks, tools and sample data
# have no install rule.
include(GNUInstallDirs)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/afm-cleaning)

# Builds every installed program and nothing else (scripts/package builds
# this target before it packs).
add_custom_target(afm_programs)

# afm_install_program(TARGET): the program into bin.
function(afm_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_dependencies(afm_programs ${target})
endfunction()

# The file type of AFM scans, which the desktop entries name in MimeType=.
install(FILES ${CMAKE_SOURCE_DIR}/afm/desktop/afm-cleaning.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# afm_install_desktop_entry(NAME FOLDER): FOLDER/NAME.desktop into the menu,
# and the icon into the hicolor theme: FOLDER/NAME.svg as the scalable one,
# FOLDER/NAME-48.png and FOLDER/NAME-256.png (rendered from the SVG by
# tools/render_icons.sh) as the fixed sizes. The entry's Icon= is NAME.
function(afm_install_desktop_entry name folder)
  install(FILES ${folder}/${name}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${folder}/${name}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 256)
    install(FILES ${folder}/${name}-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${name}.png)
  endforeach()
endfunction()

# The Python package's folder under the prefix: where Debian's Python 3 finds
# the packages of the system's Debian packages (/usr/lib/python3/dist-packages).
set(AFM_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
  "Folder under the install prefix for the Python package afmclean")

# afm_install_python_package(NAME TARGET FILES...): the compiled extension
# TARGET and the package's other FILES into AFM_PYTHON_INSTALL_DIR/NAME.
function(afm_install_python_package name target)
  install(TARGETS ${target} LIBRARY DESTINATION ${AFM_PYTHON_INSTALL_DIR}/${name})
  install(FILES ${ARGN} DESTINATION ${AFM_PYTHON_INSTALL_DIR}/${name})
  add_dependencies(afm_programs ${target})
endfunction()
