// The indexed engine against the plain full-scan reference: random rule bases (joins on one or
// several variables, repeated variables, multi-field segments, negation, ~, |, predicates,
// salience, retracting actions) over random assert, retract and run sequences. Every step's
// agenda (rule and basis ids, not-markers included, in order), every firing, everything printed
// to "werror" (predicates that fail on a word print once per evaluation) and the final fact list
// must be the same.
#include "engine/inference/match_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/knowledge_base.h"
#include "engine/text/router.h"
#include "language/network_builder.h"
#include "language/world.h"
#include "language/rule_parser.h"
#include "tests/engine/core/capture_router.h"
#include "tests/engine/inference/engine_fixture.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::testing {
namespace {

// Writes random rule bases as source text, compiles each one and plays the same random scenario on
// it twice, once per match strategy, then compares the two traces as strings. A seed fixes the
// rule base and, through a second generator started from the same number, the steps of both runs.
// Each run depends on engine state only through the fact count and the agenda, so the runs take
// the same steps until the engines disagree, and the trace shows where that happens. The symbol
// table is swapped for every rule base and put back afterwards.
class Random {
 public:
  // The shifts in next() map a zero state to zero for good, so the 1 is added to give seed 0 a
  // usable start. The multiplication spreads neighbouring seeds apart.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Needs n above zero. Through it, pick() needs a non-empty list, which callers check first for
  // the lists that can be empty.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  uint32_t state_;
};

// Relations and their value counts; m takes one to three values and is matched with $?.
struct Relation {
  const char* name;
  int values;  // 0: variable length
};
// The order matters: fact_pattern() draws from the first three entries only, because m needs a
// variable number of values, while pattern() and random_fact() draw from all four.
const std::vector<Relation> kRelations = {{"p", 2}, {"q", 2}, {"r", 1}, {"m", 0}};
// The word a and the string "a" share their text but differ in type, so matching by text alone
// would show up as a difference.
const std::vector<std::string> kConstants = {"0", "1", "2", "a", "b", "\"a\""};

// One rule of the random rule base, written in the rule language.
class RuleWriter {
 public:
  // `salience`: the rule's own, instead of a random one shared with others.
  RuleWriter(Random& random, int number, std::optional<int> salience = std::nullopt)
      : random_(random), number_(number), fixed_salience_(salience) {}

  std::string write() {
    std::string text = "(defrule R" + std::to_string(number_);
    const int salience = fixed_salience_.value_or(random_.below(4) - 1);
    if (salience != 0) text += " (declare (salience " + std::to_string(salience) + "))";
    const int patterns = 1 + random_.below(random_.chance(20) ? 4 : 3);
    std::vector<std::string> binders;
    for (int i = 0; i < patterns; ++i) {
      const bool negated = random_.chance(i == 0 ? 10 : 25);
      text += "\n  ";
      if (negated) {
        text += "(not " + pattern(true, i == 0) + ")";
      } else if (random_.chance(30)) {
        const std::string binder = "?f" + std::to_string(i);
        binders.push_back(binder);
        text += binder + " <- " + pattern(false, i == 0);
      } else {
        text += pattern(false, i == 0);
      }
    }
    text += "\n  =>";
    for (int a = random_.below(3); a > 0; --a) {
      if (!binders.empty() && random_.chance(35)) {
        text += "\n  (retract " + random_.pick(binders) + ")";
      } else {
        text += "\n  (assert " + fact_pattern() + ")";
      }
    }
    return text + ")\n";
  }

 private:
  // Uses only variables bound by positive patterns, so an action never names one that is unbound.
  std::string value() {
    if (!single_.empty() && random_.chance(60)) return random_.pick(single_);
    return random_.pick(kConstants);
  }
  // An asserted fact made of constants and bound variables.
  std::string fact_pattern() {
    if (!multi_.empty() && random_.chance(30)) {
      return "(m " + random_.pick(multi_) + (random_.chance(50) ? " " + value() : "") + ")";
    }
    const Relation& relation = kRelations[static_cast<size_t>(random_.below(3))];
    std::string text = std::string("(") + relation.name;
    for (int k = 0; k < relation.values; ++k) text += " " + value();
    return text + ")";
  }

  std::string new_variable() { return "?v" + std::to_string(variables_++); }

  // A predicate on ?x, possibly reading a variable bound earlier. ">" and "<" print an error
  // when given a word.
  std::string predicate(const std::string& x, const std::vector<std::string>& earlier) {
    const std::string other =
        !earlier.empty() && random_.chance(50) ? random_.pick(earlier) : random_.pick(kConstants);
    static const std::vector<std::string> functions = {">", "<", "eq", "neq"};
    return ":(" + random_.pick(functions) + " " + x + " " + other + ")";
  }

  // One single field of a pattern.
  std::string field(std::vector<std::string>& local) {
    // Includes variables introduced earlier in the same pattern, so a pattern such as (p ?v0 ?v0)
    // can arise and test equality within one fact.
    std::vector<std::string> known = single_;
    known.insert(known.end(), local.begin(), local.end());
    const int kind = random_.below(100);
    if (kind < 15) return random_.pick(kConstants);
    if (kind < 20) return "~" + random_.pick(kConstants);
    if (kind < 25) return random_.pick(kConstants) + "|" + random_.pick(kConstants);
    if (kind < 35) return "?";
    // With no variable known yet, this range falls through to a new variable; that is the usual
    // way a rule gets its first one.
    if (kind < 65 && !known.empty()) {
      const std::string& v = random_.pick(known);
      if (random_.chance(12)) return "~" + v;
      if (random_.chance(12)) return v + "&" + predicate(v, known);
      return v;
    }
    const std::string v = new_variable();
    local.push_back(v);
    // The known list was copied before v was added, so this predicate compares v with an earlier
    // variable or a constant, never with itself.
    if (random_.chance(15)) return v + "&" + predicate(v, known);
    if (random_.chance(10)) return v + "&~" + random_.pick(kConstants);
    return v;
  }

  std::string pattern(bool negated, bool first) {
    std::vector<std::string> local;
    std::vector<std::string> local_multi;
    const Relation& relation = kRelations[static_cast<size_t>(random_.below(4))];
    std::string text = std::string("(") + relation.name;
    if (relation.values > 0) {
      for (int k = 0; k < relation.values; ++k) text += " " + field(local);
    } else {
      // (m ...): one or two multi-field elements and single fields.
      const int elements = 1 + random_.below(3);
      bool has_multi = false;
      for (int k = 0; k < elements; ++k) {
        // The first element always spans several fields, because m facts vary in length; each
        // later one does so with a chance of 30 percent.
        if (!has_multi || random_.chance(30)) {
          has_multi = true;
          if (!(negated && first) && !multi_.empty() && random_.chance(40)) {
            // Taken from earlier patterns only, so this joins two facts on a whole segment, which
            // may be empty.
            text += " " + random_.pick(multi_);
          } else if (random_.chance(50)) {
            text += " $?";
          } else {
            const std::string v = "$?w" + std::to_string(variables_++);
            local_multi.push_back(v);
            text += " " + v;
          }
        } else {
          text += " " + field(local);
        }
      }
    }
    // Variables of a negated pattern are known only inside it.
    if (!negated) {
      single_.insert(single_.end(), local.begin(), local.end());
      multi_.insert(multi_.end(), local_multi.begin(), local_multi.end());
    }
    return text + ")";
  }

  Random& random_;
  int number_;
  std::optional<int> fixed_salience_;
  // Shared by ?v and $?w names, so no number is used twice within a rule.
  int variables_ = 0;
  std::vector<std::string> single_;
  std::vector<std::string> multi_;
};

std::string random_rule_base(Random& random) {
  std::string text;
  const int rules = 2 + random.below(5);
  for (int i = 0; i < rules; ++i) text += RuleWriter(random, i).write();
  return text;
}

// A fact of random values; numbers include -0, which equals 0.
core::Fact* random_fact(Random& random) {
  const Relation& relation = kRelations[static_cast<size_t>(random.below(4))];
  const int values = relation.values > 0 ? relation.values : 1 + random.below(3);
  core::Fact* fact = inference::create_fact(values + 1);
  fact->fields[0] = {core::kWord, {.symbol = core::add_symbol(relation.name)}};
  for (int k = 1; k <= values; ++k) {
    core::FieldElement& f = fact->fields[k];
    // Of seven equal cases, one gives -0, two a number from 0 to 2, one the string "a" and three a
    // word. So few values make duplicates and joins frequent.
    switch (random.below(7)) {
      case 0:
        f = {core::kNumber, {.number = -0.0f}};
        break;
      case 1:
      case 2:
        f = {core::kNumber, {.number = static_cast<float>(random.below(3))}};
        break;
      case 3:
        f = {core::kString, {.symbol = core::add_symbol("a")}};
        break;
      default:
        f = {core::kWord, {.symbol = core::add_symbol(random.below(2) == 0 ? "a" : "b")}};
        break;
    }
  }
  return fact;
}

std::string agenda_text() {
  std::string text;
  for (const auto* a = inference::agenda_head(); a != nullptr; a = a->next) {
    text += std::string(" ") + a->rule_name + "(" + ids(a->basis) + ")";
  }
  return text;
}

std::string fact_text(const core::Fact* fact) {
  std::string text = std::to_string(fact->id) + ":";
  for (int i = 0; i < fact->field_count; ++i) {
    const core::FieldElement& f = fact->fields[i];
    text += " ";
    if (f.type == core::kNumber) {
      const std::string number = core::format_number(f.value.number);
      // Keeps the sign of -0 visible. If (r -0) is in the list and (r 0) is dropped as its
      // duplicate, the trace shows which form was kept.
      text += std::signbit(f.value.number) && number[0] != '-' ? "-" + number : number;
    } else {
      const std::string quote = f.type == core::kString ? "\"" : "";
      text += quote + core::symbol_text(f.value.symbol) + quote;
    }
  }
  return text;
}

// Runs one scenario with one strategy and returns everything it showed.
std::string run_scenario(const inference::KnowledgeBase& kb, uint32_t seed,
                         inference::MatchStrategy strategy) {
  inference::set_match_strategy(strategy);
  inference::install_knowledge_base(kb);
  CaptureRouter capture({"werror", "stdout"});
  inference::reset_engine();
  Random random(seed);
  std::string trace;
  for (int step = 0; step < 80; ++step) {
    // Few live facts, so that joins without a shared variable stay small.
    const int op = inference::fact_count() >= 16 ? 60 : random.below(100);
    if (op < 50) {
      core::Fact* fact = random_fact(random);
      const std::string text = fact_text(fact);
      // Cuts off the id, the colon and the space, since a fact has no number of its own before it
      // is asserted. The text is taken first because a duplicate yields no fact to describe.
      trace += "assert " + text.substr(text.find(':') + 2);
      if (inference::assert_fact(fact) == nullptr) trace += " (duplicate)";
    } else if (op < 72) {
      const int count = inference::fact_count();
      if (count == 0) continue;
      core::Fact* fact = inference::next_fact(nullptr);
      // Moves at most count - 1 places from the first fact, so the walk cannot run off the end.
      for (int k = random.below(count); k > 0; --k) fact = inference::next_fact(fact);
      trace += "retract " + std::to_string(fact->id);
      inference::retract_fact(fact);
      inference::flush_retracted_facts();
    } else {
      for (int k = 1 + random.below(3); k > 0 && inference::agenda_head() != nullptr; --k) {
        // Read before the run, because firing uses up the activation and its basis. Firing one
        // rule at a time puts each firing into the trace in order.
        const inference::Activation* next = inference::agenda_head();
        trace += std::string("fire ") + next->rule_name + "(" + ids(next->basis) + ") ";
        inference::run_rules(1);
      }
    }
    trace += "\n  agenda" + agenda_text() + "\n";
    if (const std::string errors = capture.text("werror"); !errors.empty()) {
      trace += "  werror " + errors + "\n";
      // Cleared so that the next step reports only its own errors; a predicate evaluated once too
      // often is then pinned to the step that caused it.
      capture.clear();
    }
  }
  for (const core::Fact* f = inference::next_fact(nullptr); f != nullptr;
       f = inference::next_fact(const_cast<core::Fact*>(f))) {
    trace += fact_text(f) + "\n";
  }
  inference::reset_engine();
  // A reset seeds rules that begin with a negated pattern again, so the memories and the agenda
  // are emptied after it. Otherwise matches would outlive this run and later the network itself.
  inference::clear_join_memories(kb.pattern_root);
  inference::clear_agenda();
  return trace;
}

class FullScanReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    io::init_standard_routers();
    core::install_function_list(knowledge::system_function_list());
    table_ = core::symbol_table();
  }
  void TearDown() override {
    // Returns to the indexed strategy and installs an empty network, so the engine keeps no
    // pointers into a knowledge base that the test has destroyed.
    inference::set_match_strategy(inference::MatchStrategy::kIndexed);
    inference::install_knowledge_base({nullptr, nullptr, nullptr, core::function_list()});
  }
  core::HashNode** table_ = nullptr;
};

TEST_F(FullScanReferenceTest, IndexedEngineShowsWhatTheFullScanShows) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    Random random(seed);
    const std::string source = random_rule_base(random);
    language::ParseResult parsed = language::parse_source("random.dvr", source);
    ASSERT_TRUE(parsed.unit) << parsed.error->message << "\n" << source;
    core::remove_ephemeral_symbols();  // the scanner's tokens, before the table is replaced
    language::BuildResult built =
        language::build_knowledge_base({*parsed.unit}, knowledge::system_function_list());
    ASSERT_TRUE(built.kb) << built.error->message << "\n" << source;
    const inference::KnowledgeBase kb = built.kb->roots();
    const std::string reference = run_scenario(kb, seed, inference::MatchStrategy::kFullScan);
    const std::string indexed = run_scenario(kb, seed, inference::MatchStrategy::kIndexed);
    // The compiled table goes with the knowledge base.
    core::remove_ephemeral_symbols();
    core::install_symbol_table(table_);
    ASSERT_EQ(indexed, reference) << "seed " << seed << "\n" << source;
  }
}

}  // namespace
}  // namespace dorva::testing

namespace dorva::testing {
namespace {

// Rules joining a running world: a random program loaded whole before the facts (the full-scan
// reference) against the same rules defined one at a time after them, each primed from working
// memory, with rules defined and undefined in between (and one of the program's rules undefined
// at the end, missing from the reference). The whole agenda, every firing and the facts after
// the run must be the same.

// The facts of a partial match (not-markers are numbered differently in the two worlds).
std::string fact_ids(const inference::PartialMatch* pm) {
  std::string text;
  for (int i = 0; i < pm->count; ++i) {
    if (pm->elements[i].id() < 0) continue;
    text += (text.empty() ? "" : ",") + std::to_string(pm->elements[i].id());
  }
  return text;
}

// The agenda, first to last: each activation's rule and facts.
std::string agenda_in_order() {
  std::string text;
  for (const auto* a = inference::agenda_head(); a != nullptr; a = a->next) {
    text += std::string(a->rule_name) + "(" + fact_ids(a->basis) + ")\n";
  }
  return text;
}

struct Program {
  std::vector<std::string> rules;  // R0, R1, ... in order
  std::vector<std::string> decoys;
  int undefined = -1;  // the rule undefined at the end, or -1
  int facts = 0;
};

Program random_program(uint32_t seed, bool own_saliences) {
  Random random(seed);
  Program program;
  const int rules = 2 + random.below(5);
  for (int i = 0; i < rules; ++i) {
    program.rules.push_back(
        RuleWriter(random, i, own_saliences ? std::optional<int>(i * 3 - 5) : std::nullopt)
            .write());
    program.decoys.push_back(random.chance(40) ? RuleWriter(random, 90 + i).write() : "");
  }
  if (random.chance(40)) program.undefined = random.below(rules);
  program.facts = 3 + random.below(12);
  return program;
}

// A rule that keeps lengthening an (m ...) fact makes the multi-field splits (and the reference's
// scans) grow without bound; the run stops there, alike in both worlds.
bool too_long() {
  for (const core::Fact* f = inference::next_fact(nullptr); f != nullptr;
       f = inference::next_fact(const_cast<core::Fact*>(f))) {
    if (f->field_count > 6) return true;
  }
  return false;
}

// What a world shows: the agenda, then (with `run`) up to 40 firings and the facts.
std::string observe(bool run) {
  std::string trace = agenda_in_order();
  if (!run) return trace;
  for (int k = 0; k < 40 && inference::agenda_head() != nullptr && !too_long(); ++k) {
    const inference::Activation* next = inference::agenda_head();
    trace += std::string("fire ") + next->rule_name + "(" + fact_ids(next->basis) + ")\n";
    inference::run_rules(1);
  }
  for (const core::Fact* f = inference::next_fact(nullptr); f != nullptr;
       f = inference::next_fact(const_cast<core::Fact*>(f))) {
    trace += fact_text(f) + "\n";
  }
  return trace;
}

void assert_random_facts(uint32_t seed, int count) {
  Random random(seed * 31 + 7);
  for (int i = 0; i < count; ++i) inference::assert_fact(random_fact(random));
}

void define(language::World& world, const std::string& text) {
  language::TopLevelParse parsed = language::parse_top_level("typed", text);
  ASSERT_FALSE(parsed.error) << parsed.error->message;
  ASSERT_EQ(parsed.forms.size(), 1u);
  core::remove_ephemeral_symbols();
  auto error = world.define_rule("typed", parsed.forms[0].rule);
  ASSERT_FALSE(error) << error->message << "\n" << text;
}

// The rules loaded before the reset and the facts (the network is then dorva-kbc's: see
// world_test), run by the full-scan reference; the program's undefined rule goes after the facts.
// It was there while the facts were asserted, as in the other world: what it left in the
// network's order (the place of the pattern nodes and joins it made first) is the same in both.
std::string loaded_first(const Program& program, uint32_t seed, bool run) {
  inference::set_match_strategy(inference::MatchStrategy::kFullScan);
  std::string trace;
  {
    language::World world;
    CaptureRouter capture({"werror", "stdout"});
    for (const std::string& rule : program.rules) define(world, rule);
    world.reset();
    assert_random_facts(seed, program.facts);
    if (program.undefined >= 0) {
      EXPECT_TRUE(world.undefine_rule("R" + std::to_string(program.undefined)));
    }
    capture.clear();
    trace = observe(run);
    trace += "werror " + capture.text("werror") + "\n";
    world.clear();
  }
  inference::set_match_strategy(inference::MatchStrategy::kIndexed);
  return trace;
}

std::string one_at_a_time(const Program& program, uint32_t seed, bool run) {
  language::World world;
  CaptureRouter capture({"werror", "stdout"});
  world.reset();
  assert_random_facts(seed, program.facts);
  // A predicate shared by two rules is evaluated again when the second is primed: only what the
  // run prints is compared.
  for (std::size_t i = 0; i < program.rules.size(); ++i) {
    if (!program.decoys[i].empty()) {
      define(world, program.decoys[i]);
      EXPECT_TRUE(world.undefine_rule("R" + std::to_string(90 + i)));
    }
    define(world, program.rules[i]);
  }
  if (program.undefined >= 0) {
    EXPECT_TRUE(world.undefine_rule("R" + std::to_string(program.undefined)));
  }
  capture.clear();
  std::string trace = observe(run);
  trace += "werror " + capture.text("werror") + "\n";
  world.clear();
  return trace;
}

// The reference test's set-up; the table goes back in place at the end as well.
class RulesJoiningTest : public FullScanReferenceTest {
 protected:
  void TearDown() override {
    core::remove_ephemeral_symbols();
    core::install_symbol_table(table_);
    FullScanReferenceTest::TearDown();
  }
};

// Saliences shared by several rules (the agenda's order among them is then the order in which
// the assertions' walks made the activations) and saliences of each rule's own.
TEST_F(RulesJoiningTest, RulesDefinedOneAtATimeRunAsIfLoadedFirst) {
  for (const bool own_saliences : {false, true}) {
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
      const Program program = random_program(seed, own_saliences);
      const std::string reference = loaded_first(program, seed, true);
      const std::string primed = one_at_a_time(program, seed, true);
      std::string source;
      for (const std::string& r : program.rules) source += r;
      ASSERT_EQ(primed, reference) << "seed " << seed << " undefined R" << program.undefined
                                   << "\n" << source;
    }
  }
}

}  // namespace
}  // namespace dorva::testing
