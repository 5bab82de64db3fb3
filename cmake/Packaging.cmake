# The Debian package, made by CPack from the install rules (scripts/package
# builds it from a default, not native, release build). Its version is the
# project's; its dependencies are worked out by dpkg-shlibdeps from the
# libraries that the installed programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME afm-cleaning)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The afm-cleaning developers")
set(CPACK_PACKAGE_CONTACT "The afm-cleaning developers <afm-cleaning@example.org>"
  CACHE STRING "Maintainer of the Debian package: name <address>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clean periodic noise out of atomic force microscope height scans")
# One paragraph, in lines that fit the package tools' 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two desktop programs that read atomic force microscope (AFM) height scans"
  "and take the instrument's periodic noise out of them with a Fourier"
  "transform and band cuts. Ostrel (English) cleans a scan in one step or step"
  "by step and saves the result as an AFM file with the source's header kept,"
  "or as a grey PNM picture; Vanmoro (French) shows scans in false colours"
  "with their spectrum, extracts the noise, thresholds it and corrects the"
  "scan. afmclean cleans whole folders from the command line with an exact"
  "record of the run; the Python module afmclean does the same on NumPy"
  "arrays and spreads a run over a Dask cluster.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module's extension is built for the system's Python 3 (its
# minor version) and NumPy; its Dask part needs Dask only when used.
# dpkg-shlibdeps adds the libraries the programs link to these.
if(AFM_PYTHON_MINOR)
  math(EXPR next "${AFM_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= 3.${AFM_PYTHON_MINOR}~), python3 (<< 3.${next}), python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-dask, python3-distributed")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
