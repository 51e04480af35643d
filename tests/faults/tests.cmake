# Allocation-failure sweeps: the program run again and again with one allocation (or every one
# from some point on) made to fail, through an allocator shim preloaded into it.
set(faults_dir ${CMAKE_CURRENT_LIST_DIR})

# The shim forwards to whatever allocator comes next, a sanitizer's included; it must not be
# instrumented itself.
add_library(dorva_fault_alloc SHARED ${faults_dir}/fault_alloc.cpp)
target_compile_options(dorva_fault_alloc PRIVATE -fno-sanitize=all)
target_link_options(dorva_fault_alloc PRIVATE -fno-sanitize=all)
target_link_libraries(dorva_fault_alloc PRIVATE ${CMAKE_DL_LIBS})

# Linked with the end-to-end harness (defined in harness/, which CMake reads after this file).
add_executable(allocation_sweep_tests ${faults_dir}/allocation_sweep_test.cpp)
target_link_libraries(allocation_sweep_tests PRIVATE dorva_harness GTest::gtest GTest::gtest_main)
target_compile_definitions(allocation_sweep_tests PRIVATE
  FAULT_ALLOC_LIB="$<TARGET_FILE:dorva_fault_alloc>" DORVA_KBC="$<TARGET_FILE:dorva-kbc>"
  DORVAZUN="$<TARGET_FILE:dorvazun>" DORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  COURSE_LESSONS="${CMAKE_BINARY_DIR}/lessons")
add_dependencies(allocation_sweep_tests dorva_fault_alloc dorva-kbc dorvazun lessons)
gtest_discover_tests(allocation_sweep_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                   PROPERTIES LABELS faults)
