# The first step of every install (see install_places.cmake). Runs inside
# cmake_install.cmake, where CMAKE_INSTALL_PREFIX is the prefix of this install
# (--prefix included) and DESTDIR, when set, goes before every path written
# (install_manifest.txt lists the paths without it).
cmake_policy(VERSION 3.25)

# The places this install writes to: every DESTINATION of the install scripts,
# following them from the top one.
set(VELMORA_INSTALL_DESTDIR "$ENV{DESTDIR}")
if(VELMORA_INSTALL_DESTDIR)
  # As the install resolves it: from the folder cmake --install runs in.
  get_filename_component(VELMORA_INSTALL_DESTDIR "${VELMORA_INSTALL_DESTDIR}" ABSOLUTE)
endif()
set(VELMORA_INSTALL_ROOTS "${CMAKE_INSTALL_PREFIX}")
set(_velmora_scripts "${VELMORA_BUILD_DIR}/cmake_install.cmake")
set(_velmora_places)
while(_velmora_scripts)
  list(POP_FRONT _velmora_scripts _velmora_script)
  file(STRINGS "${_velmora_script}" _velmora_lines ENCODING UTF-8
       REGEX "DESTINATION \"|include\\(\"[^\"]*cmake_install\\.cmake\"\\)")
  foreach(_velmora_line IN LISTS _velmora_lines)
    if(_velmora_line MATCHES "include\\(\"([^\"]*cmake_install\\.cmake)\"\\)")
      list(APPEND _velmora_scripts "${CMAKE_MATCH_1}")
    elseif(_velmora_line MATCHES "DESTINATION \"([^\"]*)\"")
      set(_velmora_place "${CMAKE_MATCH_1}")
      if(_velmora_place MATCHES "^\\\${CMAKE_INSTALL_PREFIX}(.*)$")
        set(_velmora_place "${CMAKE_INSTALL_PREFIX}${CMAKE_MATCH_1}")
      else()
        # A folder set by hand outside the prefix (VELMORA_DATA_DIR): the
        # install writes there too, so the uninstall may remove from it.
        list(APPEND VELMORA_INSTALL_ROOTS "${_velmora_place}")
      endif()
      list(APPEND _velmora_places "${VELMORA_INSTALL_DESTDIR}${_velmora_place}")
    endif()
  endforeach()
endwhile()
list(REMOVE_DUPLICATES _velmora_places)

# The folders there already (DESTDIR included): each place, the folders
# above it, and the ones inside it (a folder install makes subfolders).
set(VELMORA_INSTALL_FOLDERS_BEFORE)
foreach(_velmora_place IN LISTS _velmora_places)
  set(_velmora_folder "${_velmora_place}")
  while(NOT _velmora_folder STREQUAL "/" AND NOT _velmora_folder STREQUAL "")
    if(IS_DIRECTORY "${_velmora_folder}")
      list(APPEND VELMORA_INSTALL_FOLDERS_BEFORE "${_velmora_folder}")
    endif()
    get_filename_component(_velmora_folder "${_velmora_folder}" DIRECTORY)
  endwhile()
  if(IS_DIRECTORY "${_velmora_place}" AND NOT IS_SYMLINK "${_velmora_place}")
    file(GLOB_RECURSE _velmora_inside LIST_DIRECTORIES true "${_velmora_place}/*")
    foreach(_velmora_entry IN LISTS _velmora_inside)
      if(IS_DIRECTORY "${_velmora_entry}")
        list(APPEND VELMORA_INSTALL_FOLDERS_BEFORE "${_velmora_entry}")
      endif()
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES VELMORA_INSTALL_FOLDERS_BEFORE)
