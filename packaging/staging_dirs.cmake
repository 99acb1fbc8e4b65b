# Runs in cpack between the install into the staging tree and the making
# of the package: every folder of the package gets mode 0755 whatever the
# umask (cpack makes the top folders itself, with the umask's rights).
file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(dir "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" ${dirs})
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    file(CHMOD "${dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                               GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
