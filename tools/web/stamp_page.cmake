# Gives a built page folder its version: a hash of all its files. The version
# goes into every address index.html and the manifest name (file?v=VERSION)
# and into the service worker with the list of files it keeps, so a new build
# is a new set of addresses and a cached page never mixes with a new game.
#   cmake -DPAGE=page_folder -P stamp_page.cmake
foreach(name index.html sw.js manifest.webmanifest)
  if(NOT PAGE OR NOT EXISTS "${PAGE}/${name}")
    message(FATAL_ERROR "stamp_page: no ${name} in the page folder '${PAGE}'")
  endif()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${PAGE}" "${PAGE}/*")
list(SORT files)
set(all "")
foreach(name IN LISTS files)
  file(SHA256 "${PAGE}/${name}" hash)
  string(APPEND all "${name} ${hash}\n")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 version)

# The worker keeps every file but itself; the page's own address is "./".
set(list "")
foreach(name IN LISTS files)
  if(NOT name STREQUAL "sw.js" AND NOT name STREQUAL "index.html")
    string(APPEND list "\n  '${name}',")
  endif()
endforeach()

foreach(name index.html sw.js manifest.webmanifest)
  file(READ "${PAGE}/${name}" text)
  string(REPLACE "@VERSION@" "${version}" text "${text}")
  string(REPLACE "@FILES@" "${list}\n" text "${text}")
  file(WRITE "${PAGE}/${name}" "${text}")
endforeach()
message(STATUS "Page version ${version}")
