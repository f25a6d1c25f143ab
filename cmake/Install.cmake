# Install rules of the programs (GNU folders: bin, share/man, ...).
include(GNUInstallDirs)

# Folders made by the install step (and so in the package) are rwxr-xr-x, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The installed programs find their libraries in the system's folders, without
# the run path that Qt's standard project setup would write into them.
set(CMAKE_SKIP_INSTALL_RPATH ON)

if(NOT RUVO_FUZZ)
  find_program(RUVO_HELP2MAN help2man)
  find_program(RUVO_GZIP gzip)
  if(NOT RUVO_HELP2MAN OR NOT RUVO_GZIP)
    message(FATAL_ERROR "help2man and gzip make the man pages and the package's changelog: "
      "install them (scripts/deps.sh does)")
  endif()
endif()

# ruvo_install_program(TARGET [DESCRIPTION TEXT]): installs a program into the
# binary folder with a man page that help2man makes from its --help and
# --version when the program is built, compressed as Debian wants it (gzip -9,
# no name or time stamp inside). TEXT is the page's one-line NAME description;
# without it the first line of --help gives it when that line reads
# "TARGET: what it does.".
function(ruvo_install_program target)
  cmake_parse_arguments(P "" "DESCRIPTION" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(script ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake)
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
      -DDESCRIPTION=${P_DESCRIPTION} -DHELP2MAN=${RUVO_HELP2MAN} -DOUTPUT=${page} -P ${script}
    COMMAND ${RUVO_GZIP} -9nf ${page}
    DEPENDS ${target} ${script}
    COMMENT "Man page of ${target}"
    VERBATIM)
  add_custom_target(${target}_manpage ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
