add_test(NAME man/pages_render
         COMMAND ${CMAKE_COMMAND} -DPAGES=${CMAKE_SOURCE_DIR}/man -DVERSION=${PROJECT_VERSION}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/man/render_pages.cmake)
