// Installing the compiled knowledge base, and reset.
//
// The installed knowledge base is four roots: the symbol table, the pattern network root (end
// nodes carry their join lists, joins their successors), the deffacts list and the function
// list. Everything hangs off them; call nodes point straight at their function entries. Every
// run-time memory is empty in the installed structures. Installation also looks up the fourteen
// primitives the networks recognise by identity; a missing one is internal error 401 and exit
// code 4.
#pragma once

#include <cstring>

#include "engine/core/expression.h"
#include "engine/core/function_registry.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/pattern_network.h"

namespace dorva::inference {

// Field order: name, pretty-print form, actions, next, types, values, sizes, fact count.
//
// A record holds its facts in one of two forms. `actions` is one "assert" call or a "progn" of
// them. The compact form keeps only the facts' values: field j of the record is of type
// `types[j]` and value `values[j]` (two arrays: 10 bytes a field instead of a padded 16), the
// fields of all facts one after another, fact i taking the next `sizes[i]` of them (each size at
// least 1), for `fact_count` facts. A reset asserts the compact facts in order exactly as
// evaluating their (progn (assert ...) ...) would: with two facts or more, a halt requested stops
// the record before its next fact. The fields' symbols are held by the knowledge base, as an
// expression's are. A record uses one form; the other is empty (null, 0).
struct Deffacts {
  const char* name;
  const char* pretty_print;  // none in this build
  core::ExprNode* actions;
  Deffacts* next;
  const int16_t* types;
  const core::Datum* values;
  const int32_t* sizes;
  int32_t fact_count;
};

struct KnowledgeBase {
  core::HashNode** symbol_table;  // kSymbolBuckets heads
  PatternNode* pattern_root;
  Deffacts* deffacts;
  core::FunctionEntry* functions;
};

void install_knowledge_base(const KnowledgeBase& kb);
void reset_engine();
void add_reset_function(const char* name, void (*function)());
Deffacts* deffacts_list();
// A deffacts list that changed after installation (a deffacts defined in a running world).
void set_deffacts_list(Deffacts* first);
// Whether reset_engine ran since the knowledge base was installed.
bool reset_done();

// The primitive entries kept at installation.
struct Primitives {
  core::FunctionEntry* nop;
  core::FunctionEntry* get_var;
  core::FunctionEntry* constant;
  core::FunctionEntry* notconstant;
  core::FunctionEntry* eq_vars;
  core::FunctionEntry* neq_vars;
  core::FunctionEntry* and_fn;  // "&&"
  core::FunctionEntry* or_fn;   // "||"
  core::FunctionEntry* eq;
  core::FunctionEntry* neq;
  core::FunctionEntry* not_fn;  // "!"
  core::FunctionEntry* eq_field;
  core::FunctionEntry* neq_field;
  core::FunctionEntry* get_field;
};
const Primitives& primitives();

// Whether two entries share one implementation ("and" and "&&", "or" and "||").
inline bool same_implementation(const core::FunctionEntry* a, const core::FunctionEntry* b) {
  return a != nullptr && b != nullptr &&
         std::memcmp(&a->function, &b->function, sizeof(core::Function)) == 0;
}

// The deffacts reset function: asserts each record's facts in list order.
void deffacts_reset();

}  // namespace dorva::inference
