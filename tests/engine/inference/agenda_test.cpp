// The agenda's order and the run loop: limits, halt, and what a firing leaves behind.
#include "engine/inference/agenda.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/match_memory.h"
#include "tests/engine/inference/engine_fixture.h"

namespace dorva::testing {
namespace {

using inference::run_rules;

// Walks the bucket's chain directly, because looking the text up with add_symbol would create the
// very node whose absence is being tested.
bool symbol_exists(const char* text) {
  for (const core::HashNode* n = core::symbol_table()[core::hash_bucket(text)]; n != nullptr;
       n = n->next) {
    if (std::strcmp(n->contents, text) == 0) return true;
  }
  return false;
}

class AgendaTest : public EngineFixture {};

TEST_F(AgendaTest, SalienceOrderWithNewestFirstOnTies) {
  install();
  const struct {
    std::vector<std::pair<const char*, int>> added;
    const char* agenda;
  } cases[] = {
      {{{"A", 0}, {"B", 0}, {"C", 0}}, "C B A"},
      {{{"A", 0}, {"B", 0}, {"H", 10}}, "H B A"},
      {{{"L", -1}, {"A", 0}, {"B", 0}}, "B A L"},
      {{{"H", 10}, {"A", 0}, {"L", -1}, {"B", 0}, {"M", 5}}, "H M B A L"},
  };
  // A new activation goes before those of equal salience. In the last case, B lands ahead of A but
  // behind H, giving H B A L, and M (5) then slots in after H (10).
  for (const auto& c : cases) {
    for (const auto& [name, salience] : c.added) {
      inference::add_activation(name, salience, nullptr, inference::new_partial_match(0));
    }
    EXPECT_EQ(agenda_names(), c.agenda);
    inference::clear_agenda();
  }
}

TEST_F(AgendaTest, LimitCountsFirings) {
  PatternNode* a = pattern({C("a"), Any()});
  rule("R", 0, {{a}});
  install();
  for (const char* text : {"a 1", "a 2", "a 3", "a 4", "a 5"}) assert_text(text);
  // A limit of 0 fires nothing, and -1 further down means no limit. In between, 2 fires the newest
  // facts, ids 4 and 3, and leaves three activations.
  EXPECT_EQ(run_rules(0), 0);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(run_rules(2), 2);
  EXPECT_EQ(log(), "R(4)R(3)");
  EXPECT_EQ(agenda_names(), "R R R");
  EXPECT_EQ(run_rules(-1), 3);
}

TEST_F(AgendaTest, HaltStopsTheActionsButTheFiringIsCleanedUp) {
  PatternNode* a = pattern({C("a"), Any()});
  rule("R", 0, {{a}},
       {call("retract", {call("(pointer)", {index(1)})}), call("halt"), call("test-record")});
  install();
  assert_text("a 1");
  assert_text("a 2");
  // This is the word "a", which both facts hold, so the node survives the retract and its count
  // can still be read.
  core::HashNode* two_holder = inference::find_fact_by_id(1)->fields[0].value.symbol;
  const int count_before = two_holder->count;
  // The halted firing still counts as one, and the run clears the halt flag before returning.
  EXPECT_EQ(run_rules(-1), 1);
  EXPECT_EQ(log(), "");  // the action after halt never ran
  EXPECT_FALSE(core::halt_requested());
  EXPECT_EQ(inference::fact_count(), 1);
  EXPECT_EQ(two_holder->count, count_before - 1);  // the retracted fact was reclaimed
  EXPECT_EQ(agenda_names(), "R");                  // (a 1) waits for the next run
}

TEST_F(AgendaTest, UnstoredSymbolsAndBindingsEndWithTheFiring) {
  PatternNode* a = pattern({C("a")});
  // str-cat builds its text during the firing. The rule's own nodes hold only the parts, so the
  // joined symbol survives only if something stores it, as the asserted fact does.
  auto cat = [&](const char* x, const char* y) { return call("str-cat", {str(x), str(y)}); };
  rule("R", 0, {{a}},
       {call("bind", {word("v"), cat("bound-", "text")}), cat("scratch-", "text"),
        call("assert", {word("kept"), cat("stored-", "text")})});
  install();
  assert_text("a");
  EXPECT_EQ(run_rules(-1), 1);
  EXPECT_FALSE(symbol_exists("scratch-text"));
  EXPECT_FALSE(symbol_exists("bound-text"));
  EXPECT_TRUE(symbol_exists("stored-text"));
  EXPECT_EQ(core::ephemeral_count(), 0);
  // The rule's word node still holds "v", so this look-up finds the existing symbol; only its
  // binding is gone.
  EXPECT_EQ(inference::find_binding(core::add_symbol("v")), nullptr);
}

}  // namespace
}  // namespace dorva::testing
