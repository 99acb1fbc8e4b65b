# Runs at install time before anything is installed: makes the folders the
# installation puts files in, each one that is missing with mode 0755
# whatever the umask (folders that exist keep their rights). Set before it:
#   ZV_INSTALL_DIRS   the folders, relative to the prefix or absolute
foreach(dir ${ZV_INSTALL_DIRS})
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  # From the top (DESTDIR, which is the packager's, or the root) down.
  set(path "$ENV{DESTDIR}")
  string(REPLACE "/" ";" parts "${dir}")
  foreach(part ${parts})
    set(path "${path}/${part}")
    if(NOT IS_DIRECTORY "${path}")
      file(MAKE_DIRECTORY "${path}")
      file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endforeach()
