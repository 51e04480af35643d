# The compiler's tests link its library; one rule file is also built the program's way: compiled
# to static C++ at build time and linked into a small program, whose run and dump the tests
# compare with `dorva-kbc run` and `dorva-kbc dump`.
set(both_ways_dvr ${CMAKE_CURRENT_SOURCE_DIR}/tools/kbc/both_ways.dvr)
set(both_ways_cpp ${CMAKE_CURRENT_BINARY_DIR}/both_ways_kb.cpp)
add_custom_command(
  OUTPUT ${both_ways_cpp}
  COMMAND dorva-kbc compile --function both_ways_knowledge_base -o ${both_ways_cpp} ${both_ways_dvr}
  DEPENDS dorva-kbc ${both_ways_dvr}
  COMMENT "Compiling the both-ways rule file"
  VERBATIM)
add_executable(both_ways_program ${CMAKE_CURRENT_SOURCE_DIR}/tools/kbc/both_ways_program.cpp
               ${both_ways_cpp})
target_link_libraries(both_ways_program PRIVATE dorva_kbc)

# The tutor's own rule base as the program links it, dumped for comparison with the in-memory
# build of the same files (in the same name order as tutor/knowledge/CMakeLists.txt).
add_executable(tutor_kb_dump ${CMAKE_CURRENT_SOURCE_DIR}/tools/kbc/tutor_kb_dump.cpp)
target_link_libraries(tutor_kb_dump PRIVATE dorva_kbc dorva_kb)
file(GLOB tutor_rule_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tutor/knowledge/*.dvr)
list(SORT tutor_rule_files)
list(JOIN tutor_rule_files "' '" tutor_rule_words)

if(TARGET kbc_tests)
  add_dependencies(kbc_tests dorva-kbc both_ways_program tutor_kb_dump)
  target_compile_definitions(kbc_tests PRIVATE
    DORVA_KBC="$<TARGET_FILE:dorva-kbc>"
    BOTH_WAYS_PROGRAM="$<TARGET_FILE:both_ways_program>"
    BOTH_WAYS_DVR="${both_ways_dvr}"
    TUTOR_KB_DUMP="$<TARGET_FILE:tutor_kb_dump>"
    TUTOR_RULE_FILES="'${tutor_rule_words}'")
endif()

# dorva-kbc compile when its reads or writes fail, run as a user (or a build) would run it.
add_test(NAME kbc_compile_failures
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/kbc/kbc_compile_failures.sh
                 $<TARGET_FILE:dorva-kbc>)

# Each program's output onto a full device fails, and says so.
add_test(NAME full_output
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/full_output.sh $<TARGET_FILE:dorvazun>
                 $<TARGET_FILE:dorva-kbc> $<TARGET_FILE:dorva-lesson>)
