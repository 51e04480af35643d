// The end of a problem as the student meets it: the report of his answer's run in the system
// window, Enter, then the question whether to go on.
#pragma once

#include "tests/harness/harness.h"

namespace dorva::e2e {

// Waits for the run's report (a run may take its 2 s and more under a sanitizer), presses Enter
// and waits for the question; false when either does not come.
inline bool reach_continue_question(harness::Terminal& term) {
  if (!term.wait_for_text("YOUR ANSWER RAN", harness::kPatience)) return false;
  term.enter();
  return term.wait_for_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?");
}

}  // namespace dorva::e2e
