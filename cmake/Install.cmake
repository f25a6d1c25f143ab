# Install rules of the programs (GNU folders: bin, share/man, ...).
include(GNUInstallDirs)

# ruvo_install_program(TARGET): installs a program into the binary folder.
function(ruvo_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
