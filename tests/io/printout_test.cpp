/*
 * Evaluates printout and fprintout calls and checks the text that reaches a captured channel. The
 * first argument picks the destination and the rest are printed in order. Constants and computed
 * values are printed by different rules, which is why similar text is tried both as a plain
 * argument and as the result of a small function.
 */
#include "io/printout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/library/library_fixture.h"

namespace dorva::testing {
namespace {

core::HashNode* text_quoted() { return core::add_symbol("quoted"); }
core::HashNode* text_crlf() { return core::add_symbol("crlf"); }

class Printout : public LibraryTest {
 protected:
  // Both functions return a symbol through the fn_s wrapper; the code 's' or 'w' is what makes the
  // result a string or a word.
  core::FunctionEntry string_entry_{"a-string", "text_quoted", 's', core::fn_s(text_quoted),
                                    nullptr};
  core::FunctionEntry word_entry_{"a-word", "text_crlf", 'w', core::fn_s(text_crlf), nullptr};
};

TEST_F(Printout, ConstantsPrintAsWrittenEachPieceSeparately) {
  eval(call("printout", {word("t"), str("two words"), num(5), num(-1.5f), word("plain"),
                         word("crlf"), word("tab"), word("vtab"), word("t")}));
  // The first t selects stdout, while the last t prints a newline, just as crlf does.
  const std::vector<std::string> expected = {"two words", "5",  "-1.5", "plain",
                                             "\n",        "\t", "\v",   "\n"};
  EXPECT_EQ(capture_.pieces("stdout"), expected);
  EXPECT_EQ(capture_.text("werror"), "");
  EXPECT_FALSE(core::halt_requested());
}

TEST_F(Printout, ComputedValuesPrintThroughPrintValue) {
  // The same texts as constants above would print bare; computed, the string is quoted and the
  // word crlf is just its letters.
  eval(call("fprintout",
            {word("T"), test_call(&string_entry_), str("|"), test_call(&word_entry_), str("|"),
             test_call(&mf_a_), str("|"), nothing_call(), str("|"), call("+", {num(1), num(2)})}));
  // The call that returns nothing adds no text between its two bars.
  EXPECT_EQ(capture_.text("stdout"), "\"quoted\"|crlf|a \"b\" 3||3");
}

TEST_F(Printout, TheFirstArgumentNamesTheDestination) {
  eval(call("printout", {word("wdialog"), str("to the dialog")}));
  EXPECT_EQ(capture_.text("wdialog"), "to the dialog");
  EXPECT_EQ(capture_.text("stdout"), "");
}

TEST_F(Printout, BadDestinations) {
  struct Case {
    const char* label;
    core::ExprNode* expression;
    const char* werror;
    bool halts;
  };
  // A missing name or one of the wrong kind requests a halt, while a name that no router serves is
  // just reported. The number 7 is looked up as the name "7".
  const Case cases[] = {
      {"no argument", call("printout"),
       "ERROR: Function printout or fprintout expected at least 1 argument(s)\n", true},
      {"multi-field name", call("printout", {test_call(&mf_a_), str("x")}),
       "Illegal file id used for function printout or fprintout\n", true},
      {"unserved name", call("printout", {word("nowhere"), str("x")}),
       "ERROR: Logical name nowhere was not recognized by any routers\n", false},
      {"unserved number name", call("fprintout", {num(7), str("x")}),
       "ERROR: Logical name 7 was not recognized by any routers\n", false},
  };
  for (const Case& c : cases) {
    capture_.clear();
    core::set_halt(0);
    eval(c.expression);
    EXPECT_EQ(capture_.text("werror"), c.werror) << c.label;
    EXPECT_EQ(core::halt_requested(), c.halts) << c.label;
    EXPECT_EQ(capture_.text("stdout"), "") << c.label;
  }
}

}  // namespace
}  // namespace dorva::testing
