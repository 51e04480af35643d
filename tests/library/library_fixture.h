// Shared fixture of the library's unit tests: the system's function list installed, a capture
// router for "werror" and "stdout", an expression builder, and a few test functions whose calls
// show which arguments were evaluated.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/function_registry.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/agenda.h"
#include "engine/text/router.h"
#include "tests/engine/core/capture_router.h"
#include "tests/engine/core/expression_builder.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::testing {

// "mark": appends its first argument's text (or "#" for a number) to marks() and returns 1.
inline std::string& marks() {
  // One string for the whole test program, shared by every file that includes this header, so it
  // outlives each test; SetUp must clear it or marks from an earlier test would show up in the
  // next.
  static std::string text;
  return text;
}
inline double mark() {
  // The value starts as no_value before runknown fetches argument 1. Only words and strings are
  // recorded by text; a value of any other type, not just a number, becomes "#".
  core::Value v = core::no_value();
  core::runknown(1, &v);
  marks() +=
      (v.type == core::kWord || v.type == core::kString) ? core::symbol_text(v.value.symbol) : "#";
  return 1.0;
}
// "nothing": letter v.
inline void nothing() {}

// Two facts whose field arrays the multi-field test values span:
//   fact A: a "b" 3        fact B: x a "b" 3        fact C: a b 3
struct TestFacts {
  // The facts point into these arrays, so the arrays and facts must stay in one object: a copied
  // TestFacts would still point at the fields of the one it was copied from. The fourth
  // initializer of each fact equals the length of its array.
  core::FieldElement a[3];
  core::FieldElement b[4];
  core::FieldElement c[3];
  core::Fact fact_a{a, nullptr, 1, 3, nullptr, nullptr};
  core::Fact fact_b{b, nullptr, 2, 4, nullptr, nullptr};
  core::Fact fact_c{c, nullptr, 3, 3, nullptr, nullptr};
  TestFacts() {
    auto word = [](const char* t) { return core::FieldElement{core::kWord, {.symbol = held(t)}}; };
    auto str = [](const char* t) { return core::FieldElement{core::kString, {.symbol = held(t)}}; };
    auto num = [](float x) { return core::FieldElement{core::kNumber, {.number = x}}; };
    a[0] = word("a"), a[1] = str("b"), a[2] = num(3);
    b[0] = word("x"), b[1] = word("a"), b[2] = str("b"), b[3] = num(3);
    c[0] = word("a"), c[1] = word("b"), c[2] = num(3);
  }
  // Raises the symbol's count on every call, and nothing here lowers it again. "a" and "b" are
  // each held three times, once per fact, and "x" once.
  static core::HashNode* held(const char* text) {
    core::HashNode* s = core::add_symbol(text);
    core::inc_symbol_count(s);
    return s;
  }
};
inline TestFacts& facts() {
  // Built on the first call, not at program start, so no symbol is added before a test function
  // asks for a fact.
  static TestFacts f;
  return f;
}
// Both ends are zero-based and inclusive: span(&fact_b, 1, 3) covers three fields and skips the
// leading x. Nothing checks the range against the fact.
inline core::Value span(core::Fact* fact, int begin, int end) {
  return core::Value{
      core::kMultiField, {.bits = 0}, fact, static_cast<int16_t>(begin), static_cast<int16_t>(end)};
}
inline void mf_a(core::Value* r) { *r = span(&facts().fact_a, 0, 2); }        // (a "b" 3)
inline void mf_b_tail(core::Value* r) { *r = span(&facts().fact_b, 1, 3); }   // (a "b" 3)
inline void mf_c(core::Value* r) { *r = span(&facts().fact_c, 0, 2); }        // (a b 3)
inline void mf_a_short(core::Value* r) { *r = span(&facts().fact_a, 0, 1); }  // (a "b")
inline void address_a(core::Value* r) {
  *r = core::Value{core::kFactAddress, {.bits = 0}, &facts().fact_a, 0, 0};
}
inline void address_b(core::Value* r) {
  *r = core::Value{core::kFactAddress, {.bits = 0}, &facts().fact_b, 0, 0};
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initializer runs once per process, so later tests reuse the installed list, while
    // the routers, halt flag and marks below are reset for each test.
    static bool installed = [] {
      core::install_function_list(knowledge::system_function_list());
      return true;
    }();
    (void)installed;
    io::init_standard_routers();
    core::set_halt(0);
    marks().clear();
  }
  void TearDown() override {
    // The test function entries are members of the fixture and are destroyed with it, so no
    // current call may stay set for the next test.
    core::set_current_call(nullptr);
    core::set_halt(0);
    inference::clear_bind_list();
  }

  // A call of a registered function by its rule-language name.
  core::ExprNode* call(const char* name, std::initializer_list<core::ExprNode*> args = {}) {
    core::FunctionEntry* entry = core::find_function(name);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_NE(entry, nullptr) << name << " is not registered";
    return build_.call(entry, args);
  }
  // Evaluating the node appends the word to marks(), so evaluating mark_call("a") and then
  // mark_call("b") leaves "ab"; an argument that was skipped leaves no trace.
  core::ExprNode* mark_call(const char* what) { return build_.call(&mark_entry_, {word(what)}); }
  core::ExprNode* nothing_call() { return build_.call(&nothing_entry_, {}); }
  core::ExprNode* test_call(core::FunctionEntry* entry) { return build_.call(entry, {}); }
  core::ExprNode* num(float x) { return build_.number(x); }
  core::ExprNode* word(const char* t) { return build_.word(t); }
  core::ExprNode* str(const char* t) { return build_.string(t); }

  core::Value eval(core::ExprNode* node) {
    core::Value v = core::no_value();
    core::evaluate_expression(node, &v);
    return v;
  }
  // Gives "" for any value that is not a word or string, so check the type as well when an empty
  // text is possible.
  static std::string text_of(const core::Value& v) {
    return (v.type == core::kWord || v.type == core::kString) ? core::symbol_text(v.value.symbol)
                                                              : "";
  }

  // The letter and the wrapper must both fit the function's signature: 'f' with fn_f for one
  // returning double, 'v' with fn_v for void, 'u' with fn_u for one that fills in a Value.
  core::FunctionEntry mark_entry_{"mark", "mark", 'f', core::fn_f(mark), nullptr};
  core::FunctionEntry nothing_entry_{"nothing", "nothing", 'v', core::fn_v(nothing), nullptr};
  core::FunctionEntry mf_a_{"mf-a", "mf_a", 'u', core::fn_u(mf_a), nullptr};
  core::FunctionEntry mf_b_tail_{"mf-b-tail", "mf_b_tail", 'u', core::fn_u(mf_b_tail), nullptr};
  core::FunctionEntry mf_c_{"mf-c", "mf_c", 'u', core::fn_u(mf_c), nullptr};
  core::FunctionEntry mf_a_short_{"mf-a-short", "mf_a_short", 'u', core::fn_u(mf_a_short), nullptr};
  core::FunctionEntry address_a_{"address-a", "address_a", 'u', core::fn_u(address_a), nullptr};
  core::FunctionEntry address_b_{"address-b", "address_b", 'u', core::fn_u(address_b), nullptr};

  ExpressionBuilder build_;
  CaptureRouter capture_;
};

}  // namespace dorva::testing
