# The source folders keep to the line of layers; the check itself is shown to catch faults on a
# small tree that breaks it.
add_test(NAME layering/source_tree
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_layers.cmake)
add_test(NAME layering/faults_are_found
         COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_CURRENT_SOURCE_DIR}/layering/check_layers.cmake
                 -DROOT=${CMAKE_CURRENT_SOURCE_DIR}/layering/faulty_tree
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/expect_faults.cmake)
