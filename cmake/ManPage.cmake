# cmake -DPROGRAM=.. -DNAME=.. [-DDESCRIPTION=..] -DHELP2MAN=.. -DOUTPUT=X.1 -P ManPage.cmake
# Writes the man page of one program from its --help and --version. Without a
# DESCRIPTION, the first line of --help gives the NAME line when it reads
# "NAME: what it does.".
if(NOT DESCRIPTION)
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NAME} --help ended with ${status}")
  endif()
  string(REGEX MATCH "^${NAME}: ([^\n]+)" first "${help}")
  if(first)
    string(REGEX REPLACE "\\.$" "" DESCRIPTION "${CMAKE_MATCH_1}")
  endif()
endif()

set(args --no-info --section=1)
if(DESCRIPTION)
  list(APPEND args "--name=${DESCRIPTION}")
endif()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${HELP2MAN} ${args} --output=${OUTPUT} ${PROGRAM} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man could not make the man page of ${NAME}")
endif()
