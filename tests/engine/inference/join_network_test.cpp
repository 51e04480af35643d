// The join network: variable consistency, negation with not-markers, withdrawal, variable
// access and the internal errors of corrupted networks.
#include "engine/inference/join_network.h"

#include <map>
#include <set>
#include <string>

#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/inference/match_memory.h"
#include "tests/engine/inference/engine_fixture.h"

namespace dorva::testing {
namespace {

using inference::agenda_head;
using inference::find_fact_by_id;
using inference::retract_fact;

class JoinNetworkTest : public EngineFixture {
 protected:
  // Retracts outside a firing, as an action would, and reclaims the fact as the run loop does.
  void retract_id(long id) {
    ASSERT_TRUE(retract_fact(find_fact_by_id(id)));
    inference::flush_retracted_facts();
  }
  // The bases of the agenda, head first: "0,2 1,2".
  static std::string agenda_bases() {
    std::string text;
    for (const auto* a = agenda_head(); a != nullptr; a = a->next) {
      text += (text.empty() ? "" : " ") + ids(a->basis);
    }
    return text;
  }
};

TEST_F(JoinNetworkTest, SharedVariableJoinsInEitherAssertionOrder) {
  PatternNode* a = pattern({C("a"), Any()});
  PatternNode* b = pattern({C("b"), Any()});
  rule("R", 0, {{a}, {b, false, eq_vars(2, 2, 1, 2)}});
  install();
  struct Case {
    std::vector<const char*> facts;
    const char* basis;  // ids of (a 1) and (b 1), in pattern order
  };
  const Case cases[] = {{{"a 1", "b 2", "b 1"}, "0,2"}, {{"b 1", "b 2", "a 1"}, "2,0"}};
  for (const Case& c : cases) {
    inference::reset_engine();
    for (const char* text : c.facts) assert_text(text);
    EXPECT_EQ(agenda_bases(), c.basis);
  }
}

TEST_F(JoinNetworkTest, EqVarsComparesWholeMultiFieldSegments) {
  PatternNode* a = pattern({C("a"), Multi()});
  PatternNode* b = pattern({C("b"), Multi()});
  rule("R", 0, {{a}, {b, false, eq_vars(2, 2, 1, 2)}});
  install();
  for (const char* text : {"a", "a 1 2", "b 1", "b 1 2", "b"}) assert_text(text);
  // (a) with (b), (a 1 2) with (b 1 2); (b 1) matches nothing. Newest first.
  EXPECT_EQ(agenda_bases(), "0,4 1,3");
}

TEST_F(JoinNetworkTest, NegationBlocksAndReleasesWithFreshNotMarkers) {
  PatternNode* p = pattern({C("p")});
  PatternNode* q = pattern({C("q"), Any()});
  std::vector<Join*> joins = rule("N", 0, {{p}, {q, true}});
  install();

  assert_text("p");
  EXPECT_EQ(agenda_bases(), "0,-2");
  assert_text("q 1");
  assert_text("q 2");
  EXPECT_EQ(agenda_bases(), "");
  EXPECT_EQ(joins[1]->beta->negation_count, 2);
  retract_id(1);
  EXPECT_EQ(agenda_bases(), "");  // (q 2) still blocks
  EXPECT_EQ(joins[1]->beta->negation_count, 1);
  retract_id(2);
  EXPECT_EQ(agenda_bases(), "0,-3");  // released with a new not-marker
  EXPECT_EQ(joins[1]->beta->negation_count, -3);
  assert_text("q 3");
  EXPECT_EQ(agenda_bases(), "");
  EXPECT_EQ(joins[1]->beta->negation_count, 1);
}

TEST_F(JoinNetworkTest, NegatedFirstPatternIsSeededAtReset) {
  PatternNode* q = pattern({C("q")});
  PatternNode* r = pattern({C("r")});
  std::vector<Join*> joins = rule("F", 0, {{q, true}, {r}});
  install();
  EXPECT_EQ(joins[0]->negation_state, -2);
  EXPECT_EQ(ids(joins[1]->beta), "-2");

  assert_text("r");
  EXPECT_EQ(agenda_bases(), "-2,0");
  assert_text("q");
  EXPECT_EQ(agenda_bases(), "");
  EXPECT_EQ(joins[1]->beta, nullptr);  // every beta memory below the entry join emptied
  EXPECT_EQ(joins[0]->negation_state, 1);
  retract_id(1);
  EXPECT_EQ(agenda_bases(), "-3,0");
  EXPECT_EQ(joins[0]->negation_state, -3);
}

TEST_F(JoinNetworkTest, RetractingAFactOfTwoPatternsRemovesEveryMatchOnce) {
  PatternNode* a = pattern({C("a"), Any()});
  std::vector<Join*> joins = rule("R", 0, {{a}, {a}});
  install();
  assert_text("a 1");
  assert_text("a 2");
  // (a 2) meets the alpha memory newest first from the left, after joining (a 1) from the right.
  EXPECT_EQ(agenda_bases(), "1,0 1,1 0,1 0,0");
  retract_id(0);
  EXPECT_EQ(agenda_bases(), "1,1");
  EXPECT_EQ(ids(joins[1]->beta), "1");
  EXPECT_EQ(memory_size(a->alpha), 1);
}

TEST_F(JoinNetworkTest, AssertRetractCyclesReuseThePool) {
  PatternNode* a = pattern({C("a"), Any()});
  PatternNode* b = pattern({C("b"), Any()});
  rule("R", 0, {{a}, {b, false, eq_vars(2, 2, 1, 2)}});
  PatternNode* q = pattern({C("q"), Any()});
  rule("N", 0, {{a}, {q, true}});
  install();
  assert_text("b 1");
  auto cycle = [&] {
    core::Fact* fact = assert_text("a 1");
    assert_text("q 9");
    inference::run_rules(-1);  // nothing matches (q 9) positively; N is blocked, R fires
    retract_fact(fact);
    retract_fact(find_fact_by_id(fact->id + 1));
    inference::flush_retracted_facts();
  };
  // Every free list of the pool, whatever records the engine keeps on it.
  auto free_lists = [] {
    std::vector<int> counts;
    for (int size = core::kPoolMinBlock; size <= core::kPoolMaxBlock; ++size) {
      counts.push_back(core::pool_free_count(static_cast<std::size_t>(size)));
    }
    return counts;
  };
  cycle();
  const std::vector<int> after_one = free_lists();
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_EQ(free_lists(), after_one);
}

TEST_F(JoinNetworkTest, ReleaseThatHoldsTheRetractedFactIsDropped) {
  // (a ?x) (not (a ?x)) (c): the fact (a 1) blocks its own partial match. Its retract releases
  // that negation, but the release holds (a 1) and must not reach the join of (c).
  PatternNode* a = pattern({C("a"), Any()});
  PatternNode* c = pattern({C("c")});
  std::vector<Join*> joins = rule("S", 0, {{a}, {a, true, eq_vars(2, 2, 1, 2)}, {c}});
  install();
  assert_text("a 1");
  retract_id(0);
  EXPECT_EQ(joins[2]->beta, nullptr);
  assert_text("c");
  EXPECT_EQ(agenda_bases(), "");
}

TEST_F(JoinNetworkTest, GetBindPrefersTheBindingAndReportsUnboundVariables) {
  PatternNode* a = pattern({C("a"), Any()});
  auto print = [&](ExprNode* value) { return call("printout", {word("t"), value}); };
  auto get_bind = [&](const char* name, int p, int e) {
    return call("(get_bind)", {word(name), index(p), index(e)});
  };
  rule("R", 0, {{a}},
       {print(get_bind("y", 1, 2)), call("bind", {word("y"), num(7)}), print(get_bind("y", 1, 2)),
        print(get_bind("z", -1, -1)), print(str("after"))});
  install();
  CaptureRouter capture;
  assert_text("a 3");
  assert_text("a 4");
  EXPECT_EQ(inference::run_rules(-1), 1);
  EXPECT_EQ(capture.text("stdout"), "47");
  EXPECT_EQ(capture.text("werror"), "Variable z unbound in rule R");
  EXPECT_FALSE(core::halt_requested());
  capture.clear();
  inference::run_rules(-1);
  EXPECT_EQ(capture.text("stdout"), "37");  // the next firing starts with no binding
}

TEST_F(JoinNetworkTest, GetEndAndPointerReadThePartialMatch) {
  PatternNode* a = pattern({C("a"), Multi(), C("z")});
  rule("R", 0, {{a}},
       {call("printout", {word("t"), call("(get_end)", {index(1), index(2)})}),
        // Starting past the last field is an empty range, not a negative length.
        call("printout",
             {word("t"), str(" "), call("length", {call("(get_end)", {index(1), index(9)})})}),
        call("retract", {call("(pointer)", {index(1)})})});
  install();
  CaptureRouter capture;
  assert_text("a x y z");
  inference::run_rules(-1);
  EXPECT_EQ(capture.text("stdout"), "x y z 0");
  EXPECT_EQ(inference::fact_count(), 0);
}

// Corrupted networks and impossible variable references end the program with a report.
class JoinNetworkDeathTest : public JoinNetworkTest {};

TEST_F(JoinNetworkDeathTest, InternalErrors) {
  // The children end through exit(): their unreclaimed records are not leaks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  PatternNode* p = pattern({C("p")});
  PatternNode* q = pattern({C("q")});
  PatternNode* e = pattern({C("e")});
  PatternNode* m = pattern({C("m")});
  std::vector<Join*> n = rule("N", 0, {{p}, {q, true, call("test-flag")}});
  rule("E", 0, {{e, true, call("test-flag")}});
  Join* bad_lhs = join('-', '+', m);
  link(bad_lhs, terminal("M", 0, {}));
  install();
  auto to_stderr = [] { io::set_standard_streams(stderr, nullptr); };

  EXPECT_EXIT((to_stderr(), inference::enter_join(nullptr, n[0], 7)), ::testing::ExitedWithCode(5),
              "ID = 301");
  EXPECT_EXIT((to_stderr(), assert_text("m"), retract_fact(find_fact_by_id(0))),
              ::testing::ExitedWithCode(5), "ID = 601");
  EXPECT_EXIT((to_stderr(), assert_text("e")), ::testing::ExitedWithCode(5), "ID = 602");
  // The join test held no longer when (q) arrived, but holds when it leaves.
  EXPECT_EXIT((to_stderr(), assert_text("p"), assert_text("q"), flag() = 1.0,
               retract_fact(find_fact_by_id(1))),
              ::testing::ExitedWithCode(5), "ID = 603");

  const struct {
    const char* function;
    std::vector<int> refs;
    const char* id;
  } variable_cases[] = {
      {"(pointer)", {3}, "ID = 901"},
      {"(get_var)", {3, 1}, "ID = 902"},
      {"(get_end)", {3, 1}, "ID = 972"},
  };
  assert_text("p");  // partial matches of (p) and a not-marker
  for (const auto& c : variable_cases) {
    ExprNode* access = call(c.function);
    ExprNode** link_to = &access->args;
    for (int r : c.refs) {
      *link_to = index(r);
      link_to = &(*link_to)->next_arg;
    }
    inference::PartialMatch* basis = inference::agenda_head()->basis;
    EXPECT_EXIT((to_stderr(), inference::set_current_partial_match(basis, nullptr),
                 [&] {
                   core::Value v = core::no_value();
                   core::evaluate_expression(access, &v);
                 }()),
                ::testing::ExitedWithCode(5), c.id)
        << c.function;
  }
  ExprNode* bind = call("(get_bind)", {word("v"), index(3), index(1)});
  EXPECT_EXIT((to_stderr(), inference::set_current_partial_match(nullptr, nullptr),
               [&] {
                 core::Value v = core::no_value();
                 core::evaluate_expression(bind, &v);
               }()),
              ::testing::ExitedWithCode(5), "ID = 903");
}

}  // namespace
}  // namespace dorva::testing

namespace dorva::testing {
namespace {

// Random asserts and retracts against a brute-force match: after every step the agenda must
// hold exactly the combinations the facts allow (nothing fires in between).
TEST_F(JoinNetworkTest, AgendaAgreesWithBruteForceUnderRandomChanges) {
  PatternNode* a = pattern({C("a"), Any()});
  PatternNode* b = pattern({C("b"), Any()});
  PatternNode* c = pattern({C("c"), Any()});
  rule("NEG", 0, {{a}, {b, true, eq_vars(2, 2, 1, 2)}, {c, false, eq_vars(3, 2, 1, 2)}});
  rule("ALL", 0, {{a}, {c}});
  rule("FIRST", 0, {{b, true}, {a}});
  install();

  const char* relations[] = {"a", "b", "c"};
  for (unsigned seed = 1; seed <= 5; ++seed) {
    inference::reset_engine();
    std::map<std::string, core::Fact*> present;  // "a 1" → fact
    unsigned state = seed;
    for (int step = 0; step < 300; ++step) {
      state = state * 1103515245u + 12345u;
      const std::string text =
          std::string(relations[(state >> 16) % 3]) + " " + std::to_string((state >> 8) % 3);
      if (auto it = present.find(text); it != present.end()) {
        retract_fact(it->second);
        inference::flush_retracted_facts();
        present.erase(it);
      } else {
        present[text] = assert_text(text);
      }

      auto facts_of = [&](char relation) {
        std::vector<std::pair<int, core::Fact*>> list;  // value, fact
        for (const auto& [t, f] : present) {
          if (t[0] == relation) list.emplace_back(t[2] - '0', f);
        }
        return list;
      };
      std::multiset<std::string> expected;
      const bool any_b = !facts_of('b').empty();
      for (const auto& [va, fa] : facts_of('a')) {
        bool blocked = false;
        for (const auto& [vb, fb] : facts_of('b')) blocked |= vb == va;
        for (const auto& [vc, fc] : facts_of('c')) {
          if (!blocked && vc == va) {
            expected.insert("NEG " + std::to_string(fa->id) + "," + std::to_string(fc->id));
          }
          expected.insert("ALL " + std::to_string(fa->id) + "," + std::to_string(fc->id));
        }
        if (!any_b) expected.insert("FIRST " + std::to_string(fa->id));
      }
      std::multiset<std::string> actual;
      for (const auto* act = agenda_head(); act != nullptr; act = act->next) {
        std::string positive;
        for (int i = 0; i < act->basis->count; ++i) {
          const int32_t id = act->basis->elements[i].id();
          if (id >= 0) positive += (positive.empty() ? "" : ",") + std::to_string(id);
        }
        actual.insert(std::string(act->rule_name) + " " + positive);
      }
      ASSERT_EQ(actual, expected) << "seed " << seed << " step " << step << " " << text;
    }
  }
}

}  // namespace
}  // namespace dorva::testing
