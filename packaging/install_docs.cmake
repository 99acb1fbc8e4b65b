# Runs at install time (cmake --install, cpack): puts the manual pages and
# the changelog in place compressed with gzip -9n (no name, no time stamp,
# so the same sources give the same bytes), and fills into the pages the
# documentation folder of this installation's prefix. Set before it:
#   ZV_MAN_PAGES    the source pages (NAME.SECTION)
#   ZV_CHANGELOG    the generated Debian changelog
#   ZV_STAGE        a scratch folder in the build tree
#   ZV_MANDIR, ZV_DOCDIR   destinations, relative to the prefix or absolute
# The pages name the packaged folder, /usr/share/doc/zubtovep, which is
# replaced by the installed one.
foreach(var ZV_MANDIR ZV_DOCDIR)
  if(IS_ABSOLUTE "${${var}}")
    set(${var}_FULL "${${var}}")
  else()
    set(${var}_FULL "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()

string(MD5 stage_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(stage "${ZV_STAGE}/${stage_key}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/man" "${stage}/doc")

# gzip -9n SRC into DIR/NAME.gz.
function(zv_gzip src dir name)
  execute_process(COMMAND gzip -9n -c "${src}" OUTPUT_FILE "${dir}/${name}.gz"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${src}: ${rc}")
  endif()
endfunction()

set(modes PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(page ${ZV_MAN_PAGES})
  get_filename_component(name "${page}" NAME)
  string(REGEX REPLACE "^.*\\." "man" section "${name}")
  file(READ "${page}" text)
  string(REPLACE "/usr/share/doc/zubtovep" "${ZV_DOCDIR_FULL}" text "${text}")
  file(WRITE "${stage}/${name}" "${text}")
  zv_gzip("${stage}/${name}" "${stage}/man" "${name}")
  file(INSTALL DESTINATION "${ZV_MANDIR_FULL}/${section}" TYPE FILE ${modes}
       FILES "${stage}/man/${name}.gz")
endforeach()
zv_gzip("${ZV_CHANGELOG}" "${stage}/doc" changelog)
file(INSTALL DESTINATION "${ZV_DOCDIR_FULL}" TYPE FILE ${modes} FILES "${stage}/doc/changelog.gz")
file(REMOVE_RECURSE "${stage}")
