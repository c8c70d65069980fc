# Run by CPack on the package's staged tree: Debian wants manual pages
# compressed (gzip -9n), while a plain install keeps them as they are.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.6")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -n -9 -f "${page}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not compress the manual page ${page}")
  endif()
endforeach()
