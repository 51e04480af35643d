# dorva-lesson's tests link its library and run the program itself.
if(TARGET lesson_tests)
  add_dependencies(lesson_tests dorva-lesson dorva-kbc)
  target_compile_definitions(lesson_tests PRIVATE
    DORVA_KBC="$<TARGET_FILE:dorva-kbc>"
    DORVA_LESSON="$<TARGET_FILE:dorva-lesson>")
endif()

# dorva-lesson keeps the command-line conventions of every program.
add_test(NAME programs/dorva-lesson_options
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/engine/core/command_options.sh
                 ${PROJECT_VERSION} $<TARGET_FILE:dorva-lesson> "" --bogus frobnicate build
                 "build -o" "build a.lesson" "build -o out -q a.lesson" check "check -q a.lesson"
                 "run a.lesson" "run -x a.lesson p")

