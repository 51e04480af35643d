// The evaluator and the argument-access services of every registered function.
//
// `evaluate_expression` evaluates one node (never its siblings). A call node becomes the
// current call for the duration of its implementation; the previous current call is restored
// afterwards, also after an error, so nested calls each see their own arguments. The evaluator
// never evaluates arguments itself: implementations pull them with the services below, in any
// order and as often as they like (this is how "if", "while", "and" and "or" work).
//
// Argument errors print their message to "werror", set the halt flag and return a neutral value;
// the firing rule stops after the current action.
//
// Results always have a defined content: a variable node leaves kNoValue after its error
// message; an m or u implementation finds kNoValue preset in the record it fills; an s or w
// implementation that returns null yields the empty text.
#pragma once

#include <string_view>

#include "engine/core/expression.h"

namespace dorva::core {

void evaluate_expression(const ExprNode* node, Value* result);

// The call node being evaluated (null outside any call).
const ExprNode* current_call();
void set_current_call(const ExprNode* call);
// Name of the current call's function ("" outside any call).
const char* current_function_name();

// The n-th (1-based; n < 1 means the first) argument node of the current call, or null.
const ExprNode* get_argument(int n);

int num_args();
const char* rstring(int n);             // word or string text, else null ("string")
HashNode* rhash(int n);                 // word or string symbol, else null ("string")
double rfloat(int n);                   // number, else 1.0 ("number")
Value* runknown(int n, Value* result);  // any value; null when absent (record untouched)

// Multi-field element access; position is 1-based, valid for 1 <= n <= length. Outside that
// range, or for a value that is not a multi-field, the neutral 0 / null / null / 0.0.
int get_mf_length(const Value* value);
int get_mf_type(const Value* value, int n);
const char* get_mf_text(const Value* value, int n);
HashNode* get_mf_symbol(const Value* value, int n);
double get_mf_number(const Value* value, int n);

}  // namespace dorva::core
