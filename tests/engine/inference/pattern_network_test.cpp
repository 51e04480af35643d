// Pattern network traversal: field tests, multi-field splits with their marker lists, and
// the element-to-field mapping that every variable access relies on.
#include "engine/inference/pattern_network.h"

#include <string>
#include <vector>

#include "engine/inference/match_memory.h"
#include "tests/engine/inference/engine_fixture.h"

namespace dorva::testing {
namespace {

using inference::element_to_field;
using inference::FieldSpan;
using inference::Marker;

std::string markers_text(const Marker* m) {
  std::string text;
  for (; m != nullptr; m = m->next) {
    text += "(" + std::to_string(m->element) + " " + std::to_string(m->begin) + " " +
            std::to_string(m->end) + ")";
  }
  return text;
}

// The marker lists of an end node's alpha entries, newest first.
std::vector<std::string> alpha_markers(const PatternNode* end) {
  std::vector<std::string> lists;
  inference::scan_alpha(end, [&](inference::PartialMatch* pm) {
    lists.push_back(markers_text(pm->elements->markers));
  });
  return lists;
}

TEST(ElementToField, MapsElementsThroughMarkers) {
  // (a $? b $? c) matched against (a x y b c): first segment 2..3, second empty at 5.
  Marker second{4, 5, 4, nullptr};
  Marker first{2, 2, 3, &second};
  struct Case {
    int element;
    FieldSpan expected;
  };
  const Case cases[] = {
      {1, {1, 1, false}}, {2, {2, 2, true}},  {3, {4, 1, false}},
      {4, {5, 0, true}},  {5, {5, 1, false}},
  };
  for (const Case& c : cases) {
    const FieldSpan got = element_to_field(&first, c.element);
    EXPECT_EQ(got.position, c.expected.position) << "element " << c.element;
    EXPECT_EQ(got.length, c.expected.length) << "element " << c.element;
    EXPECT_EQ(got.multi_field, c.expected.multi_field) << "element " << c.element;
  }
  EXPECT_EQ(element_to_field(nullptr, 3).position, 3);
}

class PatternNetworkTest : public EngineFixture {};

TEST_F(PatternNetworkTest, MultiFieldSplitsGiveOneEntryPerWayWithItsMarkers) {
  PatternNode* two_multi = pattern({C("a"), Multi(), Multi()});
  PatternNode* middle = pattern({C("m"), Multi(), C("b")});
  install();

  assert_text("a x y");
  // First element tries 0, 1, 2 fields; the last one takes the rest. Newest entry first.
  EXPECT_EQ(alpha_markers(two_multi),
            (std::vector<std::string>{"(2 2 3)(3 4 3)", "(2 2 2)(3 3 3)", "(2 2 1)(3 2 3)"}));

  assert_text("m x y b");
  assert_text("m b");
  assert_text("m x");  // no final b: no match
  EXPECT_EQ(alpha_markers(middle), (std::vector<std::string>{"(2 2 1)", "(2 2 3)"}));

  // Three alpha entries mean three match cells; retracting removes every one.
  inference::retract_fact(inference::find_fact_by_id(0));
  EXPECT_TRUE(alpha_markers(two_multi).empty());
  inference::flush_retracted_facts();
}

TEST_F(PatternNetworkTest, FieldCountMustBeConsumedExactly) {
  PatternNode* end = pattern({C("a"), Any(), Any()});
  install();
  assert_text("a 1");
  assert_text("a 1 2 3");
  EXPECT_EQ(end->alpha, nullptr);
  assert_text("a 1 2");
  EXPECT_EQ(memory_size(end->alpha), 1);
  EXPECT_EQ(end->alpha->elements->markers, nullptr);  // no multi-field, no marker list
}

TEST_F(PatternNetworkTest, SharedPrefixAndConstantTests) {
  PatternNode* one = pattern({C("x"), C("1"), Any()});
  PatternNode* two = pattern({C("x"), C("2"), Any()});
  PatternNode* word_one = pattern({C("x"), C("'1"), Any()});
  ASSERT_EQ(one->last_level->last_level->last_level, two->last_level->last_level->last_level);  // x
  install();

  core::Fact* fact = assert_text("x 2 5");
  EXPECT_EQ(one->alpha, nullptr);
  EXPECT_EQ(memory_size(two->alpha), 1);
  EXPECT_EQ(word_one->alpha, nullptr);  // the number 2 / word 1 distinction holds per type
  ASSERT_NE(fact->match_list, nullptr);
  EXPECT_EQ(fact->match_list->node, two);
  EXPECT_EQ(fact->match_list->next, nullptr);
  assert_text("x '1 5");
  EXPECT_EQ(one->alpha, nullptr);
  EXPECT_EQ(memory_size(word_one->alpha), 1);
  // The transient mark of a matched constant never survives a traversal.
  for (const PatternNode* n = root_->next_level; n != nullptr; n = n->same_level) {
    EXPECT_EQ(n->type, inference::kSingleFieldNode);
  }
}

TEST_F(PatternNetworkTest, CompositeAndGeneralTests) {
  // (t ~red&~blue ?n&:(>= ?n 3))
  PatternNode* end = pattern({C("t"),
                              Check(call("&&", {call("(notconstant)", {word("red")}),
                                                call("(notconstant)", {word("blue")})}),
                                    "~red&~blue"),
                              Check(call(">=", {call("(get_field)", {index(3)}), num(3)}), ">=3")});
  // (u a|b $? ?x) with ?x equal to element 2: (eq_field) after the multi-field segment
  PatternNode* same = pattern(
      {C("u"),
       Check(call("||", {call("(constant)", {word("a")}), call("(constant)", {word("b")})}), "a|b"),
       Multi(), Check(call("(eq_field)", {index(4), index(2)}), "=2")});
  install();

  for (const char* text : {"t red 5", "t blue 5", "t green 2", "t green 3", "t green 9"}) {
    assert_text(text);
  }
  EXPECT_EQ(memory_size(end->alpha), 2);

  for (const char* text : {"u a x y a", "u b b", "u c c", "u a x b"}) assert_text(text);
  EXPECT_EQ(memory_size(same->alpha), 2);
}

TEST_F(PatternNetworkTest, GetFieldReadsMultiFieldElementAsRange) {
  // (v $? ?n) where ?n must equal the multi-field's length.
  PatternNode* end = pattern({C("v"), Multi(),
                              Check(call("eq", {call("(get_field)", {index(3)}),
                                                call("length", {call("(get_field)", {index(2)})})}),
                                    "=len")});
  install();
  assert_text("v a b 2");  // yes, with the segment a b
  assert_text("v a b 3");  // no split gives a length of 3
  assert_text("v 0");      // yes, with an empty segment
  EXPECT_EQ(alpha_markers(end), (std::vector<std::string>{"(2 2 1)", "(2 2 3)"}));
}

TEST_F(PatternNetworkTest, OneAlphaEntryFeedsEveryJoinOfThePattern) {
  PatternNode* end = pattern({C("p")});
  rule("R1", 0, {{end}});
  rule("R2", 0, {{end}});
  rule("R3", 0, {{end}});
  install();
  assert_text("p");
  EXPECT_EQ(memory_size(end->alpha), 1);
  EXPECT_EQ(agenda_names(), "R1 R2 R3");  // join list newest first, each activation on top
}

}  // namespace
}  // namespace dorva::testing
