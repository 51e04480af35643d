# The Debian package, built from debian/ in a copy of the source tree, checked as a maintainer
# would (lintian, hardening-check, the documentation) and upgraded and purged in a throwaway dpkg
# root. Label "package": the package's own build leaves these out (debian/rules).
add_test(NAME package/deb
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/deb_test.sh ${CMAKE_SOURCE_DIR}
                 ${PROJECT_VERSION} ${DORVA_RELEASE_DATE})
set_tests_properties(package/deb PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS package)
if(NOT DORVA_DISTRIBUTION)
  add_test(NAME package/install_config
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/install_config.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package/install_config PROPERTIES LABELS package)
endif()
