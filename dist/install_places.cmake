# The folder holding the pictures once installed. It follows the install
# prefix and data layout of each configure unless set by hand, so one build
# folder may be configured for ~/.local and later for /usr. The game also finds
# it relative to its own folder, so an installed tree may be moved as a whole.
set(VELMORA_DATA_DIR "" CACHE PATH
    "Absolute path of the installed game's data folder (the one holding 画像); empty: <prefix>/<datadir>/velmora")
if(VELMORA_DATA_DIR STREQUAL "")
  set(VELMORA_DATA_DIR "${CMAKE_INSTALL_FULL_DATADIR}/velmora")
endif()
# The value in use, for the install check.
set(VELMORA_INSTALLED_DATA_DIR "${VELMORA_DATA_DIR}" CACHE INTERNAL "")
file(RELATIVE_PATH VELMORA_DATA_FROM_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}" "${VELMORA_DATA_DIR}")

# Every `cmake --install` of this build folder notes, before it installs
# anything, which folders exist where it is about to install, and afterwards
# writes install_record.txt beside install_manifest.txt: the prefix it went to
# and the folders it made. The uninstall reads both. The last step is deferred
# to the end of the top folder, after every other install rule.
install(CODE "set(VELMORA_BUILD_DIR \"${CMAKE_BINARY_DIR}\")
include(\"${CMAKE_CURRENT_LIST_DIR}/install_begin.cmake\")")
# (A deferred call reads its variables when it runs, so no CMAKE_CURRENT_LIST_DIR.)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
  install CODE "include(\"${CMAKE_SOURCE_DIR}/dist/install_end.cmake\")")
