# The end-to-end terminal harness (a library the screen tests link), the small curses program
# it is tested against, and its own tests.
find_path(VTERM_INCLUDE_DIR vterm.h REQUIRED)
find_library(VTERM_LIBRARY vterm REQUIRED)

set(harness_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dorva_harness STATIC ${harness_dir}/terminal.cpp ${harness_dir}/tmux_session.cpp)
target_include_directories(dorva_harness PUBLIC ${CMAKE_SOURCE_DIR} ${VTERM_INCLUDE_DIR})
target_link_libraries(dorva_harness PUBLIC ${VTERM_LIBRARY} util)

add_executable(curses_probe ${harness_dir}/curses_probe.cpp)
target_include_directories(curses_probe PRIVATE ${CURSES_INCLUDE_DIRS})
target_link_libraries(curses_probe PRIVATE ${CURSES_LIBRARIES})

add_executable(harness_tests ${harness_dir}/terminal_test.cpp ${harness_dir}/tmux_session_test.cpp)
target_link_libraries(harness_tests PRIVATE dorva_harness GTest::gtest GTest::gtest_main)
target_compile_definitions(harness_tests PRIVATE
  CURSES_PROBE="$<TARGET_FILE:curses_probe>")
add_dependencies(harness_tests curses_probe)
gtest_discover_tests(harness_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
