// The fact list: numbering, duplicates, symbol counts, the fact-changing actions and the
// string-to-fact conversion.
#include "engine/inference/fact_list.h"

#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/match_memory.h"
#include "tests/engine/inference/engine_fixture.h"

namespace dorva::testing {
namespace {

using core::Fact;
using inference::assert_fact;
using inference::fact_count;
using inference::find_fact_by_id;

// "a x 3 \"s\"" for a fact (strings quoted, numbers formatted).
std::string fact_text(const Fact* fact) {
  std::string text;
  for (int i = 0; i < fact->field_count; ++i) {
    const core::FieldElement& f = fact->fields[i];
    if (i > 0) text += " ";
    if (f.type == core::kNumber) {
      text += core::format_number(f.value.number);
    } else if (f.type == core::kString) {
      text += "\"" + std::string(core::symbol_text(f.value.symbol)) + "\"";
    } else {
      text += core::symbol_text(f.value.symbol);
    }
  }
  return text;
}

std::string all_facts() {
  std::string text;
  for (Fact* f = inference::next_fact(nullptr); f != nullptr; f = inference::next_fact(f)) {
    text += "f" + std::to_string(f->id) + "(" + fact_text(f) + ")";
  }
  return text;
}

class FactListTest : public EngineFixture {
 protected:
  void evaluate(ExprNode* call_node) {
    core::Value v = core::no_value();
    core::evaluate_expression(call_node, &v);
  }
};

TEST_F(FactListTest, NumbersAcceptedFactsAndDropsExactDuplicates) {
  install();
  const struct {
    const char* fact;
    int id;  // -1: dropped as a duplicate
  } cases[] = {
      {"a b", 0},  {"a b", -1},    {"b a", 1},  {"x 1", 2},
      {"x '1", 3}, {"x \"1\"", 4}, {"x 1", -1}, {"x 1.0", -1},
      {"x", 5},    {"x 1 1", 6},   {"z -0", 7}, {"z 0", -1},  // -0 equals 0
  };
  for (const auto& c : cases) {
    Fact* fact = assert_text(c.fact);
    EXPECT_EQ(fact != nullptr ? fact->id : -1, c.id) << c.fact;
  }
  EXPECT_EQ(fact_count(), 8);

  inference::reset_engine();
  EXPECT_EQ(fact_count(), 0);
  EXPECT_EQ(assert_text("a b")->id, 0);  // numbering restarts after reset
}

// Thousands of asserts and retracts of a few hundred distinct facts, so that both indexes of the
// fact list grow and shift entries back many times: an assert is dropped exactly when an equal
// fact is in the list, a retracted fact is refused a second time, and a kept pointer of a
// reclaimed fact is refused with its old id.
TEST_F(FactListTest, IndexesAgreeWithTheFactListUnderChurn) {
  install();
  std::map<std::string, Fact*> present;  // text with -0 written as 0 → fact
  std::vector<std::pair<Fact*, int32_t>> reclaimed;
  unsigned state = 7;
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
  for (int step = 0; step < 6000; ++step) {
    const unsigned r = next();
    if (r % 3 != 0 || present.empty()) {
      const unsigned v = next();
      const std::string number = (v & 1) != 0 ? "-" + std::to_string(v % 9) : std::to_string(v % 9);
      const std::string text =
          std::string(v % 4 == 0 ? "f" : "g") + " " + number + " " + std::to_string(v % 37);
      const std::string key =
          text.substr(0, 2) + (number == "-0" ? "0" : number) + text.substr(text.rfind(' '));
      Fact* fact = assert_text(text);
      ASSERT_EQ(fact == nullptr, present.count(key) == 1) << step << " " << text;
      if (fact != nullptr) present[key] = fact;
    } else {
      auto it = present.begin();
      std::advance(it, next() % present.size());
      Fact* fact = it->second;
      const int32_t id = fact->id;
      ASSERT_TRUE(inference::retract_fact(fact)) << step;
      ASSERT_FALSE(inference::retract_fact(fact)) << step;
      inference::flush_retracted_facts();
      present.erase(it);
      reclaimed.emplace_back(fact, id);
    }
    ASSERT_EQ(fact_count(), static_cast<int>(present.size())) << step;
  }
  for (const auto& [fact, id] : reclaimed)
    EXPECT_FALSE(inference::retract_fact_if_current(fact, id));
  EXPECT_EQ(fact_count(), static_cast<int>(present.size()));
}

TEST_F(FactListTest, FactsHoldTheirSymbolsUntilReclaimed) {
  install();
  core::HashNode* s = core::add_symbol("fact-list-symbol");
  auto make = [&] {
    Fact* f = inference::create_fact(2);
    f->fields[0] = {core::kWord, {.symbol = core::add_symbol("held")}};
    f->fields[1] = {core::kString, {.symbol = s}};
    return f;
  };
  Fact* fact = assert_fact(make());
  EXPECT_EQ(s->count, 1);
  EXPECT_EQ(assert_fact(make()), nullptr);  // the duplicate takes no count
  EXPECT_EQ(s->count, 1);
  ASSERT_TRUE(inference::retract_fact(fact));
  EXPECT_FALSE(inference::retract_fact(fact));  // second retract within the firing
  EXPECT_EQ(s->count, 1);                       // still readable
  EXPECT_EQ(fact_text(fact), "held \"fact-list-symbol\"");
  inference::flush_retracted_facts();
  EXPECT_EQ(s->count, 0);
}

// Other code (the tutor's token records) may keep a fact pointer past the firing that retracted
// it. A second retract of a reclaimed fact must be refused without reading the returned record,
// whose field array link now belongs to the pool's free list.
TEST_F(FactListTest, RetractOfAReclaimedFactIsRefusedWithoutReadingIt) {
  install();
  Fact* kept = assert_text("a 1");
  Fact* gone = assert_text("a 2");
  ASSERT_TRUE(inference::retract_fact(gone));
  inference::flush_retracted_facts();
  EXPECT_FALSE(inference::retract_fact(gone));
  EXPECT_EQ(all_facts(), "f0(a 1)");
  ASSERT_TRUE(inference::retract_fact(kept));
  inference::flush_retracted_facts();
  EXPECT_FALSE(inference::retract_fact(kept));
  EXPECT_EQ(fact_count(), 0);
}

// The pool hands a reclaimed record to the next fact, so a kept pointer can come to name a newer
// fact; with the id kept beside it, the stale holder is refused and the newer fact stays.
TEST_F(FactListTest, RetractIfCurrentRefusesARecordReusedByANewerFact) {
  install();
  Fact* old_fact = assert_text("a 1");
  const int32_t old_id = old_fact->id;
  ASSERT_TRUE(inference::retract_fact(old_fact));
  inference::flush_retracted_facts();
  Fact* newer = assert_text("b 2");
  ASSERT_EQ(newer, old_fact);  // the same record, reused
  EXPECT_FALSE(inference::retract_fact_if_current(old_fact, old_id));
  EXPECT_EQ(all_facts(), "f1(b 2)");
  EXPECT_TRUE(inference::retract_fact_if_current(newer, newer->id));
  EXPECT_FALSE(inference::retract_fact_if_current(newer, 1));  // already retracted this firing
  inference::flush_retracted_facts();
  EXPECT_FALSE(inference::retract_fact_if_current(newer, 1));
  EXPECT_EQ(fact_count(), 0);
}

TEST_F(FactListTest, RetractTakesIdsAndReportsMissingOnes) {
  install();
  for (const char* text : {"a 0", "a 1", "a 2", "a 3"}) assert_text(text);
  CaptureRouter capture;
  evaluate(call("retract", {num(2.9f), index(0), num(7), num(0), num(1e20f)}));
  EXPECT_EQ(all_facts(), "f1(a 1)f3(a 3)");
  // Fact 0 was retracted by the index; asking again finds no fact 0. A number beyond any id is
  // reported as written, not as whatever its conversion to an integer would give.
  EXPECT_EQ(capture.text("werror"),
            "Fact 7 does not exist\nFact 0 does not exist\nFact 1.0000e+20 does not exist\n");
  EXPECT_FALSE(core::halt_requested());
  inference::flush_retracted_facts();
}

TEST_F(FactListTest, AssertActionsCopyAndSpliceFields) {
  install();
  // The partial match of (a $? z) against (a x y z), and against (a z) with an empty segment.
  Fact* full = assert_text("a x y z");
  Fact* empty = assert_text("a z");
  inference::Marker two{2, 2, 3, nullptr};
  inference::Marker none{2, 2, 1, nullptr};
  const struct {
    Fact* fact;
    inference::Marker* markers;
    const char* function;
    std::vector<ExprNode*> args;
    const char* expected;  // the newest fact afterwards
  } cases[] = {
      {full, &two, "slow_assert", {word("b"), get_var(1, 2), get_var(1, 3)}, "b x y z"},
      {empty, &none, "slow_assert", {word("c"), get_var(1, 2), get_var(1, 3)}, "c z"},
      {full, &two, "slow_assert", {word("d"), call("(get_end)", {index(1), index(3)})}, "d y z"},
      {empty, &none, "slow_assert", {get_var(1, 2)}, "d y z"},  // nothing to assert
      {full, &two, "assert", {word("e"), get_var(1, 3), call("+", {num(1), num(2)})}, "e z 3"},
      {full, &two, "assert", {str("s"), num(1.5f), word("w")}, "\"s\" 1.5 w"},
  };
  for (const auto& c : cases) {
    inference::BindingElement element{.fact = c.fact, .markers = c.markers};
    inference::PartialMatch basis{};
    basis.elements = &element;
    basis.count = 1;
    inference::set_current_partial_match(&basis, nullptr);
    ExprNode* action = call(c.function);
    ExprNode** link_to = &action->args;
    for (ExprNode* a : c.args) {
      *link_to = a;
      link_to = &a->next_arg;
    }
    evaluate(action);
    inference::set_current_partial_match(nullptr, nullptr);
    Fact* newest = nullptr;
    for (Fact* f = inference::next_fact(nullptr); f != nullptr; f = inference::next_fact(f)) {
      newest = f;
    }
    EXPECT_EQ(fact_text(newest), c.expected) << c.function << " " << c.expected;
  }
}

TEST_F(FactListTest, StringToFactKeepsPunctuationAsStrings) {
  install();
  Fact* fact = inference::string_to_fact("(word 3 \"a string\")");
  ASSERT_NE(fact, nullptr);
  ASSERT_EQ(fact->field_count, 5);
  EXPECT_EQ(fact->fields[0].type, core::kString);
  EXPECT_EQ(fact->fields[1].type, core::kWord);
  EXPECT_EQ(fact->fields[2].type, core::kNumber);
  EXPECT_EQ(fact->fields[3].type, core::kString);
  EXPECT_EQ(fact->fields[4].type, core::kString);
  EXPECT_EQ(fact_text(fact), "\"(\" word 3 \"a string\" \")\"");
  EXPECT_EQ(fact->id, 0);
  EXPECT_EQ(fact_count(), 0);  // built, not asserted
  inference::return_fact(fact);
  EXPECT_EQ(inference::string_to_fact("   "), nullptr);
  Fact* again = inference::string_to_fact("again");  // the router was closed
  ASSERT_NE(again, nullptr);
  inference::return_fact(again);
}

}  // namespace
}  // namespace dorva::testing
