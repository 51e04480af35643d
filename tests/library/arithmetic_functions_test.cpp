/*
 * Evaluates calls of the arithmetic, comparison, logic, identity and type functions and compares
 * the value, the error text, the halt flag and the arguments evaluated. Each test builds a table
 * of cases and hands it to check(), which resets the captured output, the marks and the halt flag
 * before every evaluation, so that no case sees traces of the one before. An argument made by
 * mark_call leaves its letter behind when it is evaluated, which shows where a function stops
 * reading its arguments.
 */
#include "library/arithmetic_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/library/library_fixture.h"

namespace dorva::testing {
namespace {

constexpr const char* kNonNumeric = " received a non-numeric argument\n";

// For "+" this gives "Function + received a non-numeric argument" and a newline.
std::string non_numeric(const std::string& name) { return "Function " + name + kNonNumeric; }

struct NumericCase {
  const char* label;
  core::ExprNode* expression;
  float expected;
  std::string werror;  // everything printed to "werror"
  std::string marks;   // which "mark" arguments were evaluated, in order
};

class Arithmetic : public LibraryTest {
 protected:
  // Runs after the whole table has been built, so the expressions exist before the first reset and
  // are evaluated only here.
  void check(const std::vector<NumericCase>& cases) {
    for (const NumericCase& c : cases) {
      capture_.clear();
      marks().clear();
      core::set_halt(0);
      const core::Value v = eval(c.expression);
      EXPECT_EQ(v.type, core::kNumber) << c.label;
      // Compared exactly, without a tolerance, because the rounding to single precision is itself
      // under test.
      EXPECT_EQ(v.value.number, c.expected) << c.label;
      EXPECT_EQ(capture_.text("werror"), c.werror) << c.label;
      // Error text and halt go together: a case that expects a message must also halt, and one
      // without a message must not.
      EXPECT_EQ(core::halt_requested(), !c.werror.empty()) << c.label;
      EXPECT_EQ(marks(), c.marks) << c.label;
    }
  }
};

TEST_F(Arithmetic, OperatorsRoundEveryStepToSinglePrecision) {
  // Without arguments + and - give 0, * and / give 1. A single argument comes back unchanged, so
  // (- 5) is 5 and not -5. Longer calls work from left to right: (- 10 3 2.5) goes through 7 to
  // 4.5, and (/ 100 4 5) through 25 to 5. From 16777216, which is 2 to the 24th, floats are 2
  // apart, so adding 1 falls halfway and rounds back to the same value.
  check({
      {"(+)", call("+"), 0.0f, "", ""},
      {"(*)", call("*"), 1.0f, "", ""},
      {"(-)", call("-"), 0.0f, "", ""},
      {"(/)", call("/"), 1.0f, "", ""},
      {"(+ 0.1 0.2)", call("+", {num(0.1f), num(0.2f)}), 0.1f + 0.2f, "", ""},
      // A running double sum would give 16777218; rounding after each step keeps 16777216.
      {"(+ 16777216 1 1)", call("+", {num(16777216.0f), num(1), num(1)}), 16777216.0f, "", ""},
      {"(* 3 0.5 4)", call("*", {num(3), num(0.5f), num(4)}), 6.0f, "", ""},
      {"(- 5)", call("-", {num(5)}), 5.0f, "", ""},
      {"(- 10 3 2.5)", call("-", {num(10), num(3), num(2.5f)}), 4.5f, "", ""},
      {"(/ 7)", call("/", {num(7)}), 7.0f, "", ""},
      {"(/ 1 3)", call("/", {num(1), num(3)}), 1.0f / 3.0f, "", ""},
      {"(/ 100 4 5)", call("/", {num(100), num(4), num(5)}), 5.0f, "", ""},
      {"nested (+ 1 (* 2 3))", call("+", {num(1), call("*", {num(2), num(3)})}), 7.0f, "", ""},
  });
}

TEST_F(Arithmetic, BadArgumentsReportAndCountAsZero) {
  // A bad argument is reported and then used as 0, once for each bad argument, so (- a b) reports
  // twice. In (/ 8 a) that zero becomes the divisor, which adds the division message after the
  // first one. A division by zero gives 1. In (< 1 x) the comparison becomes 1 < 0, which is
  // false.
  check({
      {"(+ 1 a)", call("+", {num(1), word("a")}), 1.0f, non_numeric("+"), ""},
      // Every argument of + and * is evaluated, also after a bad one.
      {"(* 2 \"x\" (mark m))", call("*", {num(2), str("x"), mark_call("m")}), 0.0f,
       non_numeric("*"), "m"},
      {"(- a b)", call("-", {word("a"), word("b")}), 0.0f, non_numeric("-") + non_numeric("-"), ""},
      // Division stops at the zero divisor: later arguments are not evaluated.
      {"(/ 8 0 (mark m))", call("/", {num(8), num(0), mark_call("m")}), 1.0f,
       "Attempt to divide by zero\n", ""},
      {"(/ 8 a)", call("/", {num(8), word("a")}), 1.0f,
       non_numeric("/") + "Attempt to divide by zero\n", ""},
      {"(< 1 x)", call("<", {num(1), word("x")}), 0.0f, non_numeric("<"), ""},
  });
}

TEST_F(Arithmetic, ComparisonsChainOrHoldTheFirstValue) {
  // The ordering functions compare each argument with the one before it, while = and != compare
  // with the first: (!= 1 2 1) is false because the third value equals the first, although
  // neighbours differ. Calls with fewer than two arguments are true, but a single argument is
  // still evaluated, as its mark shows. The first pair that fails ends the call, so in (> 1 2
  // (mark m)) the mark is not reached.
  check({
      {"(<)", call("<"), 1.0f, "", ""},
      {"(< (mark m))", call("<", {mark_call("m")}), 1.0f, "", "m"},
      {"(< 1 2 2)", call("<", {num(1), num(2), num(2)}), 0.0f, "", ""},
      {"(<= 1 2 2)", call("<=", {num(1), num(2), num(2)}), 1.0f, "", ""},
      {"(> 3 2 1)", call(">", {num(3), num(2), num(1)}), 1.0f, "", ""},
      {"(>= 3 3 4)", call(">=", {num(3), num(3), num(4)}), 0.0f, "", ""},
      {"(> 1 2 (mark m))", call(">", {num(1), num(2), mark_call("m")}), 0.0f, "", ""},
      {"(= 1 2 2)", call("=", {num(1), num(2), num(2)}), 0.0f, "", ""},
      {"(= 2 2 2.0)", call("=", {num(2), num(2), num(2.0f)}), 1.0f, "", ""},
      {"(!= 1 2 1)", call("!=", {num(1), num(2), num(1)}), 0.0f, "", ""},
      {"(!= 1 2 3)", call("!=", {num(1), num(2), num(3)}), 1.0f, "", ""},
      {"(= 5)", call("=", {num(5)}), 1.0f, "", ""},
  });
}

TEST_F(Arithmetic, LogicStopsAsSoonAsTheResultIsKnown) {
  // The result is 1 or 0 and not the deciding argument, so (or 0 3 (mark m)) gives 1. The function
  // not looks at its first argument alone, and without any it gives 0. A bad argument counts as 0
  // here too, which makes (not a) true.
  check({
      {"(not)", call("not"), 0.0f, "", ""},
      {"(not 0)", call("not", {num(0)}), 1.0f, "", ""},
      {"(! 5 (mark m))", call("!", {num(5), mark_call("m")}), 0.0f, "", ""},
      {"(and)", call("and"), 1.0f, "", ""},
      {"(and 1 0 (mark m))", call("and", {num(1), num(0), mark_call("m")}), 0.0f, "", ""},
      {"(&& (mark m) 2)", call("&&", {mark_call("m"), num(2)}), 1.0f, "", "m"},
      {"(or)", call("or"), 0.0f, "", ""},
      {"(or 0 3 (mark m))", call("or", {num(0), num(3), mark_call("m")}), 1.0f, "", ""},
      {"(|| 0 0)", call("||", {num(0), num(0)}), 0.0f, "", ""},
      // The message names the function's own symbol whichever alias was used.
      {"(not a)", call("not", {word("a")}), 1.0f, non_numeric("!"), ""},
      {"(and a)", call("and", {word("a")}), 0.0f, non_numeric("&&"), ""},
      {"(or \"s\")", call("or", {str("s")}), 0.0f, non_numeric("||"), ""},
  });
}

TEST_F(Arithmetic, IdentityComparesTypesSymbolsAndMultiFieldElements) {
  // No arguments give 0, and a single one gives 1 for both eq and neq. Later arguments are
  // compared with the first, so (neq a b a) is false. The type counts as well as the value: the
  // word a differs from the string "a". Multi-field values are equal when their length and
  // elements agree, even if they come from different facts, whereas fact addresses are equal only
  // for the same fact.
  check({
      {"(eq)", call("eq"), 0.0f, "", ""},
      {"(neq)", call("neq"), 0.0f, "", ""},
      {"(eq x)", call("eq", {word("x")}), 1.0f, "", ""},
      {"(neq x)", call("neq", {word("x")}), 1.0f, "", ""},
      {"(eq a a a)", call("eq", {word("a"), word("a"), word("a")}), 1.0f, "", ""},
      {"(eq a a b)", call("eq", {word("a"), word("a"), word("b")}), 0.0f, "", ""},
      {"(eq a \"a\")", call("eq", {word("a"), str("a")}), 0.0f, "", ""},
      {"(eq 1 1.0)", call("eq", {num(1), num(1.0f)}), 1.0f, "", ""},
      {"(eq 1 a)", call("eq", {num(1), word("a")}), 0.0f, "", ""},
      {"(neq a b c)", call("neq", {word("a"), word("b"), word("c")}), 1.0f, "", ""},
      {"(neq a b a)", call("neq", {word("a"), word("b"), word("a")}), 0.0f, "", ""},
      {"(eq (+ 1 2) 3)", call("eq", {call("+", {num(1), num(2)}), num(3)}), 1.0f, "", ""},
      {"eq of equal spans in two facts", call("eq", {test_call(&mf_a_), test_call(&mf_b_tail_)}),
       1.0f, "", ""},
      {"eq of spans differing in an element's type",
       call("eq", {test_call(&mf_a_), test_call(&mf_c_)}), 0.0f, "", ""},
      {"eq of spans of different length", call("eq", {test_call(&mf_a_), test_call(&mf_a_short_)}),
       0.0f, "", ""},
      {"neq of equal spans", call("neq", {test_call(&mf_b_tail_), test_call(&mf_a_)}), 0.0f, "",
       ""},
      {"eq of one fact's address", call("eq", {test_call(&address_a_), test_call(&address_a_)}),
       1.0f, "", ""},
      {"eq of two facts' addresses", call("eq", {test_call(&address_a_), test_call(&address_b_)}),
       0.0f, "", ""},
      {"(eq 0 (nothing))", call("eq", {num(0), nothing_call()}), 0.0f, "", ""},
  });
}

TEST_F(Arithmetic, TypePredicatesTakeExactlyOneArgument) {
  // A multi-field value is not a number. A wrong number of arguments gives 0, reports an error and
  // halts, so it differs from an ordinary "no" only by the message and the flag.
  check({
      {"(wordp a)", call("wordp", {word("a")}), 1.0f, "", ""},
      {"(wordp \"a\")", call("wordp", {str("a")}), 0.0f, "", ""},
      {"(stringp \"a\")", call("stringp", {str("a")}), 1.0f, "", ""},
      {"(stringp 1)", call("stringp", {num(1)}), 0.0f, "", ""},
      {"(numberp 1)", call("numberp", {num(1)}), 1.0f, "", ""},
      {"(numberp (mf-a))", call("numberp", {test_call(&mf_a_)}), 0.0f, "", ""},
      {"(wordp)", call("wordp"), 0.0f, "ERROR: Function wordp expected exactly 1 argument(s)\n",
       ""},
      {"(numberp 1 2)", call("numberp", {num(1), num(2)}), 0.0f,
       "ERROR: Function numberp expected exactly 1 argument(s)\n", ""},
  });
}

}  // namespace
}  // namespace dorva::testing
