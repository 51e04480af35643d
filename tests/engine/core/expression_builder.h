// Builds small expression trees for tests. Nodes live as long as the builder.
#pragma once

#include <deque>
#include <initializer_list>

#include "engine/core/expression.h"
#include "engine/core/function_registry.h"
#include "engine/core/symbol_table.h"

namespace dorva::testing {

class ExpressionBuilder {
 public:
  core::ExprNode* number(float x) { return add({core::kNumber, {.number = x}, nullptr, nullptr}); }
  core::ExprNode* word(const char* text) { return symbol(core::kWord, text); }
  core::ExprNode* string(const char* text) { return symbol(core::kString, text); }
  core::ExprNode* node(int16_t type) { return add({type, {.bits = 0}, nullptr, nullptr}); }
  // Chains the arguments in order: the first hangs from args, each later one from the next_arg
  // before it, and an empty list leaves args null. Since the link is in the argument itself, a
  // node can stand in only one list.
  core::ExprNode* call(core::FunctionEntry* entry, std::initializer_list<core::ExprNode*> args) {
    core::ExprNode* call = add({core::kFunctionCall, {.function = entry}, nullptr, nullptr});
    core::ExprNode** link = &call->args;
    for (core::ExprNode* arg : args) {
      *link = arg;
      link = &arg->next_arg;
    }
    return call;
  }

 private:
  core::ExprNode* symbol(int16_t type, const char* text) {
    core::HashNode* s = core::add_symbol(text);
    core::inc_symbol_count(s);  // held by the tree, as compiled symbols are
    return add({type, {.symbol = s}, nullptr, nullptr});
  }
  core::ExprNode* add(core::ExprNode node) { return &nodes_.emplace_back(node); }
  // A deque, because adding at its end never moves existing elements; with a vector, growth would
  // leave the pointers already handed out and linked into trees dangling.
  std::deque<core::ExprNode> nodes_;
};

}  // namespace dorva::testing
