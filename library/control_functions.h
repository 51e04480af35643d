// The control functions of rule actions: "if", "while", "progn", "bind", "call", "halt".
//
// Each one pulls its own arguments from the current call, so it alone decides which arguments
// are evaluated, in which order and how often. Truth, for "if" and "while", is the value field
// of the condition read as a number: the number 0 and the no-value result of a letter-v
// function are false; every other result (any word or string included) is true.
//
// Bindings made by "bind" live in the engine's bind list (engine/inference/agenda.h) for the
// rest of the current firing only.
#pragma once

#include "engine/core/expression.h"

namespace dorva::library {

// True unless the value is the number 0 or no value.
bool is_true(const core::Value& value);

void dv_if(core::Value* result);     // "if": condition, then [, else]; 0 when no branch ran
void dv_while(core::Value* result);  // "while": condition, action; always the number 0
void progn(core::Value* result);     // "progn": the last action's value; none → the word word
void dv_bind(core::Value* result);   // "bind": name, value; the value bound
double dv_call();                    // "call": evaluates every argument; their count
void dv_halt();                      // "halt": sets the halt flag

}  // namespace dorva::library
