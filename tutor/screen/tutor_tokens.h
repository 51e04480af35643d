// The token input of the tutor's two windows, bound to the fact list: tokens are read through
// the window reader, erased in the window records, and reported to the rules as response
// facts ((user-response level number "text"), its "remove" and "help-request" forms).
#pragma once

#include "tutor/screen/token_assembly.h"

namespace dorva::screen {

TokenInput& token_input();
// Asserts (S help-request) for the window.
void assert_help_request_fact(int window);
// Abandons the token the student has begun in window n, erasing it: printing there comes
// after what the student typed, not into it.
void abandon_token(int n);

}  // namespace dorva::screen
