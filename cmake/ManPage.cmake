# cmake -DSOURCE=X.1.scd -DSCDOC=.. -DVERSION=.. -DCHANGELOG=.. -DOUTPUT=X.1 -P ManPage.cmake
# Writes one man page from its scdoc source: @VERSION@ becomes the project's
# version, and the page's date is that of the newest Debian changelog entry, so
# the same tree always gives the same page.
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(STRINGS ${CHANGELOG} trailers REGEX "^ -- .*>  ")
list(GET trailers 0 newest)
string(REGEX REPLACE "^ -- .*>  " "" date "${newest}")
execute_process(COMMAND date -d "${date}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the date of the newest entry of ${CHANGELOG} cannot be read: ${date}")
endif()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT}.scd "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} ${SCDOC}
  INPUT_FILE ${OUTPUT}.scd OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE errors RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.scd)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc refused ${SOURCE}: ${errors}")
endif()
