// A small hand-built knowledge base for the inference engine's unit tests.
//
// The builder makes pattern nodes, joins and expression trees the way the rule-base compiler
// lays them out (constants last at each level, new join-list cells and successors in front),
// installs them with the real installation code and resets. The test function "test-record"
// appends "RULE(id,id,...)" for the firing rule and the ids of its partial match to `log()`, so a
// test sees both the firing order and what each activation was bound to.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/expression.h"
#include "engine/core/function_registry.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/pattern_network.h"
#include "engine/text/router.h"
#include "tests/engine/core/capture_router.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::testing {

using core::ExprNode;
using inference::Join;
using inference::PatternNode;

// One element of a hand-built pattern.
struct Field {
  enum Kind { kConstant, kAny, kMulti, kTest } kind;
  std::string key;  // constants: the text ("1" is the number 1, "'1" the word 1)
  ExprNode* test = nullptr;
};
inline Field C(std::string text) { return {Field::kConstant, std::move(text)}; }
inline Field Any() { return {Field::kAny, "?"}; }
inline Field Multi() { return {Field::kMulti, "$?"}; }
inline Field Check(ExprNode* test, std::string key) { return {Field::kTest, std::move(key), test}; }

// A condition of a hand-built rule.
struct Cond {
  PatternNode* end;
  bool negated = false;
  ExprNode* test = nullptr;
};

inline std::string& log() {
  static std::string text;
  return text;
}

inline void test_record() {
  log() += inference::current_rule_name();
  log() += "(";
  const char* sep = "";
  const inference::PartialMatch* pm = inference::current_partial_match();
  for (int i = 0; i < pm->count; ++i) {
    log() += sep + std::to_string(pm->elements[i].id());
    sep = ",";
  }
  log() += ")";
}

// The value of the test function "test-flag", for tests whose outcome must change between an
// assert and a retract.
inline double& flag() {
  static double value = 0.0;
  return value;
}
inline double test_flag() { return flag(); }

// Ids of a partial match's elements, "0,-2,3".
inline std::string ids(const inference::PartialMatch* pm) {
  std::string text;
  for (int i = 0; pm != nullptr && i < pm->count; ++i) {
    text += (text.empty() ? "" : ",") + std::to_string(pm->elements[i].id());
  }
  return text;
}

class EngineFixture : public ::testing::Test {
 protected:
  static core::FunctionEntry* functions() {
    static core::FunctionEntry* head = [] {
      core::install_function_list(knowledge::system_function_list());
      core::define_function("test-record", 'v', core::fn_v(&test_record), "test_record");
      core::define_function("test-flag", 'f', core::fn_f(&test_flag), "test_flag");
      inference::add_reset_function("deffacts", &inference::deffacts_reset);
      return core::function_list();
    }();
    return head;
  }

  void SetUp() override {
    io::init_standard_routers();
    log().clear();
    flag() = 0.0;
    inference::install_knowledge_base({nullptr, nullptr, nullptr, functions()});
  }
  // Reset reseeds negated entry joins; clearing again returns those seeds too.
  void TearDown() override {
    inference::reset_engine();
    inference::clear_join_memories(root_);
    inference::clear_agenda();
  }

  // Installs the network built so far, with the given deffacts, and resets.
  void install(inference::Deffacts* deffacts = nullptr) {
    inference::install_knowledge_base({nullptr, root_, deffacts, functions()});
    inference::reset_engine();
  }

  // ---- expressions
  ExprNode* node(int16_t type) {
    ExprNode& n = nodes_.emplace_back();
    n.type = type;
    n.value.symbol = nullptr;
    n.args = nullptr;
    n.next_arg = nullptr;
    return &n;
  }
  ExprNode* num(float x) {
    ExprNode* n = node(core::kNumber);
    n->value.number = x;
    return n;
  }
  ExprNode* sym(int16_t type, std::string_view text) {
    ExprNode* n = node(type);
    n->value.symbol = core::add_symbol(text);
    core::inc_symbol_count(n->value.symbol);  // held like a compiled symbol
    return n;
  }
  ExprNode* word(std::string_view text) { return sym(core::kWord, text); }
  ExprNode* str(std::string_view text) { return sym(core::kString, text); }
  ExprNode* index(int i) {
    ExprNode* n = node(core::kIndex);
    n->value.index = static_cast<int16_t>(i);
    return n;
  }
  ExprNode* call(std::string_view function, std::initializer_list<ExprNode*> args = {}) {
    ExprNode* n = node(core::kFunctionCall);
    n->value.function = core::find_function(function);
    EXPECT_NE(n->value.function, nullptr) << function;
    ExprNode** link = &n->args;
    for (ExprNode* a : args) {
      *link = a;
      link = &a->next_arg;
    }
    return n;
  }
  ExprNode* get_var(int p, int e) { return call("(get_var)", {index(p), index(e)}); }
  ExprNode* eq_vars(int p1, int e1, int p2, int e2) {
    return call("(eq_vars)", {index(p1), index(e1), index(p2), index(e2)});
  }
  // A constant node of the text convention of Field.
  ExprNode* constant(std::string_view key) {
    char* end = nullptr;
    const std::string text(key);
    const float x = std::strtof(text.c_str(), &end);
    if (!text.empty() && *end == '\0') return num(x);
    if (key.starts_with('\'')) return word(key.substr(1));
    if (key.starts_with('"')) return str(key.substr(1, key.size() - 2));
    return word(key);
  }

  // ---- pattern network: adds a pattern (sharing nodes of equal tests) and returns its end node
  PatternNode* pattern(std::initializer_list<Field> fields) {
    PatternNode** level = &root_;
    PatternNode* parent = nullptr;
    for (const Field& f : fields) {
      PatternNode* n = find_or_add(level, parent, f);
      parent = n;
      level = &n->next_level;
    }
    return find_or_add(level, parent, {Field::kAny, "end"}, true);
  }

  // ---- joins
  Join* join(char lhs, char rhs, PatternNode* end, ExprNode* test = nullptr,
             ExprNode* extra = nullptr) {
    Join& j = joins_.emplace_back(Join{nullptr, lhs, rhs, test, extra, 0, nullptr, end});
    if (end != nullptr) push_cell(&end->join_list, &j);
    return &j;
  }
  void link(Join* from, Join* to) { push_cell(&from->successors, to); }
  Join* terminal(std::string_view name, int salience, std::vector<ExprNode*> actions) {
    ExprNode* progn = node(core::kFunctionCall);
    progn->value.function = core::find_function("progn");
    ExprNode** link_to = &progn->args;
    for (ExprNode* a : actions) {
      *link_to = a;
      link_to = &a->next_arg;
    }
    ExprNode* name_node = word(name);
    name_node->next_arg = index(salience);
    name_node->next_arg->next_arg = progn;
    return join('+', 't', nullptr, name_node);
  }
  // A chain of joins for the conditions; actions default to one "test-record".
  std::vector<Join*> rule(std::string_view name, int salience, std::vector<Cond> conds,
                          std::vector<ExprNode*> actions = {}) {
    if (actions.empty()) actions.push_back(call("test-record"));
    std::vector<Join*> chain;
    for (const Cond& c : conds) {
      Join* j = join(chain.empty() ? 'e' : '+', c.negated ? '-' : '+', c.end, c.test);
      if (!chain.empty()) link(chain.back(), j);
      chain.push_back(j);
    }
    Join* t = terminal(name, salience, std::move(actions));
    link(chain.back(), t);
    chain.push_back(t);
    return chain;
  }

  // ---- facts: "a b 1" gives the word a, the word b and the number 1; "'1" is the word 1,
  // "\"x\"" the string x.
  core::Fact* make_fact(std::string_view text) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < text.size();) {
      const size_t j = text.find(' ', i);
      const size_t stop = j == std::string_view::npos ? text.size() : j;
      if (stop > i) tokens.emplace_back(text.substr(i, stop - i));
      i = stop + 1;
    }
    core::Fact* fact = inference::create_fact(static_cast<int>(tokens.size()));
    for (size_t k = 0; k < tokens.size(); ++k) {
      const ExprNode* c = constant(tokens[k]);
      fact->fields[k].type = c->type;
      fact->fields[k].value = c->value;
    }
    return fact;
  }
  core::Fact* assert_text(std::string_view text) { return inference::assert_fact(make_fact(text)); }

  // Rule names of the agenda from the head.
  static std::string agenda_names() {
    std::string names;
    for (const auto* a = inference::agenda_head(); a != nullptr; a = a->next) {
      names += std::string(names.empty() ? "" : " ") + a->rule_name;
    }
    return names;
  }
  static int memory_size(const inference::PartialMatch* pm) {
    int n = 0;
    for (; pm != nullptr; pm = pm->next) ++n;
    return n;
  }

  PatternNode* root_ = nullptr;

 private:
  static void push_cell(inference::JoinCell** list, Join* j) {
    auto& cells = cells_storage();
    cells.push_back(inference::JoinCell{j, *list});
    *list = &cells.back();
  }
  static std::deque<inference::JoinCell>& cells_storage() {
    static std::deque<inference::JoinCell> cells;
    return cells;
  }

  PatternNode* find_or_add(PatternNode** level, PatternNode* parent, const Field& f,
                           bool end = false) {
    const int16_t type =
        end ? inference::kEndNode
            : (f.kind == Field::kMulti ? inference::kMultiFieldNode : inference::kSingleFieldNode);
    for (PatternNode* n = *level; n != nullptr; n = n->same_level) {
      if (n->type == type && keys_[n] == f.key) return n;
    }
    PatternNode& n = patterns_.emplace_back(PatternNode{});
    n.type = type;
    n.last_level = parent;
    keys_[&n] = f.key;
    if (f.kind == Field::kConstant) n.test = call("(constant)", {constant(f.key)});
    if (f.kind == Field::kTest) n.test = f.test;
    // Constants go last at a level; everything else before the first constant.
    const bool is_constant = f.kind == Field::kConstant;
    PatternNode** at = level;
    PatternNode* prev = nullptr;
    while (*at != nullptr && (is_constant || (*at)->test == nullptr ||
                              (*at)->test->value.function != core::find_function("(constant)"))) {
      prev = *at;
      at = &(*at)->same_level;
    }
    n.same_level = *at;
    n.previous = prev;
    if (*at != nullptr) (*at)->previous = &n;
    *at = &n;
    return &n;
  }

  std::deque<ExprNode> nodes_;
  std::deque<PatternNode> patterns_;
  std::deque<Join> joins_;
  std::unordered_map<const PatternNode*, std::string> keys_;
};

}  // namespace dorva::testing
