# Every problem of the course, worked through the real tutor: the author's answer with every
# foreseen error, and another legal form. One test case per problem and form, found by reading
# lessons/*.lesson when the test program starts, so the cases follow the course; the program is
# rebuilt (and its cases listed again) whenever a lesson source changes.
if(TARGET dorva_harness)
  set(solvability_dir ${CMAKE_CURRENT_LIST_DIR})
  file(GLOB solvability_lessons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lessons/*.lesson)
  add_executable(solvability_tests ${solvability_dir}/solvability_test.cpp)
  target_link_libraries(solvability_tests PRIVATE dorva_lessons dorva_harness GTest::gtest
                        GTest::gtest_main)
  target_compile_definitions(solvability_tests PRIVATE DORVAZUN="$<TARGET_FILE:dorvazun>"
                             LESSON_SOURCES="${CMAKE_SOURCE_DIR}/lessons")
  set_source_files_properties(${solvability_dir}/solvability_test.cpp PROPERTIES
                              OBJECT_DEPENDS "${solvability_lessons}")
  add_dependencies(solvability_tests dorvazun)
  gtest_discover_tests(solvability_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES)
endif()
