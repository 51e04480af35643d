# Every manual page renders without a warning, and names the project's version.
#   cmake -DPAGES=<folder> -DVERSION=<version> -P render_pages.cmake
file(GLOB pages ${PAGES}/*.[1-9])
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${PAGES}")
endif()
foreach(page ${pages})
  execute_process(COMMAND groff -man -Tutf8 -ww -z ${page}
                  RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(SEND_ERROR "${page} (status ${status}):\n${warnings}")
  endif()
  file(STRINGS ${page} title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"DORVA ${VERSION}\"")
    message(SEND_ERROR "${page}: the .TH line does not name DORVA ${VERSION}: ${title}")
  endif()
endforeach()
