# End-to-end tests of the tutor's screen: scripts of tutor-function calls (screen_script) and
# the program itself, run on a pseudo-terminal through the harness.
set(screen_e2e_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(screen_script ${screen_e2e_dir}/screen_script.cpp)
target_link_libraries(screen_script PRIVATE dorva_functions)

file(GLOB screen_e2e_tests CONFIGURE_DEPENDS ${screen_e2e_dir}/*_test.cpp)
if(screen_e2e_tests AND TARGET dorva_harness)
  add_executable(screen_e2e_tests ${screen_e2e_tests})
  target_link_libraries(screen_e2e_tests PRIVATE dorva_harness dorva_screen GTest::gtest
                        GTest::gtest_main)
  target_compile_definitions(screen_e2e_tests PRIVATE
    SCREEN_SCRIPT="$<TARGET_FILE:screen_script>" DORVA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    DORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(screen_e2e_tests screen_script dorva-kbc)
  gtest_discover_tests(screen_e2e_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endif()
