# What the programs know of their build: the project's version and where their shipped data lies
# relative to their binary. Every build gets mindi/build_info.h on its include path (the browser
# build too, whose --version reads it).
# The date of this version's release, as the manual pages, the metainfo and the Debian changelog give it.
set(MINDI_RELEASE_DATE 2026-12-23)
# Written once per configure with one content, so an unchanged build recompiles nothing.
include(GNUInstallDirs)
if(EMSCRIPTEN)
  set(MINDI_DATA_FROM_BIN "")  # the page ships no data beside a binary
else()
  file(RELATIVE_PATH MINDI_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/mindi)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info.h.in ${CMAKE_BINARY_DIR}/generated/mindi/build_info.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
