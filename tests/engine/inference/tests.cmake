# The full-scan reference test builds random rule bases with the rule-base compiler.
if(TARGET inference_tests)
  target_link_libraries(inference_tests PRIVATE dorva_kbc)
endif()
