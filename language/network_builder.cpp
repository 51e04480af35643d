/*
 * Compiles parsed rules and deffacts into the structures the inference engine walks. Each pattern
 * becomes a path of nodes closed by an end node, each rule a chain of joins hung from those end
 * nodes and finished by a terminal join that carries the actions. Equal nodes are shared between
 * rules, and joins too when the options allow it. NetworkBuilder does the work and throws on an
 * error; the functions after it pick the knowledge base to fill and, add_rule excepted, return the
 * error as a value. What is built is linked by address, so stored items must not move.
 */
#include "language/network_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/inference/fact_list.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::language {

using core::ExprNode;
using core::FunctionEntry;
using inference::Join;
using inference::JoinCell;
using inference::PatternNode;

CompiledKnowledgeBase::CompiledKnowledgeBase() = default;

inference::KnowledgeBase CompiledKnowledgeBase::roots() {
  return inference::KnowledgeBase{external_table_ != nullptr ? external_table_ : buckets_.data(),
                                  root_, first_deffacts_, functions_};
}

bool same_expression(const ExprNode* a, const ExprNode* b) {
  // Compares whole argument lists: lists of different length are unequal and two null lists are
  // equal, which lets nodes without a test be shared. Symbols are compared by address, so a text
  // must have a single node in the table.
  for (; a && b; a = a->next_arg, b = b->next_arg) {
    if (a->type != b->type) return false;
    switch (a->type) {
      case core::kNumber:
        if (a->value.number != b->value.number) return false;
        break;
      case core::kString:
      case core::kWord:
        if (a->value.symbol != b->value.symbol) return false;
        break;
      case core::kIndex:
        if (a->value.index != b->value.index) return false;
        break;
      case core::kFunctionCall:
        if (a->value.function != b->value.function) return false;
        break;
      default:
        if (a->value.bits != b->value.bits) return false;
        break;
    }
    if (!same_expression(a->args, b->args)) return false;
  }
  return a == nullptr && b == nullptr;
}

namespace {

// Carries an error out of NetworkBuilder from any depth. The type is local to this namespace, so
// code elsewhere cannot catch it by name.
struct BuildFailure {
  CompileError error;
};

// Where a variable of the conditions first occurs.
struct Binding {
  // Both numbers count from 1: in a second pattern (likes ?x tea), ?x has pattern 2 and element 2.
  int pattern;
  int element;
  bool multi;
};

}  // namespace

// One builder can serve several rules and files: functions_by_name_ lasts as long as the builder,
// while build_rule clears the variable tables and twin_ for each rule.
class NetworkBuilder {
 public:
  NetworkBuilder(CompiledKnowledgeBase& kb, FunctionEntry* functions,
                 BuildOptions options = BuildOptions{})
      : kb_(kb), options_(options) {
    kb_.functions_ = functions;
  }

  void set_file(const std::string& file) { file_ = file; }

  // One rule; its place in the network goes to `part`.
  void add_rule(const Rule& rule, inference::RulePart* part) {
    // Set for this one call. The join and node methods report into part_ while it is not null, so
    // a null part builds the rule without a report.
    part_ = part;
    build_rule(rule);
    part_ = nullptr;
  }
  void add_deffacts(const DeffactsSource& source) { build_deffacts(source); }

  // A call typed at top level: no conditions, so only variables bound by bind.
  ExprNode* top_level_call(const Expr& call) {
    static const Rule kNoRule{};
    rule_ = &kNoRule;
    bindings_.clear();
    fact_variables_.clear();
    bound_by_bind_.clear();
    // Must come first, so that a variable set by bind inside the call resolves to "(get_bind)";
    // with the bindings empty, other variables are errors.
    collect_binds({call});
    return expression(call, VariableMode::kAction, 0);
  }

  void build(const SourceUnit& unit) {
    file_ = unit.file;
    // Rules and deffacts lie in separate vectors and `order` tells how they alternate: true,
    // false, true builds rules[0], deffacts[0], rules[1].
    std::size_t rule = 0, deffacts = 0;
    for (bool is_rule : unit.order) {
      if (is_rule) {
        build_rule(unit.rules[rule++]);
      } else {
        build_deffacts(unit.deffacts[deffacts++]);
      }
    }
  }

 private:
  [[noreturn]] void fail(int line, const std::string& message) {
    throw BuildFailure{{file_ + ":" + std::to_string(line) + ": " + message}};
  }

  // ---------------------------------------------------------------- symbols and nodes

  core::HashNode* intern(std::string_view text) {
    // The knowledge base's own map is asked first. Symbols kept in the running table are entered
    // in it, so their count is raised once however often the text occurs. In the remaining
    // running-table mode the symbol is neither entered nor counted here.
    auto found = kb_.symbols_.find(text);
    if (found != kb_.symbols_.end()) return found->second;
    if (options_.symbols != BuildOptions::kOwnTable) {
      // The running table: a kept symbol is held once by the knowledge base, for good.
      core::HashNode* node = core::add_symbol(text);
      if (options_.symbols == BuildOptions::kEngineKept) {
        core::inc_symbol_count(node);
        kb_.symbols_.emplace(text, node);
      }
      return node;
    }
    kb_.texts_.emplace_back(text);
    int bucket = core::hash_bucket(text);
    core::HashNode& node = kb_.hash_nodes_.emplace_back();
    node.count = 1;  // compiled symbols are never reclaimed
    node.bucket = static_cast<int16_t>(bucket);
    node.contents = kb_.texts_.back().data();
    node.next = nullptr;
    // Appended, so the symbols of one bucket stand in the order in which they were first met.
    core::HashNode** link = &kb_.buckets_[bucket];
    while (*link) link = &(*link)->next;
    *link = &node;
    kb_.symbols_.emplace(text, &node);
    return &node;
  }

  ExprNode* node(int16_t type) {
    ExprNode& n = kb_.expressions_.emplace_back();
    n.type = type;
    n.value.bits = 0;
    n.args = nullptr;
    n.next_arg = nullptr;
    return &n;
  }
  ExprNode* index_node(int value) {
    ExprNode* n = node(core::kIndex);
    // Stored in 16 bits, so pattern and element numbers and the salience must lie within -32768 to
    // 32767.
    n->value.index = static_cast<int16_t>(value);
    return n;
  }
  ExprNode* symbol_node(int16_t type, std::string_view text) {
    ExprNode* n = node(type);
    n->value.symbol = intern(text);
    return n;
  }
  ExprNode* constant_node(const Constant& c) {
    if (c.type == core::kNumber) {
      ExprNode* n = node(core::kNumber);
      n->value.number = c.number;
      return n;
    }
    return symbol_node(c.type, c.text);
  }

  // The first entry of the list with that name; remembered, since a deffacts names "assert" once
  // per fact.
  FunctionEntry* function(const std::string& name, int line) {
    if (auto found = functions_by_name_.find(name); found != functions_by_name_.end()) {
      return found->second;
    }
    for (FunctionEntry* e = kb_.functions_; e; e = e->next) {
      if (std::strcmp(e->name, name.c_str()) == 0) return functions_by_name_[name] = e;
    }
    fail(line, "unknown function " + name);
  }

  ExprNode* call(FunctionEntry* entry, std::vector<ExprNode*> args) {
    ExprNode* n = node(core::kFunctionCall);
    n->value.function = entry;
    // Arguments are chained through their own next_arg, so a node can belong to one argument list
    // only.
    ExprNode** link = &n->args;
    for (ExprNode* a : args) {
      *link = a;
      link = &a->next_arg;
    }
    return n;
  }
  ExprNode* call(const char* name, std::vector<ExprNode*> args, int line) {
    return call(function(name, line), std::move(args));
  }

  // One test from several: none, the test itself, or their "&&".
  ExprNode* conjunction(std::vector<ExprNode*> tests, int line) {
    // Null stands for "no test" in nodes and joins. A single test stays bare, without "&&", and
    // is_constant_test relies on that to recognise a lone constant.
    if (tests.empty()) return nullptr;
    if (tests.size() == 1) return tests.front();
    return call("&&", std::move(tests), line);
  }

  // ---------------------------------------------------------------- deffacts

  void build_deffacts(const DeffactsSource& source) {
    inference::Deffacts& record = kb_.deffacts_.emplace_back();
    kb_.deffacts_names_.push_back(source.name);
    record.name = kb_.deffacts_names_.back().c_str();
    if (!source.sizes.empty()) {
      FunctionEntry* assert_entry = function("assert", source.line);
      // The compact form holds no call to assert, so it is chosen only when the listed "assert"
      // really is fast_assert; another function under that name gets real calls. An empty deffacts
      // skips both and still gets its place in the list.
      if (assert_entry->letter == 'v' && assert_entry->function.v == &inference::fast_assert) {
        compact_facts(source, record);
      } else {
        record.actions = assert_calls(source, assert_entry);
      }
    }
    inference::Deffacts** link = &kb_.first_deffacts_;
    while (*link) link = &(*link)->next;
    *link = &record;
  }

  // The facts' values, as the reset asserts them: no expression per fact.
  void compact_facts(const DeffactsSource& source, inference::Deffacts& record) {
    std::vector<int16_t>& types = kb_.deffacts_types_.emplace_back();
    std::vector<core::Datum>& values = kb_.deffacts_values_.emplace_back();
    types.reserve(source.fields.size());
    values.reserve(source.fields.size());
    // Facts of one relation follow one another: the last text looked up is the likeliest next.
    std::string_view last_text;
    core::HashNode* last_symbol = nullptr;
    FieldTexts texts(source);
    for (const FactField& c : source.fields) {
      types.push_back(c.type);
      core::Datum& v = values.emplace_back();
      if (c.type == core::kNumber) {
        v.symbol = nullptr;  // the whole datum defined, as a fact's fields are
        v.number = c.number;
        continue;
      }
      const std::string_view text = texts.next(c);
      if (last_symbol == nullptr || text != last_text) {
        last_symbol = intern(text);
        last_text = text;
      }
      v.symbol = last_symbol;
    }
    std::vector<int32_t>& sizes = kb_.deffacts_sizes_.emplace_back(source.sizes);
    // The addresses are taken once the vectors are full, since growth could move their storage.
    // For the facts (a b) and (c 1 2) the sizes are 2 and 3, dividing five consecutive types and
    // values.
    record.types = types.data();
    record.values = values.data();
    record.sizes = sizes.data();
    record.fact_count = static_cast<int32_t>(sizes.size());
  }

  // One (assert field...) call per fact, its arguments linked as they are made.
  ExprNode* assert_calls(const DeffactsSource& source, FunctionEntry* assert_entry) {
    std::vector<ExprNode*> asserts;
    asserts.reserve(source.sizes.size());
    auto c = source.fields.begin();
    FieldTexts texts(source);
    // The iterator `c` is not reset between facts: each size takes the next stretch of the field
    // list.
    for (int32_t size : source.sizes) {
      ExprNode* assert_call = call(assert_entry, {});
      ExprNode** link = &assert_call->args;
      for (int32_t i = 0; i < size; ++i, ++c) {
        if (c->type == core::kNumber) {
          *link = node(core::kNumber);
          (*link)->value.number = c->number;
        } else {
          *link = symbol_node(c->type, texts.next(*c));
        }
        link = &(*link)->next_arg;
      }
      asserts.push_back(assert_call);
    }
    return asserts.size() == 1 ? asserts.front() : call("progn", std::move(asserts), source.line);
  }

  // ---------------------------------------------------------------- rules

  enum class VariableMode { kField, kJoin, kAction };

  // Patterns are built left to right, each receiving the join of the pattern before it. The
  // actions are compiled last, when the bindings from the conditions are complete.
  void build_rule(const Rule& rule) {
    if (rule.patterns.empty()) fail(rule.line, "expected at least one pattern in " + rule.name);
    rule_ = &rule;
    twin_ = nullptr;
    bindings_.clear();
    fact_variables_.clear();
    bound_by_bind_.clear();

    Join* previous = nullptr;
    for (std::size_t i = 0; i < rule.patterns.size(); ++i) {
      const Pattern& pattern = rule.patterns[i];
      int number = static_cast<int>(i) + 1;
      if (!pattern.binder.empty()) {
        if (bindings_.count(pattern.binder) || fact_variables_.count(pattern.binder)) {
          fail(pattern.line, "variable ?" + pattern.binder + " is already bound");
        }
        // Entered before the pattern is built, so that a field of this same pattern using the name
        // is refused as well.
        fact_variables_[pattern.binder] = number;
      }
      previous = build_pattern(pattern, number, previous);
    }

    // The binds of all actions are gathered before the first one is compiled, so a variable read
    // ahead of its bind also becomes a "(get_bind)".
    collect_binds(rule.actions);
    std::vector<ExprNode*> actions;
    for (const Expr& action : rule.actions) {
      if (action.kind != Expr::kCall) fail(action.line, "expected a function call as an action");
      actions.push_back(expression(action, VariableMode::kAction, 0));
    }
    // The terminal join keeps this list where other joins keep their test: rule name, salience,
    // then a progn of the actions, in that order.
    ExprNode* rule_list = symbol_node(core::kWord, rule.name);
    rule_list->next_arg = index_node(rule.salience);
    rule_list->next_arg->next_arg = call("progn", std::move(actions), rule.line);

    Join& terminal = kb_.joins_.emplace_back();
    terminal = Join{nullptr, '+', 't', rule_list, nullptr, 0, nullptr, nullptr};
    // The terminal goes into the last join's successors but into no pattern's join list. Its
    // pattern is null, so the search for a join to share passes over it.
    push_front(&previous->successors, &terminal);
    if (part_ != nullptr) part_->terminal = &terminal;
  }

  // `list` may be the head of a list or the link inside an earlier cell; find_or_make_join uses
  // the latter to insert before a given join.
  void push_front(JoinCell** list, Join* join) {
    JoinCell& cell = kb_.cells_.emplace_back();
    cell.item = join;
    cell.next = *list;
    *list = &cell;
  }

  void collect_binds(const std::vector<Expr>& exprs) {
    for (const Expr& e : exprs) {
      if (e.kind != Expr::kCall) continue;
      if (e.name == "bind" && !e.args.empty()) {
        const std::string& name = e.args.front().name;
        if (fact_variables_.count(name)) {
          fail(e.line, "the fact variable ?" + name + " cannot be bound with bind");
        }
        bound_by_bind_.insert(name);
      }
      collect_binds(e.args);
    }
  }

  // True for a lone "(constant)" call, but not for "(notconstant)", "&&" or a null test. The order
  // of nodes within a level depends on this.
  static bool is_constant_test(const ExprNode* test, FunctionEntry* constant) {
    return test && test->type == core::kFunctionCall && test->value.function == constant &&
           test->next_arg == nullptr;
  }

  // The variables an expression reads.
  static void variables_of(const Expr& e, std::vector<const Expr*>& out) {
    if (e.kind == Expr::kVariable) out.push_back(&e);
    for (const Expr& a : e.args) variables_of(a, out);
  }

  // Sorts the terms of each field into tests on the pattern node, which concern one fact, and
  // tests on the join, which may compare patterns. Constants go to the node. A repeated variable
  // goes to the join, save in a negated first pattern. A predicate goes to the node when the field
  // is single and its variables come from this pattern. Terms are taken in written order, so a
  // variable must precede a predicate that reads it.
  Join* build_pattern(const Pattern& pattern, int number, Join* previous) {
    const bool negated_entry = pattern.negated && number == 1;
    // Variables first bound inside a negated pattern are visible in that pattern only.
    std::map<std::string, Binding> saved = bindings_;
    std::vector<std::pair<bool, ExprNode*>> elements;  // multi-field?, node test
    std::vector<ExprNode*> join_tests;

    for (std::size_t k = 0; k < pattern.fields.size(); ++k) {
      const Field& field = pattern.fields[k];
      int element = static_cast<int>(k) + 1;
      std::vector<ExprNode*> node_tests;

      for (const auto& disjunction : field.conjuncts) {
        // A choice red|blue becomes one "||" call over two "(constant)" calls on the node.
        // Variables are refused, as are predicates that reach into another pattern, because the
        // whole choice is tested on a single fact.
        if (disjunction.size() > 1) {
          std::vector<ExprNode*> choices;
          for (const Term& term : disjunction) {
            if (term.kind == Term::kVariable ||
                (term.kind == Term::kPredicate && !field_local(term.predicate, number))) {
              fail(term.line,
                   "a choice with \"|\" may hold only constants and predicates on this "
                   "pattern's own variables");
            }
            choices.push_back(term.kind == Term::kConstant
                                  ? constant_test(term)
                                  : expression(term.predicate, VariableMode::kField, number));
          }
          if (field.multi) fail(field.line, "a multi-field element cannot be tested by \"|\"");
          node_tests.push_back(call("||", std::move(choices), field.line));
          continue;
        }
        const Term& term = disjunction.front();
        switch (term.kind) {
          case Term::kConstant:
            if (field.multi) fail(term.line, "a multi-field element cannot be a constant");
            node_tests.push_back(constant_test(term));
            break;
          case Term::kVariable: {
            if (fact_variables_.count(term.variable)) {
              fail(term.line, "?" + term.variable + " names a fact and cannot be a field");
            }
            auto found = bindings_.find(term.variable);
            if (found == bindings_.end()) {
              if (term.negated) {
                fail(term.line,
                     "variable ?" + term.variable + " is used after \"~\" before it is bound");
              }
              bindings_[term.variable] = Binding{number, element, field.multi};
              break;
            }
            const Binding& b = found->second;
            // With a negated first pattern (likes ?x ?x), the second ?x gives "(eq_field)" 3 2 on
            // the node. As a second pattern it gives "(eq_vars)" 2 3 2 2 on the join: this pattern
            // and element, then the place of the binding.
            if (b.pattern == number && negated_entry) {
              // Multi-field nodes are never tested, and this pattern's join has no test.
              if (field.multi) {
                fail(term.line, "a negated first pattern cannot test multi-field elements");
              }
              node_tests.push_back(call(term.negated ? "(neq_field)" : "(eq_field)",
                                        {index_node(element), index_node(b.element)}, term.line));
            } else {
              join_tests.push_back(call(term.negated ? "(neq_vars)" : "(eq_vars)",
                                        {index_node(number), index_node(element),
                                         index_node(b.pattern), index_node(b.element)},
                                        term.line));
            }
            break;
          }
          case Term::kPredicate:
            check_bound(term.predicate);
            // A predicate without variables counts as local too. On a multi-field element it goes
            // to the join even when local, since multi-field nodes carry no test.
            if (field_local(term.predicate, number) && !field.multi) {
              node_tests.push_back(expression(term.predicate, VariableMode::kField, number));
            } else {
              join_tests.push_back(expression(term.predicate, VariableMode::kJoin, number));
            }
            break;
        }
      }
      elements.emplace_back(field.multi, conjunction(std::move(node_tests), field.line));
    }

    ExprNode* join_test = conjunction(std::move(join_tests), pattern.line);
    // In a first pattern the bound variables all belong to that pattern, so what can be left for
    // the join here is a predicate on a multi-field element; hence the message.
    if (negated_entry && join_test) {
      fail(pattern.line, "a negated first pattern cannot test multi-field elements");
    }
    // The tests already hold the numbers they need. From here on, a variable first seen in the
    // negated pattern counts as unbound again, and a later pattern may bind it afresh.
    if (pattern.negated) bindings_ = std::move(saved);

    PatternNode* end = insert_pattern(elements);
    return insert_join(end, pattern.negated, join_test, previous);
  }

  ExprNode* constant_test(const Term& term) {
    return call(term.negated ? "(notconstant)" : "(constant)", {constant_node(term.constant)},
                term.line);
  }

  void check_bound(const Expr& e) {
    std::vector<const Expr*> vars;
    variables_of(e, vars);
    for (const Expr* v : vars) {
      if (fact_variables_.count(v->name)) {
        fail(v->line, "the fact variable ?" + v->name + " cannot be used in a predicate");
      }
      if (!bindings_.count(v->name)) {
        fail(v->line, "variable ?" + v->name + " is used before it is bound");
      }
    }
  }

  // True when every variable of the predicate is bound in this pattern itself.
  bool field_local(const Expr& e, int number) {
    std::vector<const Expr*> vars;
    variables_of(e, vars);
    for (const Expr* v : vars) {
      auto found = bindings_.find(v->name);
      if (found == bindings_.end()) {
        fail(v->line, "variable ?" + v->name + " is used before it is bound");
      }
      if (found->second.pattern != number) return false;
    }
    return true;
  }

  // ---------------------------------------------------------------- expressions

  ExprNode* variable(const Expr& e, VariableMode mode, int number) {
    // In an action a name may stand for a fact, a value set by bind or a field of the conditions,
    // tried in that order.
    if (mode == VariableMode::kAction) {
      auto fact = fact_variables_.find(e.name);
      if (fact != fact_variables_.end()) {
        return call("(pointer)", {index_node(fact->second)}, e.line);
      }
    }
    auto found = bindings_.find(e.name);
    if (mode == VariableMode::kAction && bound_by_bind_.count(e.name)) {
      // The variable's place in the conditions goes along with its name, or -1 and -1 when the
      // conditions do not bind it.
      int p = found == bindings_.end() ? -1 : found->second.pattern;
      int f = found == bindings_.end() ? -1 : found->second.element;
      return call("(get_bind)", {symbol_node(core::kWord, e.name), index_node(p), index_node(f)},
                  e.line);
    }
    if (found == bindings_.end()) {
      fail(e.line, "variable ?" + e.name + " is not bound in the conditions or by bind");
    }
    // A field test concerns its own pattern's fact, so the element is enough: ?y at pattern 2,
    // element 3 gives "(get_field)" 3 here and "(get_var)" 2 3 below.
    if (mode == VariableMode::kField) {
      (void)number;
      return call("(get_field)", {index_node(found->second.element)}, e.line);
    }
    return call("(get_var)", {index_node(found->second.pattern), index_node(found->second.element)},
                e.line);
  }

  bool multi_valued(const Expr& e) {
    if (e.kind != Expr::kVariable) return false;
    if (e.multi) return true;
    auto found = bindings_.find(e.name);
    // Once bind sets the name, the multi-field binding from the conditions no longer decides; only
    // the mark on the expression itself does.
    return found != bindings_.end() && found->second.multi && !bound_by_bind_.count(e.name);
  }

  ExprNode* expression(const Expr& e, VariableMode mode, int number) {
    switch (e.kind) {
      case Expr::kConstant:
        return constant_node(e.constant);
      case Expr::kVariable:
        return variable(e, mode, number);
      case Expr::kCall:
        break;
    }
    if (e.name == "bind") {
      if (mode != VariableMode::kAction) fail(e.line, "bind is allowed in actions only");
      return call("bind",
                  {symbol_node(core::kWord, e.args[0].name), expression(e.args[1], mode, number)},
                  e.line);
    }
    const char* name = e.name.c_str();
    if (e.name == "assert") {
      bool multi =
          std::any_of(e.args.begin(), e.args.end(), [&](const Expr& a) { return multi_valued(a); });
      // Taken when a direct argument may stand for several fields. Arguments that are themselves
      // calls do not count.
      if (multi) name = "slow_assert";
    }
    FunctionEntry* entry = function(name, e.line);
    std::vector<ExprNode*> args;
    for (const Expr& a : e.args) args.push_back(expression(a, mode, number));
    return call(entry, std::move(args));
  }

  // ---------------------------------------------------------------- networks

  PatternNode* new_pattern_node(int16_t type, ExprNode* test, PatternNode* parent) {
    PatternNode& n = kb_.pattern_nodes_.emplace_back();
    n = PatternNode{nullptr, nullptr, nullptr, parent, type, test, nullptr, nullptr};
    return &n;
  }

  // Finds or inserts the alternative (type, test) among the children of `parent` (the root
  // level when null).
  PatternNode* alternative(PatternNode* parent, int16_t type, ExprNode* test) {
    PatternNode** head = parent ? &parent->next_level : &kb_.root_;
    // End nodes have a null test, so equal patterns from different rules meet in the same end
    // node.
    for (PatternNode* n = *head; n; n = n->same_level) {
      if (n->type == type && same_expression(n->test, test)) return n;
    }
    PatternNode* created = new_pattern_node(type, test, parent);
    if (part_ != nullptr && type == inference::kEndNode) part_->new_end_nodes.push_back(created);
    FunctionEntry* constant = function("(constant)", rule_->line);
    // New nodes go in front of their group; the single-"(constant)" group comes last.
    PatternNode* before = *head;
    // In a level A B c1 c2, where c1 and c2 are lone constants, a new node X gives X A B c1 c2 and
    // a new constant c3 gives A B c3 c1 c2.
    if (is_constant_test(test, constant)) {
      while (before && !is_constant_test(before->test, constant)) before = before->same_level;
    }
    PatternNode* after = before ? before->previous : nullptr;
    // Either the level is empty or a first lone constant arrives, so the node goes to the end.
    if (!before) {
      after = *head;
      while (after && after->same_level) after = after->same_level;
    }
    created->previous = after;
    created->same_level = before;
    if (before) before->previous = created;
    if (after) {
      after->same_level = created;
    } else {
      *head = created;
    }
    return created;
  }

  PatternNode* insert_pattern(const std::vector<std::pair<bool, ExprNode*>>& elements) {
    PatternNode* parent = nullptr;
    // The pattern (likes ?x tea) gives a node testing likes, a node without a test, a node testing
    // tea and the end node, each a child of the one before.
    for (const auto& [multi, test] : elements) {
      parent = alternative(parent, multi ? inference::kMultiFieldNode : inference::kSingleFieldNode,
                           test);
    }
    return alternative(parent, inference::kEndNode, nullptr);
  }

  Join* insert_join(PatternNode* end, bool negated, ExprNode* test, Join* previous) {
    Join* join = find_or_make_join(end, negated, test, previous);
    // Shared joins are recorded too, in pattern order, so joins[i] belongs to pattern i + 1.
    if (part_ != nullptr) part_->joins.push_back(join);
    return join;
  }

  Join* find_or_make_join(PatternNode* end, bool negated, ExprNode* test, Join* previous) {
    char rhs = negated ? '-' : '+';
    // Once a rule that reports into a part has made a new join, its later joins are made new as
    // well, so joins from first_new onward are all its own.
    const bool share = options_.share_joins && (part_ == nullptr || part_->first_new == kNone);
    if (!share) {
    } else if (!previous) {
      for (JoinCell* c = end->join_list; c; c = c->next) {
        Join* j = c->item;
        // 'e' marks a join with no join before it. The check is needed because the same end node
        // also lists joins made for later patterns.
        if (j->lhs_kind == 'e' && j->rhs_kind == rhs && same_expression(j->test, test)) return j;
      }
    } else {
      for (JoinCell* c = previous->successors; c; c = c->next) {
        Join* j = c->item;
        if (j->pattern == end && j->rhs_kind == rhs && same_expression(j->test, test)) return j;
      }
    }
    // A join that cannot be shared stands just before the one it would have shared (its twin):
    // an assertion then reaches it where it would have reached the shared one.
    Join* twin = nullptr;
    if (!options_.share_joins && (previous == nullptr || twin_ != nullptr)) {
      // For later patterns the search follows the twin of the previous join, as the previous join
      // itself is new and has no successors yet. Once one pattern finds no twin, the rest of the
      // rule has none either.
      for (JoinCell* c = previous ? twin_->successors : end->join_list; c; c = c->next) {
        Join* j = c->item;
        if (j->pattern == end && j->lhs_kind == (previous ? '+' : 'e') && j->rhs_kind == rhs &&
            same_expression(j->test, test)) {
          twin = j;
          break;
        }
      }
    }
    twin_ = twin;
    Join& join = kb_.joins_.emplace_back();
    join = Join{nullptr, previous ? '+' : 'e', rhs, test, nullptr, 0, nullptr, end};
    // Stops at the twin's cell, or stays at the head when there is no twin. The twin's pattern is
    // this end node, so its cell is in this list and the walk ends.
    JoinCell** link = &end->join_list;
    while (twin != nullptr && (*link)->item != twin) link = &(*link)->next;
    push_front(link, &join);
    if (previous) push_front(&previous->successors, &join);
    // insert_join adds the join to the list after this returns, so the present size is its index:
    // 2 when the first two joins were shared.
    if (part_ != nullptr && part_->first_new == kNone) part_->first_new = part_->joins.size();
    return &join;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  CompiledKnowledgeBase& kb_;
  BuildOptions options_;
  inference::RulePart* part_ = nullptr;
  Join* twin_ = nullptr;  // the join the rule's last one would have shared, if any
  std::string file_;
  const Rule* rule_ = nullptr;
  std::map<std::string, Binding> bindings_;
  std::unordered_map<std::string, FunctionEntry*> functions_by_name_;
  std::map<std::string, int> fact_variables_;
  std::set<std::string> bound_by_bind_;
};

std::optional<CompileError> check_rule(const std::string& file, const Rule& rule,
                                       FunctionEntry* functions) {
  try {
    // A trial build into a knowledge base that is then thrown away, so errors are found without
    // touching the real one.
    CompiledKnowledgeBase scratch;
    NetworkBuilder check(scratch, functions);
    check.set_file(file);
    check.add_rule(rule, nullptr);
  } catch (BuildFailure& failure) {
    return std::move(failure.error);
  }
  return std::nullopt;
}

// The rule must already have passed check_rule with the same function list: BuildFailure is not
// caught here.
void add_rule(CompiledKnowledgeBase& kb, const std::string& file, const Rule& rule,
              FunctionEntry* functions, const BuildOptions& options, inference::RulePart* part) {
  *part = inference::RulePart{};
  part->first_new = static_cast<std::size_t>(-1);
  NetworkBuilder builder(kb, functions, options);
  builder.set_file(file);
  builder.add_rule(rule, part);
  // Every join was shared; first_new then lies past the end, which makes the range of new joins
  // empty.
  if (part->first_new == static_cast<std::size_t>(-1)) part->first_new = part->joins.size();
}

std::optional<CompileError> add_deffacts(CompiledKnowledgeBase& kb, const std::string& file,
                                         const DeffactsSource& source, FunctionEntry* functions,
                                         const BuildOptions& options) {
  try {
    // The trial comes first so that a failure leaves no half-built record in `kb`. Only a function
    // lookup can fail here, so with the same list the second run goes through.
    CompiledKnowledgeBase scratch;
    NetworkBuilder check(scratch, functions);
    check.set_file(file);
    check.add_deffacts(source);
  } catch (BuildFailure& failure) {
    return std::move(failure.error);
  }
  NetworkBuilder builder(kb, functions, options);
  builder.set_file(file);
  builder.add_deffacts(source);
  return std::nullopt;
}

CallBuild build_call(CompiledKnowledgeBase& kb, const std::string& file, const Expr& call,
                     FunctionEntry* functions, const BuildOptions& options) {
  try {
    NetworkBuilder builder(kb, functions, options);
    builder.set_file(file);
    // Built straight into `kb`, which owns the returned expression. After a failure the nodes made
    // so far stay there, linked to nothing.
    return CallBuild{builder.top_level_call(call), std::nullopt};
  } catch (BuildFailure& failure) {
    return CallBuild{nullptr, std::move(failure.error)};
  }
}

BuildResult build_knowledge_base(const std::vector<SourceUnit>& units, FunctionEntry* functions) {
  BuildResult result;
  auto kb = std::make_unique<CompiledKnowledgeBase>();
  try {
    // One builder serves all units, in the order given, so rules from different files share nodes.
    // At the first error the partial knowledge base is destroyed and result.kb stays null.
    NetworkBuilder builder(*kb, functions);
    for (const SourceUnit& unit : units) builder.build(unit);
  } catch (BuildFailure& failure) {
    result.error = std::move(failure.error);
    return result;
  }
  result.kb = std::move(kb);
  return result;
}

namespace {

// The whole file into `*text`, or why it could not be read. Every read is checked: a file that
// opens but cannot be read (a directory, an I/O error) must not compile as an empty source.
std::optional<std::string> read_source(const std::string& path, std::string* text) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    // Running out of memory is not reported as a fault of the file.
    if (errno == ENOMEM) core::out_of_memory();
    return "cannot open the file (" + std::string(std::strerror(errno)) + ")";
  }
  const int error = core::read_rest(in, *text);
  std::fclose(in);
  if (error != 0) return "cannot read the file (" + std::string(std::strerror(error)) + ")";
  return std::nullopt;
}

}  // namespace

BuildResult compile_files(const std::vector<std::string>& paths) {
  std::vector<SourceUnit> units;
  // All files are read and parsed before anything is built, and the first failure ends the work. A
  // read error names the path but no line.
  for (const std::string& path : paths) {
    std::string text;
    if (std::optional<std::string> failure = read_source(path, &text)) {
      return BuildResult{nullptr, CompileError{path + ": " + *failure}};
    }
    ParseResult parsed = parse_source(path, text);
    if (parsed.error) return BuildResult{nullptr, parsed.error};
    units.push_back(std::move(*parsed.unit));
  }
  // The scanner interned every token in the running table; none of it is kept.
  core::remove_ephemeral_symbols();
  return build_knowledge_base(units, knowledge::system_function_list());
}

}  // namespace dorva::language
