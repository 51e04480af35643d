/*
 * Checks the helpers for number text, printing, argument checks, error reports and a growing text
 * buffer, mostly by exact output. Fixture tests that need arguments first make an expression node
 * the current call, and helpers given an argument position read that call. What they print is
 * collected in capture_ under its logical name. Output and the halt flag both outlast the helper
 * that caused them, so loops over failing cases reset the two before each row.
 */
#include "engine/core/utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "tests/engine/core/call_fixture.h"

namespace dorva::core {
namespace {

// Magnitudes from 0.0001 to 99999 print plainly without trailing zeros; others take an exponent
// with four decimals, except zero. The range test goes by the single-precision value, but the
// digits come from the double: 1/3 narrowed to float would end in 4, not 3.
TEST(FormatNumber, FixedAndExponentForms) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {5.0, "5"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "-0"},  // the sign of a negative zero stays
      {10.0, "10"},
      {4096.0, "4096"},
      {12.34, "12.34"},
      {100000.0, "1.0000e+05"},
      {0.00005, "5.0000e-05"},
      {0.0001, "1.0000e-04"},  // its single-precision value lies just below 0.0001
      {0.00009, "9.0000e-05"},
      {0.00011, "0.00011"},
      {99999.0, "99999"},       // the upper bound itself stays fixed
      {99999.5, "1.0000e+05"},  // 9.99995e4 rounds up in four decimals
      {0.000001, "1.0000e-06"},
      {-0.000001, "-1.0000e-06"},
      {-99999.0, "-99999"},
      {1.0 / 3.0, "0.33333333"},  // all eight decimals kept
      {0.5f, "0.5"},
      {1e20, "1.0000e+20"},
  };
  for (const Case& c : cases) EXPECT_STREQ(format_number(c.x), c.text) << c.x;
}

class Utilities : public testing::CallFixture {
 protected:
  // The entry's function does nothing, because the tests call the helpers directly and need only
  // the call's name and arguments.
  void enter_call(const char* name, std::initializer_list<ExprNode*> args) {
    entry_ = FunctionEntry{name, name, 'v', fn_v(+[] {}), nullptr};
    set_current_call(build_.call(&entry_, args));
  }
  // A member rather than a local of enter_call, since the current call is built from its address
  // and is read after enter_call returns.
  FunctionEntry entry_{};
};

TEST_F(Utilities, SystemErrorReport) {
  system_error(1401);
  EXPECT_EQ(capture_.text("werror"),
            "*** DORVA SYSTEM ERROR ***\nID = 1401\n"
            "DORVA data structures are in an inconsistent or corrupted state.\n"
            "Please report this error.\n**************************\n");
}

TEST_F(Utilities, PrintValueByType) {
  FieldElement fields[3] = {{kWord, {.symbol = add_symbol("a")}},
                            {kString, {.symbol = add_symbol("b")}},
                            {kNumber, {.number = 3}}};
  Fact fact{fields, nullptr, 0, 3, nullptr, nullptr};
  // The last two numbers are the first and last field, both inclusive, so 0 and 2 cover all three
  // fields.
  const Value mf{kMultiField, {.bits = 0}, &fact, 0, 2};
  print_value("stdout", &mf);
  EXPECT_EQ(capture_.text("stdout"), "a \"b\" 3");

  capture_.clear();
  const Value values[] = {number_value(2.5f), symbol_value(kString, add_symbol("s")),
                          symbol_value(kWord, add_symbol("w")), no_value()};
  for (const Value& v : values) print_value("stdout", &v);
  print_long("stdout", -42);
  print_number("stdout", 7.0);
  // Nothing separates the pieces and no_value() adds none, so -42 followed by 7 reads as -427.
  EXPECT_EQ(capture_.text("stdout"), "2.5\"s\"w-427");
  EXPECT_FALSE(halt_requested());

  const Value address{kFactAddress, {.bits = 0}, &fact, 0, 0};
  print_value("stdout", &address);
  EXPECT_EQ(capture_.text("werror"), "Unsupported option 19 to function printout\n");
  EXPECT_TRUE(halt_requested());
}

TEST_F(Utilities, ArgNumCheckKinds) {
  enter_call("halt", {build_.number(1)});
  EXPECT_EQ(arg_num_check("halt", kExactly, 0), -1);
  // Compares the separate writes, not just the joined text, so merging two of them would fail
  // here.
  EXPECT_EQ(capture_.pieces("werror"),
            (std::vector<std::string>{"ERROR: ", "Function ", "halt", " expected exactly ", "0",
                                      " argument(s)\n"}));
  EXPECT_TRUE(halt_requested());

  struct Case {
    int kind;
    int n;
    int result;
    const char* expectation;
  };
  // The call has one argument. Success returns that count, failure returns -1, and both limits are
  // inclusive: at least 1 and no more than 1 each accept it.
  const Case cases[] = {
      {kExactly, 1, 1, nullptr},
      {kAtLeast, 1, 1, nullptr},
      {kAtLeast, 2, -1, "ERROR: Function halt expected at least 2 argument(s)\n"},
      {kNoMoreThan, 1, 1, nullptr},
      {kNoMoreThan, 0, -1, "ERROR: Function halt expected no more than 0 argument(s)\n"},
  };
  for (const Case& c : cases) {
    capture_.clear();
    set_halt(0);
    EXPECT_EQ(arg_num_check("halt", c.kind, c.n), c.result) << c.kind << ' ' << c.n;
    EXPECT_EQ(capture_.text("werror"), c.expectation ? c.expectation : "") << c.kind;
    EXPECT_EQ(halt_requested(), c.expectation != nullptr);
  }
}

TEST_F(Utilities, ArgTypeCheck) {
  enter_call("f", {build_.number(1), build_.string("s")});
  Value v;
  EXPECT_TRUE(arg_type_check("f", 1, kNumber, &v));
  EXPECT_EQ(v.value.number, 1.0f);
  EXPECT_FALSE(halt_requested());

  struct Case {
    int position;
    int type;
    const char* message;
  };
  // Argument 1 is a number and argument 2 a string. A string does not pass as a word, and even the
  // silent row must request a halt.
  const Case cases[] = {
      {2, kWord, "Function f expected argument #2 to be of type word\n"},
      {1, kString, "Function f expected argument #1 to be of type string\n"},
      {2, kNumber, "Function f expected argument #2 to be of type number\n"},
      {1, kMultiField, "Function f expected argument #1 to be of type multi-field\n"},
      {1, kFactAddress, ""},  // other types fail silently
  };
  for (const Case& c : cases) {
    capture_.clear();
    set_halt(0);
    EXPECT_FALSE(arg_type_check("f", c.position, c.type, &v)) << c.type;
    EXPECT_EQ(capture_.text("werror"), c.message);
    EXPECT_TRUE(halt_requested());
  }
}

TEST_F(Utilities, LogicalNameArguments) {
  // An end one below the begin, here 0 and -1, marks an empty multi-field.
  auto* mf_fn = +[](Value* r) { *r = Value{kMultiField, {.bits = 0}, nullptr, 0, -1}; };
  FunctionEntry mf_entry{"mf", "mf", 'm', fn_u(mf_fn), nullptr};
  enter_call("printout", {build_.word("t"), build_.string("T"), build_.word("MODEL-FILE"),
                          build_.number(3), build_.call(&mf_entry, {}), build_.number(2.5f)});
  // Both the word t and the string T select the default passed as second argument.
  EXPECT_STREQ(get_logical_name(1, "stdout"), "stdout");
  EXPECT_STREQ(get_logical_name(2, "stdout"), "stdout");
  EXPECT_STREQ(get_logical_name(3, "stdout"), "MODEL-FILE");
  const char* number_name = get_logical_name(4, "stdout");
  EXPECT_STREQ(number_name, "3");
  // Compares addresses, not characters: the name must be the symbol table's own text.
  EXPECT_EQ(number_name, symbol_text(add_symbol("3")));  // interned
  EXPECT_STREQ(get_logical_name(6, "stdout"), "2.5");
  // A multi-field yields null with no message and no halt, so the caller has to test for it.
  EXPECT_EQ(get_logical_name(5, "stdout"), nullptr);
  EXPECT_EQ(capture_.text("werror"), "");
  EXPECT_FALSE(halt_requested());
}

int get_var_reads = 0;
void fake_get_var(const ExprNode*, Value* result) {
  ++get_var_reads;
  *result = number_value(8);
}
// Stands as the registered function of (get_var), so the test fails if numeric_argument evaluates
// the call instead of using the hook.
double must_not_run() {
  ADD_FAILURE() << "a (get_var) argument was evaluated";
  return 0;
}

TEST_F(Utilities, NumericArguments) {
  FunctionEntry get_var{"(get_var)", "my_get_var", 'f', fn_f(must_not_run), nullptr};
  FunctionEntry six{"six", "six", 'i', fn_i(+[] { return 6L; }), nullptr};
  set_get_var_hook(&get_var, fake_get_var);
  enter_call("+", {});
  EXPECT_EQ(numeric_argument(build_.number(1.5f), "+"), 1.5);
  EXPECT_EQ(numeric_argument(build_.call(&six, {}), "+"), 6.0);
  EXPECT_EQ(numeric_argument(build_.call(&get_var, {}), "+"), 8.0);
  EXPECT_EQ(get_var_reads, 1);
  EXPECT_FALSE(halt_requested());

  // The 0.0 returned on failure is also a valid number; only the halt flag tells them apart.
  EXPECT_EQ(numeric_argument(build_.word("x"), "+"), 0.0);
  EXPECT_EQ(capture_.text("werror"), "Function + received a non-numeric argument\n");
  EXPECT_TRUE(halt_requested());
  // The hook holds the address of the local get_var, so it must be cleared before this test
  // returns.
  set_get_var_hook(nullptr, nullptr);
}

TEST_F(Utilities, OpenErrorMessage) {
  open_error("open", "a.dat");
  EXPECT_EQ(capture_.text("werror"), "Function open was unable to open file a.dat\n");
  // Unlike a failed argument check, a failed open is only reported and execution goes on.
  EXPECT_FALSE(halt_requested());
}

TEST(ExpandCharBuffer, GrowsByEightyAndHandlesBackspace) {
  char* block = nullptr;
  int16_t length = 0;
  int16_t capacity = 0;
  block = expand_char_buffer(8, block, &length, &capacity);  // backspace into nothing
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(capacity, 80);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(block, "");

  std::string expected;
  // 79 characters plus the terminator fill the first 80 bytes exactly; the next character needs an
  // 81st byte and forces the growth to 160.
  for (int i = 0; i < 79; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    block = expand_char_buffer(c, block, &length, &capacity);
    expected += c;
  }
  EXPECT_EQ(capacity, 80);
  // Converting block to a string_view reads up to the terminator, so this checks the contents and
  // where they end.
  EXPECT_EQ(block, std::string_view(expected));
  block = expand_char_buffer('!', block, &length, &capacity);  // the 80th character
  expected += '!';
  EXPECT_EQ(capacity, 160);
  EXPECT_EQ(length, 80);
  EXPECT_EQ(block, std::string_view(expected));

  block = expand_char_buffer(8, block, &length, &capacity);
  expected.pop_back();
  EXPECT_EQ(block, std::string_view(expected));
  EXPECT_EQ(length, 79);
  // The block goes back with its allocated size, so capacity is passed, not length.
  return_mem(block, static_cast<std::size_t>(capacity));
}

}  // namespace
}  // namespace dorva::core
