# Transcripts of dorva sessions: every tests/tools/dorva/transcripts/NAME.in is typed into
# `dorva` through a pipe (so: no prompt, status 1 after an error). Its standard output must equal
# NAME.out byte for byte and its exit status NAME.status (0 when absent); NAME.args, when
# present, holds the command line's arguments (files to load). Each runs in a fresh scratch copy
# of the transcripts folder, so a session may load the rule files there and write files.
file(GLOB dorva_transcripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/transcripts/*.in)
list(SORT dorva_transcripts)
foreach(in ${dorva_transcripts})
  get_filename_component(name ${in} NAME_WE)
  add_test(NAME dorva/${name}
           COMMAND ${CMAKE_COMMAND} -DDORVA=$<TARGET_FILE:dorva> -DINPUT=${in}
                   -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/dorva/${name}.actual
                   -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/dorva/${name}.scratch
                   -P ${CMAKE_CURRENT_LIST_DIR}/run_transcript.cmake)
endforeach()

# End to end on a pseudo-terminal: prompt, continuation, history, Tab, Ctrl-C, Ctrl-D.
add_executable(dorva_terminal_tests ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp)
target_link_libraries(dorva_terminal_tests PRIVATE dorva_harness GTest::gtest GTest::gtest_main)
target_compile_definitions(dorva_terminal_tests PRIVATE DORVA_PROGRAM="$<TARGET_FILE:dorva>")
add_dependencies(dorva_terminal_tests dorva)
gtest_discover_tests(dorva_terminal_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
