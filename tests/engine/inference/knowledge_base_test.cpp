// Installation (the primitives the networks need) and reset.
#include "engine/inference/knowledge_base.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/inference/match_memory.h"
#include "tests/engine/inference/engine_fixture.h"

namespace dorva::testing {
namespace {

class KnowledgeBaseTest : public EngineFixture {
 protected:
  inference::Deffacts* deffacts(std::vector<ExprNode*> actions) {
    inference::Deffacts* head = nullptr;
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
      head = &records_.emplace_back(inference::Deffacts{"", nullptr, *it, head, nullptr, nullptr, 0});
    }
    return head;
  }
  ExprNode* assert_call(std::vector<ExprNode*> fields) {
    ExprNode* n = call("assert");
    ExprNode** link_to = &n->args;
    for (ExprNode* f : fields) {
      *link_to = f;
      link_to = &f->next_arg;
    }
    return n;
  }
  std::deque<inference::Deffacts> records_;
};

TEST_F(KnowledgeBaseTest, ResetAssertsDeffactsInOrderAndSeedsNegatedRules) {
  PatternNode* x = pattern({C("x"), Any()});
  PatternNode* never = pattern({C("never")});
  rule("X", 0, {{x}});
  rule("ALONE", 0, {{never, true}});
  install(
      deffacts({assert_call({word("initial-fact")}),
                call("progn", {assert_call({word("x"), num(1)}), assert_call({word("x"), num(1)}),
                               assert_call({word("x"), num(2)})})}));
  EXPECT_EQ(inference::find_fact_by_id(0)->fields[0].value.symbol,
            core::add_symbol("initial-fact"));
  EXPECT_EQ(inference::find_fact_by_id(2)->fields[1].value.number, 2.0f);  // duplicate closed up
  EXPECT_EQ(inference::fact_count(), 3);
  // ALONE was seeded before the deffacts ran; the facts' activations are above it.
  EXPECT_EQ(agenda_names(), "X X ALONE");
  EXPECT_EQ(ids(inference::agenda_head()->next->next->basis), "-2");

  inference::run_rules(-1);
  inference::reset_engine();  // a second reset starts from the same numbers
  EXPECT_EQ(ids(inference::agenda_head()->next->next->basis), "-2");
  EXPECT_EQ(ids(inference::agenda_head()->basis), "2");
}

TEST_F(KnowledgeBaseTest, ResetFunctionsRunFromTheNewest) {
  static std::string* calls = nullptr;
  std::string order;
  calls = &order;
  static bool registered = false;
  if (!registered) {
    inference::add_reset_function("first", [] {
      if (calls) *calls += "first ";
    });
    inference::add_reset_function("second", [] {
      if (calls) *calls += "second ";
    });
    registered = true;
  }
  install();
  calls = nullptr;
  EXPECT_EQ(order, "second first ");
}

class KnowledgeBaseDeathTest : public KnowledgeBaseTest {};

TEST_F(KnowledgeBaseDeathTest, EveryPrimitiveIsRequired) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  for (const char* name :
       {"(nop)", "(get_var)", "(constant)", "(notconstant)", "(eq_vars)", "(neq_vars)", "&&", "||",
        "eq", "neq", "!", "(eq_field)", "(neq_field)", "(get_field)"}) {
    // A copy of the function list without that name.
    std::vector<core::FunctionEntry> entries;
    for (core::FunctionEntry* e = functions(); e != nullptr; e = e->next) {
      if (std::strcmp(e->name, name) != 0) entries.push_back(*e);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    EXPECT_EXIT((io::set_standard_streams(stderr, nullptr),
                 inference::install_knowledge_base({nullptr, nullptr, nullptr, entries.data()})),
                ::testing::ExitedWithCode(4), "ID = 401")
        << name;
  }
}

}  // namespace
}  // namespace dorva::testing
