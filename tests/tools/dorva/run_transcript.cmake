# Runs one transcript: DORVA (the program), INPUT (NAME.in), ACTUAL (where its output goes),
# SCRATCH (made afresh: a copy of the transcripts folder, the working directory).
get_filename_component(dir ${INPUT} DIRECTORY)
string(REGEX REPLACE "\\.in$" "" base ${INPUT})
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(GLOB beside LIST_DIRECTORIES false ${dir}/*.dvr)
if(beside)
  file(COPY ${beside} DESTINATION ${SCRATCH})
endif()
get_filename_component(actual_dir ${ACTUAL} DIRECTORY)
file(MAKE_DIRECTORY ${actual_dir})
set(expected_status 0)
if(EXISTS ${base}.status)
  file(STRINGS ${base}.status expected_status LIMIT_COUNT 1)
  string(STRIP "${expected_status}" expected_status)
endif()
set(args "")
if(EXISTS ${base}.args)
  file(STRINGS ${base}.args args LIMIT_COUNT 1)
  separate_arguments(args UNIX_COMMAND "${args}")
endif()
execute_process(COMMAND ${DORVA} ${args}
                WORKING_DIRECTORY ${SCRATCH}
                INPUT_FILE ${INPUT}
                OUTPUT_FILE ${ACTUAL}
                ERROR_VARIABLE errors
                RESULT_VARIABLE status
                TIMEOUT 60)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL} ${base}.out
                RESULT_VARIABLE differs)
set(failed FALSE)
if(differs)
  file(READ ${ACTUAL} got)
  file(READ ${base}.out want)
  message("standard output differs\n--- expected (${base}.out)\n${want}--- actual (${ACTUAL})\n${got}---")
  set(failed TRUE)
endif()
if(NOT "${status}" STREQUAL "${expected_status}")
  message("exit status ${status}, expected ${expected_status}")
  set(failed TRUE)
endif()
if(errors)
  message("standard error:\n${errors}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "${INPUT} failed")
endif()
