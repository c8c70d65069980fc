# The last step of every install (see install_places.cmake): writes
# install_record.txt, with the DESTDIR of this install, the roots it wrote
# under and every folder it made (as install_manifest.txt names paths: without
# DESTDIR), from the files it installed (CMAKE_INSTALL_MANIFEST_FILES, which
# cmake writes to install_manifest.txt right after this).
cmake_policy(VERSION 3.25)
set(_velmora_made)
foreach(_velmora_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(_velmora_folder "${_velmora_file}" DIRECTORY)
  while(NOT "${VELMORA_INSTALL_DESTDIR}${_velmora_folder}" IN_LIST VELMORA_INSTALL_FOLDERS_BEFORE
        AND NOT _velmora_folder IN_LIST VELMORA_INSTALL_ROOTS
        AND NOT _velmora_folder STREQUAL "/" AND NOT _velmora_folder STREQUAL "")
    list(APPEND _velmora_made "${_velmora_folder}")
    get_filename_component(_velmora_folder "${_velmora_folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES _velmora_made)
set(_velmora_record "destdir ${VELMORA_INSTALL_DESTDIR}\n")
foreach(_velmora_root IN LISTS VELMORA_INSTALL_ROOTS)
  string(APPEND _velmora_record "root ${_velmora_root}\n")
endforeach()
foreach(_velmora_folder IN LISTS _velmora_made)
  string(APPEND _velmora_record "made ${_velmora_folder}\n")
endforeach()
file(WRITE "${VELMORA_BUILD_DIR}/install_record.txt" "${_velmora_record}")
