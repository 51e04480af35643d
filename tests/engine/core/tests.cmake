# The program's reaction to its configuration file, run as a user would run it.
if(TARGET dorvazun)
  add_test(NAME dorvazun_configuration
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/engine/core/dorvazun_config.sh
                   $<TARGET_FILE:dorvazun>)
endif()
