// Text building, string assert, the multi-field functions, the symbol generator, "system",
// "do-nothing" and "time".
//
// Text results are symbols of the symbol table. The gensym counter starts at 1 and lives for
// the whole run; reset does not touch it.
#pragma once

#include "engine/core/expression.h"

namespace dorva::library {

void str_cat(core::Value* result);  // "str-cat" (u): the texts of words, strings and numbers
double str_assert();                // "str-assert" (f): asserts the fact read from a string
double dv_length();                 // "length" (f): elements of a multi-field, else -1
void dv_nth(core::Value* result);   // "nth" (u): element n (1-based), or the word nil
double dv_member();                 // "member" (f): position of the first identical element
double my_subset();                 // "subset" (f): every element of the first in the second
core::HashNode* gensym();           // "gensym" (w): gen1, gen2, ...
double setgen();                    // "setgen" (f): sets the gensym counter (at least 1)
double do_nothing();                // "do-nothing" (f): 1, arguments not evaluated
double my_system();                 // "system" (f): runs the joined arguments through /bin/sh
double dorva_time();                // "time" (f): 0, arguments not evaluated

// Code run around the command of "system": the tutor's screen gives the terminal back before
// it and redraws itself after it. Null (the default) runs the command as it is.
void set_system_command_hooks(void (*before)(), void (*after)());

// Test seam: the gensym counter.
long gensym_counter();
void set_gensym_counter(long value);

}  // namespace dorva::library
