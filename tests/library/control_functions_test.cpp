/*
 * Runs the control functions if, while, progn, call, halt and bind as expression trees through the
 * evaluator. A test builds nodes with call(), evaluates them with eval(), then checks the returned
 * value, the marks left by the arguments that were evaluated, the text sent to "werror" and the
 * halt flag. Marks, flag and bind list are shared by the whole process: the fixture resets them
 * between tests, and a test that goes on after a halt clears the flag itself.
 */
#include "library/control_functions.h"

#include <gtest/gtest.h>

#include "engine/inference/agenda.h"
#include "tests/library/library_fixture.h"

namespace dorva::testing {
namespace {

// "countdown": 1 while its counter is positive (counting it down), then 0.
int countdown_left = 0;
// The decrement happens on every call, even at zero, so a test sets countdown_left just before
// use: from 3 the calls give 1, 1, 1, 0 and leave -1.
double countdown() { return countdown_left-- > 0 ? 1.0 : 0.0; }

class Control : public LibraryTest {
 protected:
  // Not in the function list: countdown_call() points its node straight at this entry. The letter
  // 'f' has to agree with the fn_f wrapper, which takes a function returning a double.
  core::FunctionEntry countdown_entry_{"countdown", "countdown", 'f', core::fn_f(countdown),
                                       nullptr};
  core::ExprNode* countdown_call() { return build_.call(&countdown_entry_, {}); }
};

TEST_F(Control, IfChoosesByTheConditionsValueField) {
  struct Case {
    const char* label;
    core::ExprNode* expression;
    const char* chosen;  // the word returned, or null for the number 0
  };
  // Only a zero value selects the else branch. -0.5 counts as true, so the condition is not cut to
  // an integer first, and a word counts as true even when it is nil. A condition that returns
  // nothing counts as false.
  const Case cases[] = {
      {"(if 1 then)", call("if", {num(1), word("then")}), "then"},
      {"(if 0 then else)", call("if", {num(0), word("then"), word("else")}), "else"},
      {"(if 0 then)", call("if", {num(0), word("then")}), nullptr},
      {"(if -0.5 then else)", call("if", {num(-0.5f), word("then"), word("else")}), "then"},
      {"(if word then else)", call("if", {word("nil"), word("then"), word("else")}), "then"},
      {"(if \"\" then else)", call("if", {str(""), word("then"), word("else")}), "then"},
      {"(if (nothing) then else)", call("if", {nothing_call(), word("then"), word("else")}),
       "else"},
      {"(if (< 1 2) then else)",
       call("if", {call("<", {num(1), num(2)}), word("then"), word("else")}), "then"},
  };
  for (const Case& c : cases) {
    const core::Value v = eval(c.expression);
    if (c.chosen == nullptr) {
      EXPECT_EQ(v.type, core::kNumber) << c.label;
      EXPECT_EQ(v.value.number, 0.0f) << c.label;
    } else {
      EXPECT_EQ(v.type, core::kWord) << c.label;
      EXPECT_EQ(text_of(v), c.chosen) << c.label;
    }
  }
  // Checked once after all rows: neither a missing else branch nor a condition without a value is
  // reported as an error.
  EXPECT_EQ(capture_.text("werror"), "");
}

// mark returns 1, so the first call leaves "c" and "t"; the second has condition 0 and leaves "e".
// Evaluating the other branch as well would add a letter to "cte".
TEST_F(Control, IfEvaluatesOnlyTheChosenBranch) {
  eval(call("if", {mark_call("c"), mark_call("t"), mark_call("e")}));
  eval(call("if", {num(0), mark_call("t"), mark_call("e")}));
  EXPECT_EQ(marks(), "cte");
}

TEST_F(Control, IfWithAWrongArgumentCountDoesNotHalt) {
  // One argument is just below the accepted two or three, four is just above. Both give the number
  // 0 and a message but leave the halt flag alone, unlike most argument errors tested here.
  for (core::ExprNode* e : {call("if", {num(1)}), call("if", {num(1), num(2), num(3), num(4)})}) {
    capture_.clear();
    const core::Value v = eval(e);
    EXPECT_EQ(v.type, core::kNumber);
    EXPECT_EQ(v.value.number, 0.0f);
    EXPECT_EQ(capture_.text("werror"), "Wrong number of arguments to if\n");
    EXPECT_FALSE(core::halt_requested());
  }
}

// begin and end are indexes into the fact's fields and mean nothing without it, so if has to pass
// on origin together with the range 1..3.
TEST_F(Control, IfHandsOnAMultiFieldResultWithItsFact) {
  const core::Value v = eval(call("if", {num(1), test_call(&mf_b_tail_)}));
  EXPECT_EQ(v.type, core::kMultiField);
  EXPECT_EQ(v.origin, &facts().fact_b);
  EXPECT_EQ(v.begin, 1);
  EXPECT_EQ(v.end, 3);
}

TEST_F(Control, WhileLoopsUntilTheConditionFailsOrTheHaltFlag) {
  // Three true conditions give three marks; the fourth evaluation returns 0 and ends the loop.
  countdown_left = 3;
  core::Value v = eval(call("while", {countdown_call(), mark_call("x")}));
  EXPECT_EQ(marks(), "xxx");
  EXPECT_EQ(v.type, core::kNumber);
  EXPECT_EQ(v.value.number, 0.0f);

  // A condition that stays true and an action that halts: the action runs once.
  marks().clear();
  // The condition never turns false, so only the halt flag can end this loop; without that check
  // the test would hang.
  eval(call("while", {num(1), call("progn", {mark_call("y"), call("halt")})}));
  EXPECT_EQ(marks(), "y");
  // Cleared so that the flag seen after the next loop can only come from the missing action.
  core::set_halt(0);

  // A missing action is reported and ends the loop instead of spinning.
  capture_.clear();
  v = eval(call("while", {num(1)}));
  EXPECT_TRUE(core::halt_requested());
  EXPECT_EQ(capture_.text("werror"),
            "Function runknown received a request from function while for argument #2 which is "
            "non-existent\n");
  EXPECT_EQ(v.value.number, 0.0f);
}

TEST_F(Control, PrognReturnsTheLastValueAndStopsAtHalt) {
  // Without arguments progn returns the word "word", not a number or an empty value.
  core::Value v = eval(call("progn"));
  EXPECT_EQ(v.type, core::kWord);
  EXPECT_EQ(text_of(v), "word");

  v = eval(call("progn", {mark_call("a"), mark_call("b"), str("last")}));
  EXPECT_EQ(marks(), "ab");
  EXPECT_EQ(v.type, core::kString);
  EXPECT_EQ(text_of(v), "last");

  marks().clear();
  // halt is the first argument, so neither mark is evaluated, and the result is the number 0
  // instead of the value of the last argument reached.
  v = eval(call("progn", {call("halt"), mark_call("a"), mark_call("b")}));
  EXPECT_EQ(marks(), "");
  EXPECT_EQ(v.type, core::kNumber);
  EXPECT_EQ(v.value.number, 0.0f);
}

TEST_F(Control, CallEvaluatesEveryArgumentAndCountsThem) {
  core::Value v = eval(call("call", {mark_call("a"), mark_call("b"), mark_call("c")}));
  EXPECT_EQ(marks(), "abc");
  EXPECT_EQ(v.value.number, 3.0f);

  // An empty call is an error that halts, although its result, 0, is also the true count of its
  // arguments.
  v = eval(call("call"));
  EXPECT_EQ(v.value.number, 0.0f);
  EXPECT_EQ(capture_.text("werror"), "ERROR: Function call expected at least 1 argument(s)\n");
  EXPECT_TRUE(core::halt_requested());
}

TEST_F(Control, HaltSetsTheFlagEvenWithArguments) {
  eval(call("halt"));
  EXPECT_TRUE(core::halt_requested());
  EXPECT_EQ(capture_.text("werror"), "");

  // Without this reset the flag from the first halt would hide whether the call with a surplus
  // argument sets it too.
  core::set_halt(0);
  const core::Value v = eval(call("halt", {num(1)}));
  EXPECT_TRUE(core::halt_requested());
  EXPECT_EQ(v.type, core::kNoValue);
  EXPECT_EQ(capture_.text("werror"), "ERROR: Function halt expected exactly 0 argument(s)\n");
}

TEST_F(Control, BindKeepsOneEntryPerNameWithTheLatestValue) {
  // The node is kept because find_binding() looks a name up by its symbol, not by its text.
  core::ExprNode* name = word("x");
  core::Value v = eval(call("bind", {name, num(5)}));
  EXPECT_EQ(v.type, core::kNumber);
  EXPECT_EQ(v.value.number, 5.0f);

  // A new node with the same text: it must reach the existing entry for x and replace both its
  // type and its value.
  v = eval(call("bind", {word("x"), str("second")}));
  EXPECT_EQ(v.type, core::kString);
  EXPECT_EQ(text_of(v), "second");

  eval(call("bind", {word("y"), num(1)}));
  const inference::BindEntry* x = inference::find_binding(name->value.symbol);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->type, core::kString);
  EXPECT_STREQ(core::symbol_text(x->value.symbol), "second");
  ASSERT_NE(x->next, nullptr);  // y follows x: one entry for x, in order of first binding
  EXPECT_STREQ(core::symbol_text(x->next->name), "y");
  EXPECT_EQ(x->next->next, nullptr);
}

// The binding refers to the fact and the range 1..3 inside it, just as the returned value does.
TEST_F(Control, BindOfAMultiFieldKeepsItsFactAndRange) {
  core::ExprNode* name = word("m");
  const core::Value v = eval(call("bind", {name, test_call(&mf_b_tail_)}));
  EXPECT_EQ(v.type, core::kMultiField);
  EXPECT_EQ(v.origin, &facts().fact_b);
  const inference::BindEntry* m = inference::find_binding(name->value.symbol);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, core::kMultiField);
  EXPECT_EQ(m->origin, &facts().fact_b);
  EXPECT_EQ(m->begin, 1);
  EXPECT_EQ(m->end, 3);
}

TEST_F(Control, BindNeedsAWordOrStringName) {
  const core::Value v = eval(call("bind", {num(3), num(5)}));
  EXPECT_TRUE(core::halt_requested());
  EXPECT_EQ(v.value.number, 0.0f);
  EXPECT_EQ(capture_.text("werror"),
            "Function bind expected argument #1 to be of type word or string\n");
  // The number 3 is not turned into the name "3": the call fails before an entry is made.
  EXPECT_EQ(inference::find_binding(core::add_symbol("3")), nullptr);
}

}  // namespace
}  // namespace dorva::testing
