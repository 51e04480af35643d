# The program's reaction to its configuration file, run as a user would run it.
if(TARGET dorvazun)
  add_test(NAME dorvazun_configuration
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/engine/core/dorvazun_config.sh
                   $<TARGET_FILE:dorvazun>)
endif()

# The command-line conventions, kept by every program.
if(TARGET dorvazun)
  add_test(NAME programs/dorvazun_options
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/engine/core/command_options.sh
                   ${PROJECT_VERSION} $<TARGET_FILE:dorvazun> --bogus -x "--help-me" "smith --bogus"
                   "--progress a b")
endif()
add_test(NAME programs/dorva-kbc_options
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/engine/core/command_options.sh
                 ${PROJECT_VERSION} $<TARGET_FILE:dorva-kbc> "" --bogus frobnicate "run --bogus"
                 run dump "compile a.dvr" "compile -o" "compile -o out.cpp -q a.dvr")
add_test(NAME programs/dorva_options
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/engine/core/command_options.sh
                 ${PROJECT_VERSION} $<TARGET_FILE:dorva> --bogus -x "rules.dvr --quiet")
