# Runs one golden rule file: KBC (dorva-kbc), DVR (the rule file), ACTUAL (where the output goes)
# and, optionally, SCRATCH: a directory made afresh for the run, which gets a copy of the files
# beside DVR and becomes the working directory, so that files the rules write stay out of the
# source tree. Without SCRATCH the rule file runs in its own directory.
get_filename_component(dir ${DVR} DIRECTORY)
set(work_dir ${dir})
if(SCRATCH)
  file(REMOVE_RECURSE ${SCRATCH})
  file(MAKE_DIRECTORY ${SCRATCH})
  file(GLOB beside LIST_DIRECTORIES false ${dir}/*)
  if(beside)
    file(COPY ${beside} DESTINATION ${SCRATCH})
  endif()
  set(work_dir ${SCRATCH})
endif()
string(REGEX REPLACE "\\.dvr$" "" base ${DVR})
get_filename_component(actual_dir ${ACTUAL} DIRECTORY)
file(MAKE_DIRECTORY ${actual_dir})

set(input /dev/null)
if(EXISTS ${base}.in)
  set(input ${base}.in)
endif()
set(expected_status 0)
if(EXISTS ${base}.status)
  file(STRINGS ${base}.status expected_status LIMIT_COUNT 1)
  string(STRIP "${expected_status}" expected_status)
endif()
if(NOT EXISTS ${base}.out)
  message(FATAL_ERROR "${base}.out is missing")
endif()

execute_process(COMMAND ${KBC} run ${DVR}
                WORKING_DIRECTORY ${work_dir}
                INPUT_FILE ${input}
                OUTPUT_FILE ${ACTUAL}
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)

set(EXPECTED_OUT ${base}.out)
set(SUBJECT ${DVR})
include(${CMAKE_CURRENT_LIST_DIR}/compare_golden.cmake)
