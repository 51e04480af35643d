// A world of the rule language that changes while it runs: the state behind the top level.
//
// One knowledge base is installed for the world's whole life and grows and shrinks as rules and
// deffacts are defined, redefined and undefined; working memory and the agenda persist between
// commands. A construct is defined whole or not at all: it is checked aside first, so one with
// an error leaves nothing behind (a redefinition with an error leaves the old rule in place). A
// rule defined while facts exist is primed from working memory (engine/inference/rule_changes.h).
//
// The world uses the running symbol table, so it must be made after the engine is started
// (language::start_engine) and only one may exist at a time. Typed calls are built into a
// throw-away knowledge base and evaluated at once; what their evaluation interns is ephemeral
// and goes with the next reclamation, as after a firing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/expression.h"
#include "engine/inference/rule_changes.h"
#include "language/network_builder.h"
#include "language/rule_parser.h"

namespace dorva::language {

class World {
 public:
  struct RuleEntry {
    Rule source;
    inference::RulePart part;
  };

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Defines (or redefines, keeping its place in the listing order at the end) a rule; `file`
  // names its source in messages.
  std::optional<CompileError> define_rule(const std::string& file, const Rule& rule);
  // Appends a deffacts record; its facts are asserted by the next reset.
  std::optional<CompileError> define_deffacts(const std::string& file,
                                              const DeffactsSource& deffacts);
  // False when no rule has that name.
  bool undefine_rule(const std::string& name);

  // Rules in the order they were defined.
  const std::vector<std::unique_ptr<RuleEntry>>& rules() const { return rules_; }
  const RuleEntry* find_rule(const std::string& name) const;
  const std::vector<std::string>& deffacts_names() const { return deffacts_names_; }
  // The installed knowledge base's roots (to dump it, say).
  inference::KnowledgeBase roots() const { return kb_->roots(); }

  // Empties working memory and the agenda and asserts the deffacts.
  void reset();
  // Forgets every rule, deffacts and fact.
  void clear();
  // At most `limit` firings (negative: no limit); the number fired.
  long run(long limit);

  // Builds a typed call (or a constant) and evaluates it; `result` gets its value.
  std::optional<CompileError> evaluate(const std::string& file, const Expr& expr,
                                       core::Value* result);
  // What a typed call leaves for reclamation (its ephemeral symbols, facts it retracted).
  void reclaim();

 private:
  void install();

  core::HashNode** symbol_table_;
  std::unique_ptr<CompiledKnowledgeBase> kb_;
  // Calls built for one evaluation; kept until the next reclamation.
  std::unique_ptr<CompiledKnowledgeBase> scratch_;
  std::vector<std::unique_ptr<RuleEntry>> rules_;
  std::vector<std::string> deffacts_names_;
};

}  // namespace dorva::language
