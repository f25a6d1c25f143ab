# Install rules of the programs (GNU folders: bin, share/man, ...).
include(GNUInstallDirs)

# Folders made by the install step (and so in the package) are rwxr-xr-x, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The installed programs find their libraries in the system's folders, without
# the run path that Qt's standard project setup would write into them.
set(CMAKE_SKIP_INSTALL_RPATH ON)

if(NOT RUVO_FUZZ)
  find_program(RUVO_SCDOC scdoc)
  find_program(RUVO_GZIP gzip)
  if(NOT RUVO_SCDOC OR NOT RUVO_GZIP)
    message(FATAL_ERROR "scdoc and gzip make the man pages and the package's changelog: "
      "install them (scripts/deps.sh does)")
  endif()
endif()

# ruvo_install_program(TARGET): installs a program into the binary folder with
# its man page, written in scdoc as data/man/TARGET.1.scd and made when the
# program is built, compressed as Debian wants it (gzip -9, no name or time
# stamp inside).
function(ruvo_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(script ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake)
  set(source ${PROJECT_SOURCE_DIR}/data/man/${target}.1.scd)
  set(changelog ${PROJECT_SOURCE_DIR}/data/debian/changelog)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${target} has no man page: write ${source}")
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DSCDOC=${RUVO_SCDOC} -DVERSION=${PROJECT_VERSION}
      -DCHANGELOG=${changelog} -DOUTPUT=${page} -P ${script}
    COMMAND ${RUVO_GZIP} -9nf ${page}
    DEPENDS ${source} ${script} ${changelog}
    COMMENT "Man page of ${target}"
    VERBATIM)
  add_custom_target(${target}_manpage ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
