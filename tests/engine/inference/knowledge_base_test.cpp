// Installation (the primitives the networks need) and reset.
#include "engine/inference/knowledge_base.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/run_state.h"
#include "engine/inference/match_memory.h"
#include "tests/engine/inference/engine_fixture.h"

namespace dorva::testing {
namespace {

// Checks what installing a knowledge base and resetting the engine do, using records and call
// nodes put together by hand. The helpers link everything through raw pointers, so the records and
// arrays stay in deques of the fixture, whose elements keep their address as more are added. The
// deffacts tests write the same facts as call expressions or as flat arrays and compare the
// resulting fact lists. The remaining tests cover the order of the reset functions and the exit
// when a required primitive is absent from the function list.
class KnowledgeBaseTest : public EngineFixture {
 protected:
  inference::Deffacts* deffacts(std::vector<ExprNode*> actions) {
    inference::Deffacts* head = nullptr;
    // Going backwards lets each record point to a successor that already exists, so the list runs
    // in the order of the actions. No actions give a null list.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
      head = &records_.emplace_back(
          inference::Deffacts{"", nullptr, *it, head, nullptr, nullptr, nullptr, 0});
    }
    return head;
  }
  ExprNode* assert_call(std::vector<ExprNode*> fields) {
    ExprNode* n = call("assert");
    // link_to is the address of the pointer to fill next: first the call's args, then the next_arg
    // of the node just added. The chain runs through the nodes themselves, so a node can belong to
    // one argument list at a time.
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
  // Four asserts use three ids: the second (x 1) takes none, so (x 2) is fact 2.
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

// The compact form of a deffacts, beside the assert calls it stands for: both must give the same
// facts in the same order, a halt included (progn stops before its next call, a lone assert does
// not look).
class CompactDeffactsTest : public KnowledgeBaseTest {
 protected:
  using Facts = std::vector<std::vector<ExprNode*>>;

  inference::Deffacts* as_calls(const std::vector<Facts>& records) {
    std::vector<ExprNode*> actions;
    for (const Facts& facts : records) {
      std::vector<ExprNode*> asserts;
      for (const auto& fact : facts) asserts.push_back(assert_call(fact));
      ExprNode* progn = call("progn");
      ExprNode** link_to = &progn->args;
      for (ExprNode* a : asserts) {
        *link_to = a;
        link_to = &a->next_arg;
      }
      // A single fact stays a bare assert, because only progn looks at the halt flag.
      actions.push_back(asserts.size() == 1 ? asserts.front() : progn);
    }
    return deffacts(actions);
  }
  inference::Deffacts* compact(const std::vector<Facts>& records) {
    inference::Deffacts* head = nullptr;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      auto& types = types_.emplace_back();
      auto& values = values_.emplace_back();
      auto& sizes = sizes_.emplace_back();
      // The fields of all facts of a record go into two parallel arrays, and sizes tells where
      // each fact ends. The facts (x 1) (x 1) ("s" -2.5 y) give sizes 2, 2, 3 and seven types and
      // values.
      for (const auto& fact : *it) {
        sizes.push_back(static_cast<int32_t>(fact.size()));
        for (ExprNode* f : fact) {
          types.push_back(f->type);
          values.push_back(f->value);
        }
      }
      // The data pointers are taken after the last push_back, since growth could move the buffers.
      head = &records_.emplace_back(inference::Deffacts{"", nullptr, nullptr, head, types.data(),
                                                        values.data(), sizes.data(),
                                                        static_cast<int32_t>(sizes.size())});
    }
    return head;
  }
  // The fact list after deffacts_reset, the halt flag set before it or not.
  std::string facts_after(inference::Deffacts* list, bool halted) {
    install(list);
    // Emptying the list and restarting the counter makes the ids begin at 0 whatever install left
    // behind.
    inference::remove_all_facts();
    inference::reset_fact_counter();
    // The flag is set around deffacts_reset alone, so installation does not run under it.
    core::set_halt(halted ? 1 : 0);
    inference::deffacts_reset();
    core::set_halt(0);
    std::string text;
    for (core::Fact* f = inference::next_fact(nullptr); f; f = inference::next_fact(f)) {
      text += "f-" + std::to_string(f->id) + "(";
      for (int i = 0; i < f->field_count; ++i) {
        const core::FieldElement& e = f->fields[i];
        // Numbers print with six decimals, and words and strings both print without quotes.
        text += (i ? " " : "") + (e.type == core::kNumber ? std::to_string(e.value.number)
                                                          : std::string(e.value.symbol->contents));
      }
      text += ") ";
    }
    return text;
  }
  std::deque<std::vector<int16_t>> types_;
  std::deque<std::vector<core::Datum>> values_;
  std::deque<std::vector<int32_t>> sizes_;
};

TEST_F(CompactDeffactsTest, AssertsAsTheCallsWouldHaltedOrNot) {
  const std::vector<Facts> records = {
      {{word("one")}},
      {{word("x"), num(1)}, {word("x"), num(1)}, {str("s"), num(-2.5f), word("y")}},
      {{word("x"), num(2)}},
  };
  for (bool halted : {false, true}) {
    const std::string expected = facts_after(as_calls(records), halted);
    EXPECT_EQ(facts_after(compact(records), halted), expected) << "halted " << halted;
  }
  // Halted, the progn of the second record asserts nothing, while the lone asserts around it still
  // run.
  EXPECT_EQ(facts_after(compact(records), true), "f-0(one) f-1(x 2.000000) ");
  EXPECT_EQ(facts_after(compact(records), false),
            "f-0(one) f-1(x 1.000000) f-2(s -2.500000 y) f-3(x 2.000000) ");
}

TEST_F(KnowledgeBaseTest, ResetFunctionsRunFromTheNewest) {
  // The lambdas capture nothing and reach the string through this static pointer. They stay
  // registered after the test, so the pointer is cleared before the local string goes, and later
  // resets append nothing.
  static std::string* calls = nullptr;
  std::string order;
  calls = &order;
  // Registration happens once per process, so repeating the test does not add the functions again.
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
    // Linked only once the vector is complete: growth would move the entries, and until here each
    // copied next still leads into the engine's own list.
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
