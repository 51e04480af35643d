# The Debian package (make package), built from the test build once and run from where it is
# unpacked.
if(TARGET dorvazun)
  add_test(NAME package/deb
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/deb_test.sh ${CMAKE_BINARY_DIR}
                   ${PROJECT_VERSION})
  set_tests_properties(package/deb PROPERTIES TIMEOUT 300)
endif()
add_test(NAME package/install_config
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/install_config.sh ${CMAKE_BINARY_DIR})
