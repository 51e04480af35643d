add_test(NAME man/pages_render
         COMMAND ${CMAKE_COMMAND} -DPAGES=${CMAKE_BINARY_DIR}/man -DVERSION=${PROJECT_VERSION}
                 -DDATE=${DORVA_RELEASE_DATE} -P ${CMAKE_CURRENT_SOURCE_DIR}/man/render_pages.cmake)
