// The function list: every rule-language function, by name.
//
// A call node (type kFunctionCall) points straight at its `FunctionEntry`. The list is a singly
// linked chain installed from the compiled knowledge base (the system's static tables);
// `define_function` pushes further entries at its head, so a later definition shadows an
// earlier one of the same name. The return type letter says how the evaluator turns the
// implementation's result into a value record:
//   c → a character, made a one-character word      f → double, stored as float
//   i → integer, stored as float                    s → HashNode*, a string
//   w → HashNode*, a word                           v → nothing (kNoValue)
//   m, u → the implementation fills the value record itself
#pragma once

#include <string_view>

#include "engine/core/expression.h"

namespace dorva::core {

// One implementation pointer; which member is live is decided by the entry's letter.
union Function {
  int (*c)();
  double (*f)();
  long (*i)();
  HashNode* (*s)();  // letters s and w
  void (*v)();
  void (*u)(Value*);  // letters m and u
};

constexpr Function fn_c(int (*p)()) { return Function{.c = p}; }
constexpr Function fn_f(double (*p)()) { return Function{.f = p}; }
constexpr Function fn_i(long (*p)()) { return Function{.i = p}; }
constexpr Function fn_s(HashNode* (*p)()) { return Function{.s = p}; }
constexpr Function fn_v(void (*p)()) { return Function{.v = p}; }
constexpr Function fn_u(void (*p)(Value*)) { return Function{.u = p}; }

// Field order: name, C name, letter, function, next.
struct FunctionEntry {
  const char* name;    // rule-language name
  const char* c_name;  // kept for listings and for the compiler's generated source
  char letter;         // one of c f i m s u v w
  Function function;
  FunctionEntry* next;
};

bool valid_letter(char letter);

// Adds an entry (from the pool) at the head of the function list. Returns false, and adds
// nothing, for a letter outside the eight.
bool define_function(const char* name, char letter, Function function, const char* c_name);

// First entry of the function list whose name equals `name` byte-wise, or null.
FunctionEntry* find_function(std::string_view name);

// Installs a ready-made chain as the function list (the installed knowledge base's root).
void install_function_list(FunctionEntry* head);
FunctionEntry* function_list();

}  // namespace dorva::core

namespace dorva::core {

// A layer's static table of entries. `cxx_name` is the array's qualified C++ name, so the
// rule-base compiler can point generated call nodes at `cxx_name[i]`.
struct FunctionTable {
  const char* cxx_name;
  FunctionEntry* entries;
  int count;
};

}  // namespace dorva::core
