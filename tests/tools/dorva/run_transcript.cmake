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
# Nothing is to reach standard error: a session prints everything on standard output.
set(EXPECTED_OUT ${base}.out)
set(SUBJECT ${INPUT})
set(ERRORS_FAIL TRUE)
include(${CMAKE_CURRENT_LIST_DIR}/../../rules/compare_golden.cmake)
