// "printout" and "fprintout": one implementation under two names.
//
// The first argument is the logical name (t or T mean "stdout"). Each further argument is
// printed separately through the routers, judged by its node rather than by its value: number,
// string and word constants print as written (a string without quotes; the words crlf and t
// print a line feed, tab a tab, vtab a vertical tab), while variables and calls are evaluated
// and printed with print_value (so a string held by a variable prints in quotes and a variable
// holding the word crlf prints its four letters). The student model file is written this way.
#pragma once

namespace dorva::io {

void fprintout();

}  // namespace dorva::io
