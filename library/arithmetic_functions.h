// Logic, arithmetic, comparisons, identity and type predicates.
//
// Numbers are single-precision everywhere in the engine: every running result is rounded to a
// float after each step and every comparison operand is rounded before comparing, so results
// match the float arithmetic the stored values carry (0.1 + 0.2 is the float sum, not the
// double one). Truth values are 1.0 and 0.0.
//
// All functions but "eq", "neq" and the predicates walk the current call's argument nodes
// themselves through numeric_argument: a non-number prints "Function <name> received a
// non-numeric argument", sets the halt flag and counts as 0. The name in that message is the
// function's own ("!", "&&", "||" for not, and, or), whichever alias the rule used. "not",
// "and" and "or" stop evaluating as soon as the result is known; the comparisons stop at the
// first pair that fails; "+", "*" and "-" evaluate every argument.
#pragma once

#include "engine/core/expression.h"

namespace dorva::library {

double my_not();
double my_and();
double my_or();

double my_add();
double my_mult();
double my_sub();
double my_divide();

double my_lteq();
double my_gteq();
double my_lt();
double my_gt();
double my_num_eq();
double my_num_neq();

double dv_eq();
double my_neq();

double wordp();
double stringp();
double numberp();

// Identity as "eq" sees it: same type code and, by type, equal float values, equal multi-field
// element sequences, the same fact, or the same interned symbol (so a word and a string of the
// same text differ).
bool identical(const core::Value& a, const core::Value& b);

}  // namespace dorva::library
