/*
 * Keeps one installed knowledge base in step with the rules and deffacts defined so far. A
 * definition is built into that base and then handed to the inference engine, whose agenda, facts
 * and join memories are reached through free functions rather than held as members. Typed calls
 * are built into a separate scratch base that lives until reclaim(), which also follows each reset
 * and run.
 */
#include "language/world.h"

#include <algorithm>

#include "engine/core/evaluator.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::language {

namespace {

core::FunctionEntry* functions() { return knowledge::system_function_list(); }

// Only the rules joining an idle network may share joins (see rule_changes.h).
BuildOptions kept_options() {
  // The idle test is made on each call, so ask for the options at the moment of building and do
  // not keep them.
  return BuildOptions{BuildOptions::kEngineKept, inference::network_is_idle()};
}

}  // namespace

World::World() : symbol_table_(core::symbol_table()) { install(); }

// The body runs before the members are destroyed, so the engine's state is emptied while the
// network held by kb_ still exists.
World::~World() {
  inference::clear_agenda();
  inference::remove_all_facts();
  if (kb_ != nullptr) inference::clear_join_memories(*kb_->root_link());
}

void World::install() {
  // The assignment destroys the former base, so engine state that depends on it must already be
  // gone; clear() sees to that, and the constructor has no former base.
  kb_ = std::make_unique<CompiledKnowledgeBase>();
  kb_->use_symbol_table(symbol_table_);
  kb_->use_functions(functions());
  inference::install_knowledge_base(kb_->roots());
}

std::optional<CompileError> World::define_rule(const std::string& file, const Rule& rule) {
  if (auto error = check_rule(file, rule, functions())) return error;
  // Removal cannot be undone, so the check must stay above it; from here on there is no error
  // return.
  undefine_rule(rule.name);
  auto entry = std::make_unique<RuleEntry>();
  entry->source = rule;
  add_rule(*kb_, file, rule, functions(), kept_options(), &entry->part);
  inference::install_pattern_network(*kb_->root_link());
  // Priming needs the part filled by add_rule and the pattern network installed again with the new
  // rule in it.
  inference::prime_rule(entry->part);
  rules_.push_back(std::move(entry));
  return std::nullopt;
}

std::optional<CompileError> World::define_deffacts(const std::string& file,
                                                   const DeffactsSource& deffacts) {
  if (auto error = add_deffacts(*kb_, file, deffacts, functions(), kept_options())) return error;
  inference::set_deffacts_list(kb_->first_deffacts());
  deffacts_names_.push_back(deffacts.name);
  return std::nullopt;
}

bool World::undefine_rule(const std::string& name) {
  auto found = std::find_if(rules_.begin(), rules_.end(),
                            [&](const auto& r) { return r->source.name == name; });
  if (found == rules_.end()) return false;
  // The part lives in the entry, so the rule leaves the network before erase frees it.
  inference::remove_rule((*found)->part, kb_->root_link());
  inference::install_pattern_network(*kb_->root_link());
  rules_.erase(found);
  return true;
}

const World::RuleEntry* World::find_rule(const std::string& name) const {
  for (const auto& r : rules_) {
    if (r->source.name == name) return r.get();
  }
  return nullptr;
}

void World::reset() {
  inference::reset_engine();
  reclaim();
}

void World::clear() {
  inference::clear_agenda();
  inference::remove_all_facts();
  inference::clear_join_memories(*kb_->root_link());
  inference::reset_fact_counter();
  inference::reset_not_marker_counter();
  rules_.clear();
  deffacts_names_.clear();
  scratch_.reset();
  install();
}

long World::run(long limit) {
  const long fired = inference::run_rules(limit);
  reclaim();
  return fired;
}

std::optional<CompileError> World::evaluate(const std::string& file, const Expr& expr,
                                            core::Value* result) {
  *result = core::no_value();
  if (scratch_ == nullptr) {
    scratch_ = std::make_unique<CompiledKnowledgeBase>();
    scratch_->use_symbol_table(symbol_table_);
  }
  CallBuild built = build_call(*scratch_, file, expr, functions(),
                               BuildOptions{BuildOptions::kEngineEphemeral, false});
  if (built.error) return built.error;
  // Cleared before, so that a flag left by earlier work does not cut this call short, and again
  // after, so that an error in it does not leak into what runs next. The result may hold ephemeral
  // symbols: read it before reclaim().
  core::set_halt(0);
  core::evaluate_expression(built.expression, result);
  core::set_halt(0);
  return std::nullopt;
}

void World::reclaim() {
  // Retracted facts and bindings can still refer to symbols, so they go before the ephemeral
  // symbols do.
  inference::flush_retracted_facts();
  inference::clear_bind_list();
  core::remove_ephemeral_symbols();
  scratch_.reset();
}

}  // namespace dorva::language
