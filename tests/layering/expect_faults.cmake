# Runs the layering check on a tree with known faults: it must fail and name each of them.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the line:\n${out}${err}")
endif()
set(expected
    "engine/core/prints.h includes engine/text/router.h from engine/text, above engine/core"
    "engine/text/scanner.h includes engine/inference/fact_list.h from engine/inference, above engine/text"
    "library/draws.cpp includes curses (<ncursesw/curses.h>) below the screen"
    "engine/extra (of engine/extra/stray.h) has no place in the line of layers"
    "tutor/screen/reaches_up.h includes tools/runner.h, which is outside the line of layers"
    "tutor/main.cpp includes tools/kbc/network_dump.h, which is outside the line of layers"
    "tools/kbc/kbc_main.cpp includes tools/lesson/lesson_course.h, which is outside the line of layers")
foreach(fault ${expected})
  string(FIND "${err}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${fault}\nit said:\n${err}")
  endif()
endforeach()
foreach(fine "tutor/main.cpp includes language" "tutor/main.cpp includes tutor"
        "engine/inference/fact_list.h includes" "tutor/knowledge/uses_all.cpp includes"
        "tools/kbc/kbc_main.cpp includes tools/kbc" "tools/kbc/kbc_main.cpp includes language")
  string(FIND "${err}" "${fine}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check faulted an include that keeps to the line:\n${err}")
  endif()
endforeach()
