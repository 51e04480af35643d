# End-to-end tests of the tutor: its rule base with the real screen, on a pseudo-terminal.
set(tutor_e2e_dir ${CMAKE_CURRENT_LIST_DIR})

# The sample lessons the tests work through, built like the course.
file(GLOB tutor_e2e_lesson_sources CONFIGURE_DEPENDS ${tutor_e2e_dir}/lessons/*.lesson)
list(SORT tutor_e2e_lesson_sources)
set(tutor_e2e_lessons ${CMAKE_CURRENT_BINARY_DIR}/tutor_e2e/lessons)
dorva_build_lessons(tutor_e2e_lessons ${tutor_e2e_lessons} ${tutor_e2e_lesson_sources})

add_executable(judging_probe ${tutor_e2e_dir}/judging_probe.cpp)
target_link_libraries(judging_probe PRIVATE dorva_kb)

file(GLOB tutor_e2e_tests CONFIGURE_DEPENDS ${tutor_e2e_dir}/*_test.cpp)
list(FILTER tutor_e2e_tests EXCLUDE REGEX "/(whole_course|diagnosis)_test\\.cpp$")
if(DORVA_DISTRIBUTION)
  # The installed-tutor tests lay the tutor out as make install does, under a prefix of their
  # own; a distribution's build puts the configuration in /etc, outside any prefix (the package
  # test checks that layout instead).
  list(FILTER tutor_e2e_tests EXCLUDE REGEX "/installed_tutor_test\\.cpp$")
endif()
if(tutor_e2e_tests AND TARGET dorva_harness)
  add_executable(tutor_e2e_tests ${tutor_e2e_tests})
  target_link_libraries(tutor_e2e_tests PRIVATE dorva_harness GTest::gtest GTest::gtest_main)
  target_compile_definitions(tutor_e2e_tests PRIVATE
    JUDGING_PROBE="$<TARGET_FILE:judging_probe>" DORVAZUN="$<TARGET_FILE:dorvazun>"
    DORVA_BINARY_DIR="${CMAKE_BINARY_DIR}" DORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CMAKE_COMMAND="${CMAKE_COMMAND}" E2E_LESSONS="${tutor_e2e_lessons}")
  # The installed-tutor tests install the whole build, the built lessons with it.
  add_dependencies(tutor_e2e_tests judging_probe dorvazun dorva-kbc dorva-lesson lessons
                   tutor_e2e_lessons)
  gtest_discover_tests(tutor_e2e_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endif()

# A new student through the whole course in one run, on the lessons the build made of lessons/.
# One long case: it has a time limit of its own above ctest's default.
if(TARGET dorva_harness)
  add_executable(whole_course_test ${tutor_e2e_dir}/whole_course_test.cpp)
  target_link_libraries(whole_course_test PRIVATE dorva_lessons dorva_harness GTest::gtest
                        GTest::gtest_main)
  target_compile_definitions(whole_course_test PRIVATE DORVAZUN="$<TARGET_FILE:dorvazun>"
    LESSON_SOURCES="${CMAKE_SOURCE_DIR}/lessons" E2E_LESSONS="${CMAKE_BINARY_DIR}/lessons")
  add_dependencies(whole_course_test dorvazun lessons)
  gtest_discover_tests(whole_course_test DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 900)
endif()

# The diagnoses of beginners' mistakes at representative places of every lesson of lessons/.
if(TARGET dorva_harness)
  file(GLOB course_lessons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lessons/*.lesson)
  add_executable(diagnosis_tests ${tutor_e2e_dir}/diagnosis_test.cpp)
  target_link_libraries(diagnosis_tests PRIVATE dorva_lessons dorva_harness dorva_functions
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(diagnosis_tests PRIVATE DORVAZUN="$<TARGET_FILE:dorvazun>"
    LESSON_SOURCES="${CMAKE_SOURCE_DIR}/lessons")
  set_source_files_properties(${tutor_e2e_dir}/diagnosis_test.cpp PROPERTIES
                              OBJECT_DEPENDS "${course_lessons}")
  add_dependencies(diagnosis_tests dorvazun)
  gtest_discover_tests(diagnosis_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES)
endif()

# The measurement of the tutor's diagnoses over the whole course (a tool, not a test: ctest does
# not run it; see its header).
if(TARGET dorva_harness)
  add_executable(diagnosis_bot ${tutor_e2e_dir}/diagnosis_bot.cpp)
  target_link_libraries(diagnosis_bot PRIVATE dorva_lessons dorva_harness dorva_functions
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(diagnosis_bot PRIVATE DORVAZUN="$<TARGET_FILE:dorvazun>"
    LESSON_SOURCES="${CMAKE_SOURCE_DIR}/lessons")
  add_dependencies(diagnosis_bot dorvazun)
endif()

# The screen's set-up failures on the standard error stream.
add_test(NAME tutor_screen_errors
         COMMAND sh ${tutor_e2e_dir}/screen_errors.sh $<TARGET_FILE:dorvazun>)
