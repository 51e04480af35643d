/*
 * Checks the string and multi-field functions, the gensym counter, facts asserted from text, and
 * the system command, all called by their rule-language names through the evaluator. Multi-field
 * arguments come from mf() calls, which span part of one fixed fact that is refilled before each
 * test. Results are compared together with the exact "werror" text and, for errors, the halt flag.
 * The flag and the captured text persist within a test, so loops over several cases reset both
 * before each evaluation.
 */
#include "library/string_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/function_registry.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"
#include "tests/io/io_test_support.h"
#include "tests/library/library_fixture.h"

namespace dorva::library {
namespace {

using core::ExprNode;
using core::Value;

// A multi-field argument: "(mf begin end)" evaluates to the fields begin..end (0-based) of a
// fixed fact (x a "b" 3 a).
core::FieldElement fields[5];
// Its fields stay unset until SetUp() runs, because words and strings need symbols from the symbol
// table.
core::Fact source{fields, nullptr, 0, 5, nullptr, nullptr};
// The bounds are read with rfloat() from the call being evaluated, so one function serves every
// range. Nothing is checked: (mf 1 0) is a valid way to get an empty multi-field.
void return_multi_field(Value* result) {
  *result = Value{core::kMultiField,
                  {.bits = 0},
                  &source,
                  static_cast<int16_t>(core::rfloat(1)),
                  static_cast<int16_t>(core::rfloat(2))};
}
core::FunctionEntry mf_entry{"mf", "return_multi_field", 'u', core::fn_u(return_multi_field),
                             nullptr};

class StringFunctions : public testing::LibraryTest {
 protected:
  // The base set-up runs first. The fields are then filled again for each test, with symbols taken
  // from nodes made by that test's own builder.
  void SetUp() override {
    LibraryTest::SetUp();
    fields[0] = {core::kWord, {.symbol = word("x")->value.symbol}};
    fields[1] = {core::kWord, {.symbol = word("a")->value.symbol}};
    fields[2] = {core::kString, {.symbol = str("b")->value.symbol}};
    fields[3] = {core::kNumber, {.number = 3}};
    fields[4] = {core::kWord, {.symbol = word("a")->value.symbol}};
  }

  // The bounds travel as float number nodes and are cast back on evaluation, which is exact for
  // indexes this small.
  ExprNode* mf(int begin, int end) {
    return build_.call(&mf_entry, {num(static_cast<float>(begin)), num(static_cast<float>(end))});
  }
  // The value of a call of a registered function.
  Value call(const char* name, std::initializer_list<ExprNode*> args) {
    return eval(LibraryTest::call(name, args));
  }
  static std::string text(const Value& v) { return core::symbol_text(v.value.symbol); }
};

TEST_F(StringFunctions, StrCatJoinsTextsAndNumbers) {
  Value v = call("str-cat", {str("/home/tutor/"), str("intro.txt")});
  EXPECT_EQ(v.type, core::kString);
  EXPECT_EQ(text(v), "/home/tutor/intro.txt");
  EXPECT_EQ(text(call("str-cat", {word("lesson"), num(3)})), "lesson3");
  // The function also answers to the name with an underscore. Numbers are joined in their printed
  // form, where 100000 turns into exponent notation while -2.5 stays as it is.
  EXPECT_EQ(text(call("str_cat", {num(-2.5f), word("x"), num(100000)})), "-2.5x1.0000e+05");
  // No arguments at all is legal here: the result is still a string, with no message and no halt.
  v = call("str-cat", {});
  EXPECT_EQ(v.type, core::kString);
  EXPECT_EQ(text(v), "");
  EXPECT_EQ(capture_.text("werror"), "");
  EXPECT_FALSE(core::halt_requested());

  // A multi-field cannot be joined, not even after a valid first argument: the call reports it and
  // halts, yet still returns a string.
  v = call("str-cat", {str("a"), mf(1, 2)});
  EXPECT_EQ(v.type, core::kString);
  EXPECT_EQ(text(v), "");
  EXPECT_EQ(capture_.text("werror"), "Illegal argument type to str_cat\n");
  EXPECT_TRUE(core::halt_requested());
}

TEST_F(StringFunctions, MultiFieldFunctions) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<ExprNode*> args;
    int16_t type;
    // Compared only when the expected type is a number; rows that expect a word or string put 0
    // here.
    float number;      // numbers
    const char* text;  // symbols
  };
  auto run = [&](const Case& c) {
    capture_.clear();
    core::set_halt(0);
    ExprNode* call_node = build_.call(core::find_function(c.name), {});
    // link holds the address of the pointer to fill next: first the call's args, then the next_arg
    // of the argument just added. The chain runs through the nodes themselves, so an argument node
    // can belong to only one call.
    ExprNode** link = &call_node->args;
    for (ExprNode* arg : c.args) {
      *link = arg;
      link = &arg->next_arg;
    }
    Value v{};
    core::evaluate_expression(call_node, &v);
    EXPECT_EQ(v.type, c.type) << c.what;
    if (c.type == core::kNumber) {
      EXPECT_EQ(v.value.number, c.number) << c.what;
    }
    // If a number came back where a symbol was expected, the type check has already failed, and
    // text() would read the number as a pointer.
    if (c.text != nullptr && v.type != core::kNumber) {
      EXPECT_EQ(text(v), c.text) << c.what;
    }
    EXPECT_EQ(capture_.text("werror"), "") << c.what;
  };
  run({"length of three", "length", {mf(1, 3)}, core::kNumber, 3, nullptr});
  // The inclusive range 1..0 holds 0 - 1 + 1 = 0 fields.
  run({"length of none", "length", {mf(1, 0)}, core::kNumber, 0, nullptr});
  // Anything but a multi-field gives -1 without a message, which keeps it apart from an empty
  // multi-field with length 0.
  run({"length of a string", "length", {str("abc")}, core::kNumber, -1, nullptr});
  run({"nth 1", "nth", {num(1), mf(1, 3)}, core::kWord, 0, "a"});
  // The position is cut to an integer, 2.9 to 2, and counts from 1 within the range: the second
  // field of 1..3 is index 2 of the fact, the string "b".
  run({"nth 2.9 is the second", "nth", {num(2.9f), mf(1, 3)}, core::kString, 0, "b"});
  run({"nth 3 keeps the number", "nth", {num(3), mf(1, 3)}, core::kNumber, 3, nullptr});
  run({"nth 0", "nth", {num(0), mf(1, 3)}, core::kWord, 0, "nil"});
  run({"nth length + 1", "nth", {num(4), mf(1, 3)}, core::kWord, 0, "nil"});
  // -0.5 is cut to 0, which is outside the positions 1 to 3, so the answer is nil, as it is for 0
  // and 4, and still no error.
  run({"nth -0.5", "nth", {num(-0.5f), mf(1, 3)}, core::kWord, 0, "nil"});
  // The word a stands at indexes 1 and 4; the result is the position of the first, counted from 1,
  // so 2. A result of 0 means not found.
  run({"member word", "member", {word("a"), mf(0, 4)}, core::kNumber, 2, nullptr});
  // The type has to match as well as the text: the string "a" is not the word a.
  run({"member string vs word", "member", {str("a"), mf(0, 4)}, core::kNumber, 0, nullptr});
  run({"member string", "member", {str("b"), mf(0, 4)}, core::kNumber, 3, nullptr});
  run({"member number", "member", {num(3), mf(0, 4)}, core::kNumber, 4, nullptr});
  run({"member word 3 is not 3", "member", {word("3"), mf(0, 4)}, core::kNumber, 0, nullptr});
  // x is at index 0 of the fact, just before the range 1..4, so the search must not leave the
  // range it was given.
  run({"member outside the range", "member", {word("x"), mf(1, 4)}, core::kNumber, 0, nullptr});
  run({"subset of empty", "subset", {mf(1, 0), mf(2, 2)}, core::kNumber, 1, nullptr});
  // Fields 3..4 are 3 and a. Both occur in 0..3 (x a "b" 3), though in another order, so order
  // does not matter.
  run({"subset", "subset", {mf(3, 4), mf(0, 3)}, core::kNumber, 1, nullptr});
  // The range 0..1 is x a, and x does not occur in 1..4; one missing field is enough for 0.
  run({"not a subset", "subset", {mf(0, 1), mf(1, 4)}, core::kNumber, 0, nullptr});
}

TEST_F(StringFunctions, ArgumentErrorsReportAndHalt) {
  struct Case {
    const char* what;
    // A function, not a value, so that the call is evaluated inside the loop after the reset and
    // not while the table is being built.
    std::function<Value()> run;
    int16_t type;
    const char* text;  // result symbol, or null for the number 0
    const char* message;
  };
  const std::vector<Case> cases = {
      {"nth of a word",
       [&] {
         return call("nth", {word("one"), mf(1, 3)});
       },
       core::kWord, "nil", "Function nth expected argument #1 to be of type number\n"},
      {"nth of a string",
       [&] {
         return call("nth", {num(1), str("abc")});
       },
       core::kWord, "nil", "Function nth expected argument #2 to be of type multi-field\n"},
      {"nth with one argument", [&] { return call("nth", {num(1)}); }, core::kWord, "nil",
       "ERROR: Function nth expected exactly 2 argument(s)\n"},
      {"length with two",
       [&] {
         return call("length", {str("a"), str("b")});
       },
       core::kNumber, nullptr, "ERROR: Function length expected exactly 1 argument(s)\n"},
      {"member of a multi-field",
       [&] {
         return call("member", {mf(1, 2), mf(1, 3)});
       },
       core::kNumber, nullptr,
       "ERROR: Function member expected argument #1 to be of type string, word, or number\n"},
      {"member in a word",
       [&] {
         return call("member", {word("a"), word("a")});
       },
       core::kNumber, nullptr, "Function member expected argument #2 to be of type multi-field\n"},
      {"subset of a word",
       [&] {
         return call("subset", {word("a"), mf(1, 3)});
       },
       core::kNumber, nullptr, "Function subset expected argument #1 to be of type multi-field\n"},
      {"str-assert of a word", [&] { return call("str-assert", {word("a")}); }, core::kNumber,
       nullptr, "Function str_assert expected argument #1 to be of type string\n"},
  };
  // Each failing call sets the halt flag and leaves its message, so both are cleared first;
  // otherwise a case could pass on what the one before it left.
  for (const Case& c : cases) {
    capture_.clear();
    core::set_halt(0);
    Value v = c.run();
    EXPECT_EQ(v.type, c.type) << c.what;
    if (c.text != nullptr) {
      EXPECT_EQ(text(v), c.text) << c.what;
    } else {
      EXPECT_EQ(v.value.number, 0.0f) << c.what;
    }
    // The whole text is compared, so a second message from the same call would fail the case too.
    EXPECT_EQ(capture_.text("werror"), c.message) << c.what;
    EXPECT_TRUE(core::halt_requested()) << c.what;
  }
}

TEST_F(StringFunctions, GensymCountsAndSetgenMovesTheCounter) {
  // The counter is shared by the whole process; setting it makes the expected names independent of
  // the tests that ran earlier.
  set_gensym_counter(1);
  Value v = call("gensym", {});
  EXPECT_EQ(v.type, core::kWord);
  EXPECT_EQ(text(v), "gen1");
  EXPECT_EQ(text(call("gensym", {})), "gen2");

  // setgen returns the number as given, 10.7, but the next name uses only its whole part, gen10.
  EXPECT_EQ(call("setgen", {num(10.7f)}).value.number, 10.7f);
  EXPECT_EQ(text(call("gensym", {})), "gen10");

  // Below 1: the message, no halt, and the counter unchanged.
  EXPECT_EQ(call("setgen", {num(0.5f)}).value.number, 11.0f);
  // The counter stood at 11 after gen10, and that is what the refused call returned instead of its
  // argument.
  EXPECT_EQ(capture_.text("werror"),
            "Function setgen expected argument #1 to be of type number (greater than or equal to "
            "1)\n");
  EXPECT_FALSE(core::halt_requested());
  EXPECT_EQ(text(call("gensym", {})), "gen11");

  // A wrong count is reported and halts, but the word is still made.
  capture_.clear();
  EXPECT_EQ(text(call("gensym", {num(1)})), "gen12");
  EXPECT_EQ(capture_.text("werror"), "ERROR: Function gensym expected exactly 0 argument(s)\n");
  EXPECT_TRUE(core::halt_requested());

  // Set directly, because setgen refuses values below 1 and so could not bring the counter to 0.
  set_gensym_counter(0);
  EXPECT_EQ(text(call("gensym", {})), "gen") << "no digits for a counter that is not positive";
}

TEST_F(StringFunctions, StrAssertBuildsOneFactFromTheText) {
  // Facts may already be in the list, so the test compares with the count before the call and not
  // with a fixed number.
  int before = inference::fact_count();
  Value v = call("str-assert", {str("( lesson 3 \"a b\" )")});
  EXPECT_EQ(v.value.number, 1.0f);
  ASSERT_EQ(inference::fact_count(), before + 1);
  core::Fact* last = nullptr;
  // Passing null starts the walk at the first fact. The loop keeps the last one, since the new
  // fact is expected at the end of the list.
  for (core::Fact* f = inference::next_fact(nullptr); f != nullptr; f = inference::next_fact(f)) {
    last = f;
  }
  // The parentheses are not syntax here but two string fields of their own: (, lesson, 3, "a b"
  // and ) make five. ASSERT stops the test before a shorter fact is indexed.
  ASSERT_EQ(last->field_count, 5);
  EXPECT_EQ(last->fields[0].type, core::kString);
  EXPECT_STREQ(core::symbol_text(last->fields[0].value.symbol), "(");
  EXPECT_EQ(last->fields[1].type, core::kWord);
  EXPECT_EQ(last->fields[2].type, core::kNumber);
  EXPECT_EQ(last->fields[3].type, core::kString);
  EXPECT_STREQ(core::symbol_text(last->fields[3].value.symbol), "a b");
  EXPECT_EQ(last->fields[4].type, core::kString);

  // Text that holds only a comment still returns 1 but adds no fact, so the result alone does not
  // show that something was asserted.
  EXPECT_EQ(call("string-assert", {str("  ; only a comment")}).value.number, 1.0f);
  EXPECT_EQ(inference::fact_count(), before + 1);
  EXPECT_EQ(capture_.text("werror"), "");
}

class SystemFunction : public StringFunctions {
 protected:
  io::ScratchDirectory scratch_;
  // Refers into scratch_, so it has to be declared after it: members are initialised in the order
  // of declaration.
  const std::filesystem::path& dir_ = scratch_.dir();
};

TEST_F(SystemFunction, JoinsItsArgumentsIntoOneCommand) {
  std::string marker = (dir_ / "ran").string();
  std::string touch = "touch " + marker;
  // Skipping three characters leaves "ch" and the path, so the arguments give a working touch
  // command only if they are joined with nothing between them. One is a string and one a word;
  // both are accepted.
  Value v = call("system", {str("tou"), word(touch.c_str() + 3)});
  EXPECT_EQ(v.value.number, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(capture_.text("werror"), "");
}

TEST_F(SystemFunction, TheCommandBufferHolds255Characters) {
  // "touch FILE" padded with blanks to a given length; the shell ignores the blanks.
  auto command = [&](const char* name, std::size_t length) {
    std::string c = "touch " + (dir_ / name).string();
    // Pads a short command to exactly the given length, but would cut a longer one, so the scratch
    // path has to leave room within 255 characters.
    c.resize(length, ' ');
    return c;
  };
  std::string fits = command("fits", 255);
  std::string too_long = command("too-long", 256);

  EXPECT_EQ(call("system", {str(fits.c_str())}).value.number, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "fits"));
  EXPECT_FALSE(core::halt_requested());

  // Each half has 128 characters and would fit alone; only their sum, 256, goes over the limit.
  // The length check must therefore cover the joined command and not the single arguments.
  std::string half = too_long.substr(0, 128);
  std::string rest = too_long.substr(128);
  EXPECT_EQ(call("system", {str(half.c_str()), str(rest.c_str())}).value.number, 0.0f);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "too-long")) << "an overflowing command never runs";
  // This message ends without a line break, unlike the others compared in these tests.
  EXPECT_EQ(capture_.text("werror"), "Command buffer overflow in system function");
  EXPECT_TRUE(core::halt_requested());
}

TEST_F(SystemFunction, RefusesArgumentsThatAreNotText) {
  std::string marker = (dir_ / "ran").string();
  std::string touch = "touch " + marker;
  // The first argument is already a complete command. If it were run before the second was
  // checked, the marker file would exist.
  EXPECT_EQ(call("system", {str(touch.c_str()), num(2)}).value.number, 0.0f);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(capture_.text("werror"),
            "Function system expected argument #2 to be of type word or string\n");
  EXPECT_TRUE(core::halt_requested());
}

}  // namespace
}  // namespace dorva::library
