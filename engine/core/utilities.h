// Services shared by the whole engine and the function library: the internal-error report,
// the printed form of numbers and values, argument checks, logical-name arguments, the
// file-open message and the growable character buffer. Their texts are part of what users see.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/expression.h"

namespace dorva::core {

// Prints the "*** DORVA SYSTEM ERROR ***" report with the ID to "werror". The caller ends the
// program (code 5, or 4 for ID 401); see fatal_system_error.
void system_error(long id);
// system_error followed by exit_router with the given code. Never returns.
[[noreturn]] void fatal_system_error(long id, int exit_code = 5);

// The engine's number format. The text lives in one process-wide buffer overwritten by the next
// call.
const char* format_number(double x);
void print_number(std::string_view logical_name, double x);
void print_long(std::string_view logical_name, long n);
void print_value(std::string_view logical_name, const Value* value);

enum ArgCountKind { kExactly = 0, kAtLeast = 1, kNoMoreThan = 2 };
int arg_num_check(const char* function_name, int kind, int n);
bool arg_type_check(const char* function_name, int position, int type, Value* value);

// The logical name given by argument `position`: "t"/"T" give `default_name`, other texts
// themselves, numbers their format_number text (interned); other values null.
const char* get_logical_name(int position, const char* default_name);

// The argument's value as a double for the arithmetic functions ("(get_var)" read from the
// current partial match, not evaluated). Non-numbers: message, halt, 0.0.
double numeric_argument(const ExprNode* argument, const char* function_name);

void open_error(const char* function_name, const char* file_name);

// Appends c (or, for backspace 8, removes the last character) to a pool-allocated, NUL-terminated
// buffer that grows by 80 bytes; returns the possibly moved block. A null block starts a new
// buffer. A full buffer whose 16-bit capacity cannot grow by 80 more keeps its text and drops
// the character.
char* expand_char_buffer(int c, char* block, int16_t* length, int16_t* capacity);

// Hooks filled by the inference engine so that the core can read the current partial match
// without depending on it ("(get_var)" inside numeric_argument).
using GetVarHook = void (*)(const ExprNode* call, Value* result);
void set_get_var_hook(FunctionEntry* get_var_entry, GetVarHook hook);

}  // namespace dorva::core
