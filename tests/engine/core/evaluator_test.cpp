/*
 * Evaluates small hand-built expression trees and checks what evaluate_expression, the argument
 * services and the function registry make of them. A FunctionEntry ties a name to one of the tiny
 * implementations here, and its letter decides how the result becomes a Value. While an
 * implementation runs, its call is the current call, from which rfloat and the other services
 * fetch arguments; evaluation must put the previous call back afterwards. The current call, the
 * halt flag and the function list are global, so tests that change them depend on the fixture or
 * restore them themselves.
 */
#include "engine/core/evaluator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/fact.h"
#include "engine/core/function_registry.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "tests/engine/core/call_fixture.h"

namespace dorva::core {
namespace {

int return_a() { return 'a'; }
double return_two_and_a_half() { return 2.5; }
long return_seven() { return 7; }
HashNode* return_text() { return add_symbol("text"); }
HashNode* return_null_symbol() { return nullptr; }
// Counts runs, since a 'v' function leaves no value that could show it was called.
int void_calls = 0;
void do_nothing() { ++void_calls; }
// A 'u' function returns nothing and writes type and value through the pointer instead.
void fill_word(Value* result) { *result = symbol_value(kWord, add_symbol("filled")); }

FunctionEntry entry_c{"c-fn", "return_a", 'c', fn_c(return_a), nullptr};
FunctionEntry entry_f{"f-fn", "return_two_and_a_half", 'f', fn_f(return_two_and_a_half), nullptr};
FunctionEntry entry_i{"i-fn", "return_seven", 'i', fn_i(return_seven), nullptr};
// The 's' and 'w' entries use the same implementation; the letter alone makes the result a string
// or a word.
FunctionEntry entry_s{"s-fn", "return_text", 's', fn_s(return_text), nullptr};
FunctionEntry entry_w{"w-fn", "return_text", 'w', fn_s(return_text), nullptr};
// A null symbol from an 's' function must come out as the empty string, so that callers still get
// a symbol they can read.
FunctionEntry entry_null{"null-fn", "return_null_symbol", 's', fn_s(return_null_symbol), nullptr};
FunctionEntry entry_v{"v-fn", "do_nothing", 'v', fn_v(do_nothing), nullptr};
FunctionEntry entry_u{"u-fn", "fill_word", 'u', fn_u(fill_word), nullptr};

class Evaluator : public testing::CallFixture {};

TEST_F(Evaluator, LettersConvertTheImplementationsResult) {
  struct Case {
    FunctionEntry* entry;
    int16_t type;
    float number;      // for numbers
    const char* text;  // for symbols
  };
  const Case cases[] = {
      {&entry_c, kWord, 0, "a"},          {&entry_f, kNumber, 2.5f, nullptr},
      {&entry_i, kNumber, 7.0f, nullptr}, {&entry_s, kString, 0, "text"},
      {&entry_w, kWord, 0, "text"},       {&entry_v, kNoValue, 0, nullptr},
      {&entry_u, kWord, 0, "filled"},     {&entry_null, kString, 0, ""},
  };
  for (const Case& c : cases) {
    Value result{};
    // Set apart from the zeroed start, so that a type the evaluator never writes does not pass as
    // a zero type.
    result.type = -1;
    evaluate_expression(build_.call(c.entry, {}), &result);
    EXPECT_EQ(result.type, c.type) << c.entry->name;
    if (c.type == kNumber) {
      EXPECT_EQ(result.value.number, c.number) << c.entry->name;
    }
    if (c.text != nullptr) {
      EXPECT_STREQ(symbol_text(result.value.symbol), c.text) << c.entry->name;
    }
    // The whole value must be zeroed too, not just the type set.
    if (c.type == kNoValue) {
      EXPECT_EQ(result.value.bits, 0);
    }
  }
  EXPECT_EQ(void_calls, 1);
  // No call was current before the loop, so none may be left current after it.
  EXPECT_EQ(current_call(), nullptr);
}

TEST_F(Evaluator, CharacterResultsShareOneSymbol) {
  Value first;
  Value second;
  evaluate_expression(build_.call(&entry_c, {}), &first);
  evaluate_expression(build_.call(&entry_c, {}), &second);
  // The character becomes the one-letter symbol "a", and adding the same text again gives the same
  // node.
  EXPECT_EQ(first.value.symbol, second.value.symbol);
}

TEST_F(Evaluator, ConstantsAreCopiedAndVariablesRefused) {
  Value result;
  evaluate_expression(build_.number(4.5f), &result);
  EXPECT_EQ(result.type, kNumber);
  EXPECT_EQ(result.value.number, 4.5f);
  ExprNode* s = build_.string("hello");
  evaluate_expression(s, &result);
  EXPECT_EQ(result.type, kString);
  // The constant's own symbol pointer is handed over.
  EXPECT_EQ(result.value.symbol, s->value.symbol);

  // A variable node prints an error and yields no value, but evaluation returns normally, unlike
  // the broken trees at the end, which end the program.
  evaluate_expression(build_.node(kVariable), &result);
  EXPECT_EQ(capture_.text("werror"),
            "\n*** ERROR ***\nVariables cannot be accessed at this level\n");
  EXPECT_EQ(result.type, kNoValue);
}

// An outer call reads its first argument, which is itself a call reading its own arguments,
// and then its second argument: each must see its own.
double inner_sum() { return rfloat(1) + rfloat(2); }
// Reading argument 1 runs the inner call, which is the current call for that time. With (inner 1
// 2) = 3 and a second argument of 5 the result is 3 * 100 + 5 = 305; if the inner call stayed
// current, the second read would give 2 and the result 302.
double outer_sum() {
  const double first = rfloat(1);
  return first * 100 + rfloat(2);
}
FunctionEntry entry_inner{"inner", "inner_sum", 'f', fn_f(inner_sum), nullptr};
FunctionEntry entry_outer{"outer", "outer_sum", 'f', fn_f(outer_sum), nullptr};

TEST_F(Evaluator, NestedCallsSeeTheirOwnArguments) {
  ExprNode* inner = build_.call(&entry_inner, {build_.number(1), build_.number(2)});
  ExprNode* outer = build_.call(&entry_outer, {inner, build_.number(5)});
  // A call that is not null stands in as the caller, so an evaluator that merely cleared the
  // current call instead of restoring it would fail.
  const ExprNode* enclosing = build_.call(&entry_v, {});
  set_current_call(enclosing);
  Value result;
  evaluate_expression(outer, &result);
  EXPECT_EQ(result.value.number, 305.0f);
  EXPECT_EQ(current_call(), enclosing);
  EXPECT_EQ(capture_.text("werror"), "");
}

// Reads its arguments in the order given, noting each value (a nested call among them reads
// its own in between) and the argument count; positions past the end read as nothing.
std::vector<int> read_order;
// One "value/count " piece for each read, with "-" where there is no argument.
std::string read_values;
double read_in_order() {
  for (int n : read_order) {
    // Looked up first because rfloat on a missing position would print an error and set the halt
    // flag. The count is taken after the read, so a nested call left current would show its own 2
    // instead of 5.
    const ExprNode* argument = get_argument(n);
    read_values += argument == nullptr ? "-" : std::to_string(static_cast<int>(rfloat(n)));
    read_values += "/" + std::to_string(num_args()) + " ";
  }
  return 0.0;
}
FunctionEntry entry_reader{"reader", "read_in_order", 'f', fn_f(read_in_order), nullptr};

TEST_F(Evaluator, ArgumentsReadInAnyOrderAcrossNestedCalls) {
  // Arguments 10, 20, (inner 1 2) = 3, 40, 50.
  ExprNode* inner = build_.call(&entry_inner, {build_.number(1), build_.number(2)});
  ExprNode* call = build_.call(&entry_reader, {build_.number(10), build_.number(20), inner,
                                               build_.number(40), build_.number(50)});
  // In the third row position 0 reads the first argument, 10, while 7 and 6 lie past the end and
  // give "-". Every row goes on reading after the nested call at position 3.
  const struct {
    std::vector<int> order;
    const char* values;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6}, "10/5 20/5 3/5 40/5 50/5 -/5 "},
      {{5, 3, 1, 4, 4, 2}, "50/5 3/5 10/5 40/5 40/5 20/5 "},
      {{0, 7, 3, 2, 6, 5}, "10/5 -/5 3/5 20/5 -/5 50/5 "},
  };
  // The same tree is evaluated for each row, so evaluation must leave it unchanged.
  for (const auto& c : cases) {
    read_order = c.order;
    read_values.clear();
    Value result;
    evaluate_expression(call, &result);
    EXPECT_EQ(read_values, c.values);
  }
  EXPECT_EQ(capture_.text("werror"), "");
}

// Its implementation is never run; the tests need only the name that appears in the error
// messages.
FunctionEntry entry_str_cat{"str-cat", "str_cat", 's', fn_s(return_text), nullptr};

TEST_F(Evaluator, ArgumentServicesReportMissingAndWrongArguments) {
  // Making the call current by hand lets the test use the services as if it were the
  // implementation.
  set_current_call(build_.call(&entry_str_cat, {build_.word("w"), build_.number(3)}));
  EXPECT_EQ(num_args(), 2);

  struct Case {
    const char* name;
    bool (*failed)();  // runs the service; true when it returned its neutral value
    const char* message;
  };
  // The neutral values are null for rstring, rhash and runknown, and 1.0 for rfloat.
  const Case cases[] = {
      {"rstring past the end", [] { return rstring(3) == nullptr; },
       "Function rstring received a request from function str-cat for argument #3 which is "
       "non-existent\n"},
      {"rstring on a number", [] { return rstring(2) == nullptr; },
       "Function rstring received a request from function str-cat for argument #2 which is not "
       "of type string\n"},
      {"rhash on a number", [] { return rhash(2) == nullptr; },
       "Function rhash received a request from function str-cat for argument #2 which is not of "
       "type string\n"},
      {"rfloat on a word", [] { return rfloat(1) == 1.0; },
       "Function rfloat received a request from function str-cat for argument #1 which is not "
       "of type number\n"},
      {"runknown past the end",
       [] {
         // The 9 must survive: runknown leaves the caller's value alone when the argument is
         // missing.
         Value v = number_value(9);
         return runknown(4, &v) == nullptr && v.value.number == 9.0f;
       },
       "Function runknown received a request from function str-cat for argument #4 which is "
       "non-existent\n"},
  };
  for (const Case& c : cases) {
    // Without clearing both, the message or halt flag of the row before could decide this one.
    capture_.clear();
    set_halt(0);
    EXPECT_TRUE(c.failed()) << c.name;
    EXPECT_EQ(capture_.text("werror"), c.message) << c.name;
    EXPECT_TRUE(halt_requested()) << c.name;
  }
}

TEST_F(Evaluator, ArgumentServicesReturnGoodArguments) {
  ExprNode* w = build_.word("w");
  set_current_call(build_.call(&entry_str_cat, {w, build_.number(3), build_.string("s")}));
  EXPECT_STREQ(rstring(0), "w");  // positions below 1 read the first argument
  EXPECT_STREQ(rstring(3), "s");
  EXPECT_EQ(rhash(1), w->value.symbol);
  EXPECT_EQ(rfloat(2), 3.0);
  Value v;
  // On success runknown returns the very pointer it was given, now filled in.
  ASSERT_EQ(runknown(3, &v), &v);
  EXPECT_EQ(v.type, kString);
  EXPECT_EQ(get_argument(2)->value.number, 3.0f);
  EXPECT_EQ(get_argument(4), nullptr);
  EXPECT_FALSE(halt_requested());
  EXPECT_EQ(capture_.text("werror"), "");
}

TEST_F(Evaluator, MultiFieldElementsInsideTheRangeOnly) {
  FieldElement fields[4] = {{kWord, {.symbol = add_symbol("x")}},
                            {kWord, {.symbol = add_symbol("a")}},
                            {kString, {.symbol = add_symbol("b")}},
                            {kNumber, {.number = 3}}};
  Fact fact{fields, nullptr, 0, 4, nullptr, nullptr};
  // The last two numbers are the first and last field, counted from 0 and both included: fields 1
  // to 3, a length of 3. Element n is therefore fields[n], and "x" lies just before the range.
  const Value mf{kMultiField, {.bits = 0}, &fact, 1, 3};  // (a "b" 3)

  EXPECT_EQ(get_mf_length(&mf), 3);
  EXPECT_EQ(get_mf_type(&mf, 1), kWord);
  EXPECT_STREQ(get_mf_text(&mf, 1), "a");
  EXPECT_EQ(get_mf_symbol(&mf, 2), fields[2].value.symbol);
  EXPECT_EQ(get_mf_type(&mf, 3), kNumber);
  EXPECT_EQ(get_mf_number(&mf, 3), 3.0);

  // Element 0 would be the "x" outside the range and 4 would lie past the array; both must be
  // refused even though the fact itself has a field 0.
  for (int n : {0, 4, -1}) {
    EXPECT_EQ(get_mf_type(&mf, n), 0) << n;
    EXPECT_EQ(get_mf_text(&mf, n), nullptr) << n;
    EXPECT_EQ(get_mf_symbol(&mf, n), nullptr) << n;
    EXPECT_EQ(get_mf_number(&mf, n), 0.0) << n;
  }
  const Value word = symbol_value(kWord, add_symbol("a"));
  EXPECT_EQ(get_mf_length(&word), 0);
  EXPECT_EQ(get_mf_text(&word, 1), nullptr);
  // An empty multi-field ends one before it begins: 1 - 2 + 1 = 0 elements.
  const Value empty{kMultiField, {.bits = 0}, &fact, 2, 1};
  EXPECT_EQ(get_mf_length(&empty), 0);
  EXPECT_EQ(get_mf_type(&empty, 1), 0);
}

TEST_F(Evaluator, SetFactFieldStoresSymbolsAndNumbers) {
  FieldElement fields[2] = {};
  Fact fact{fields, nullptr, 0, 2, nullptr, nullptr};
  // Positions count from 1, so this fills fields[0]. The type picks which of the last two
  // arguments is stored, text or number.
  EXPECT_EQ(set_fact_field(&fact, 1, kString, "hi", 0), 0);
  EXPECT_EQ(set_fact_field(&fact, 2, kNumber, nullptr, 1.5), 0);
  EXPECT_EQ(fields[0].type, kString);
  EXPECT_EQ(fields[0].value.symbol, add_symbol("hi"));
  EXPECT_EQ(fields[1].type, kNumber);
  EXPECT_EQ(fields[1].value.number, 1.5f);
  // Positions 0 and 3 are just outside a fact of two fields.
  EXPECT_EQ(set_fact_field(&fact, 0, kWord, "x", 0), -1);
  EXPECT_EQ(set_fact_field(&fact, 3, kWord, "x", 0), -1);
}

TEST(FunctionRegistry, LaterDefinitionsShadowEarlierOnes) {
  // The list belongs to the whole program and is about to be replaced by one that ends in a local
  // variable, so the old one must be put back before this test returns.
  FunctionEntry* saved = function_list();
  FunctionEntry tail{"same", "tail_fn", 'v', fn_v(do_nothing), nullptr};
  install_function_list(&tail);
  EXPECT_EQ(find_function("same"), &tail);
  // The whole name has to match, not just its beginning.
  EXPECT_EQ(find_function("sam"), nullptr);

  ASSERT_TRUE(define_function("same", 'f', fn_f(return_two_and_a_half), "shadow_fn"));
  FunctionEntry* shadow = find_function("same");
  ASSERT_NE(shadow, &tail);
  EXPECT_STREQ(shadow->c_name, "shadow_fn");
  // A new definition goes to the head of the list and keeps the older one behind it, which is why
  // the search meets it first.
  EXPECT_EQ(shadow->next, &tail);
  EXPECT_EQ(function_list(), shadow);

  // A letter that is not a known result type is refused and adds nothing to the list.
  EXPECT_FALSE(define_function("bad", 'x', fn_v(do_nothing), "bad_fn"));
  EXPECT_EQ(find_function("bad"), nullptr);
  install_function_list(saved);
  // Freed only after the saved list is back, so the list never leads to a released entry.
  return_struct(shadow);
}

class EvaluatorDeath : public Evaluator {};

TEST_F(EvaluatorDeath, BrokenTreesEndWithCodeFive) {
  // In this style the child process runs the test again from its start, so the trees are built
  // afresh there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FunctionEntry bad_letter{"bad", "bad", 'x', fn_v(do_nothing), nullptr};
  ExprNode* bad_call = build_.call(&bad_letter, {});
  ExprNode* index = build_.node(kIndex);
  struct Case {
    const ExprNode* node;
    const char* id;
  };
  for (const Case& c :
       {Case{nullptr, "ID = 1201\n"}, Case{bad_call, "ID = 1202\n"}, Case{index, "ID = 1203\n"}}) {
    // The statement runs only in the child. The capture router would swallow "werror", so it goes
    // first; then the output is sent to stderr, where the death test looks for the ID.
    EXPECT_EXIT(
        {
          io::delete_router("test-capture");
          io::set_standard_streams(stderr, nullptr);
          Value v;
          evaluate_expression(c.node, &v);
        },
        ::testing::ExitedWithCode(5), c.id);
  }
}

}  // namespace
}  // namespace dorva::core
