# Golden rule-file tests: every tests/rules/**/NAME.dvr runs as `dorva-kbc run NAME.dvr` with
# standard input from NAME.in (empty when absent). Its standard output must equal NAME.out byte
# for byte and its exit status NAME.status (0 when absent). It runs in a fresh scratch directory
# of the build tree holding a copy of the files beside NAME.dvr, so a rule file may read its data
# files by their plain names and write files of its own without touching the source tree.
file(GLOB_RECURSE golden_rule_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/rules/*.dvr)
list(SORT golden_rule_files)
foreach(dvr ${golden_rule_files})
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/rules ${dvr})
  string(REGEX REPLACE "\\.dvr$" "" name ${rel})
  add_test(NAME rules/${name}
           COMMAND ${CMAKE_COMMAND} -DKBC=$<TARGET_FILE:dorva-kbc> -DDVR=${dvr}
                   -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/rules/${name}.actual
                   -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/rules/${name}.scratch
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/rules/run_golden.cmake)
endforeach()
