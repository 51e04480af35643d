/*
 * Computes the numeric, logical and identity functions of the rule language from the argument
 * nodes of the call being evaluated. Sums, products, differences and numeric comparisons each hand
 * an operator to one of four small walkers, which differ in what they compare or combine with
 * what. Division has its own loop because of the zero test, and the identity functions work on
 * whole values of any type. Nothing is remembered between calls.
 */
#include "library/arithmetic_functions.h"

#include <functional>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/run_state.h"
#include "engine/core/utilities.h"
#include "engine/text/router.h"

namespace dorva::library {

namespace {

// Null both when no call is current and when the call has no arguments, so callers treat the two
// alike and give their empty result.
const core::ExprNode* first_argument() {
  const core::ExprNode* call = core::current_call();
  return call != nullptr ? call->args : nullptr;
}

float single(double x) { return static_cast<float>(x); }

// ---------------------------------------------------------------------------------------------
// Arithmetic and comparison folds

template <typename Step>
double fold(const char* name, float start, Step step) {
  // The start value is the operator's neutral element and so also the answer without arguments: 0
  // for a sum, 1 for a product.
  float acc = start;
  for (const core::ExprNode* arg = first_argument(); arg != nullptr; arg = arg->next_arg) {
    // Rounding at each step shows in large sums: (+ 16777216 1 1) stays 16777216, because 16777217
    // is no float and rounds back each time.
    acc = single(step(static_cast<double>(acc), core::numeric_argument(arg, name)));
  }
  return acc;
}

// First argument minus (or divided by) the rest.
template <typename Step>
double reduce_from_first(const char* name, double none, Step step) {
  const core::ExprNode* arg = first_argument();
  if (arg == nullptr) return none;
  // A single argument comes back unchanged, so (- 5) is 5 and not -5. With more, the work goes
  // left to right: (- 10 3 2) is 7, then 5.
  float acc = single(core::numeric_argument(arg, name));
  for (arg = arg->next_arg; arg != nullptr; arg = arg->next_arg) {
    acc = single(step(static_cast<double>(acc), core::numeric_argument(arg, name)));
  }
  return acc;
}

// Every adjacent pair must satisfy the relation; stops at the first that does not.
template <typename Relation>
double chained(const char* name, Relation relation) {
  const core::ExprNode* arg = first_argument();
  if (arg == nullptr) return 1.0;
  // Keeping the previous operand means each argument is evaluated at most once. (< 1 3 2) passes 1
  // < 3, fails 3 < 2 and gives 0; with one argument or none there is no pair to fail and the
  // answer is 1.
  float previous = single(core::numeric_argument(arg, name));
  for (arg = arg->next_arg; arg != nullptr; arg = arg->next_arg) {
    const float current = single(core::numeric_argument(arg, name));
    if (!relation(previous, current)) return 0.0;
    previous = current;
  }
  return 1.0;
}

// Every later argument is compared with the first; stops at the first that fails.
template <typename Relation>
double against_first(const char* name, Relation relation) {
  const core::ExprNode* arg = first_argument();
  if (arg == nullptr) return 1.0;
  // Later arguments are not compared with each other: (!= 1 2 2) gives 1, while (!= 1 2 1) gives
  // 0.
  const float reference = single(core::numeric_argument(arg, name));
  for (arg = arg->next_arg; arg != nullptr; arg = arg->next_arg) {
    if (!relation(reference, single(core::numeric_argument(arg, name)))) return 0.0;
  }
  return 1.0;
}

// ---------------------------------------------------------------------------------------------
// Identity

int mf_length(const core::Value& v) {
  if (v.origin == nullptr) return 0;
  // Both ends are inclusive: begin 2 and end 4 make 3 fields, and an end just below begin makes an
  // empty value.
  const int length = v.end - v.begin + 1;
  return length > 0 ? length : 0;
}

bool same_field(const core::FieldElement& a, const core::FieldElement& b) {
  if (a.type != b.type) return false;
  if (a.type == core::kNumber) return a.value.number == b.value.number;
  // Symbols are interned, so comparing pointers is enough and no text is read.
  return a.value.symbol == b.value.symbol;
}

// "eq" when `want_identical`, else "neq": the first argument against each later one.
double identity_test(bool want_identical) {
  // Without arguments the answer is 0, unlike the numeric comparisons, which give 1. With one
  // argument the loop has nothing to test and the answer is 1. (neq a b b) gives 1, since only the
  // first argument is set against the others.
  const core::ExprNode* arg = first_argument();
  if (arg == nullptr) return 0.0;
  core::Value first = core::no_value();
  core::evaluate_expression(arg, &first);
  for (arg = arg->next_arg; arg != nullptr; arg = arg->next_arg) {
    core::Value other = core::no_value();
    core::evaluate_expression(arg, &other);
    if (identical(first, other) != want_identical) return 0.0;
  }
  return 1.0;
}

double type_is(const char* name, int type) {
  // A wrong argument count or an argument that cannot be fetched gives 0, the same answer as a
  // value of another type.
  if (core::arg_num_check(name, core::kExactly, 1) < 0) return 0.0;
  core::Value v = core::no_value();
  if (core::runknown(1, &v) == nullptr) return 0.0;
  return v.type == type ? 1.0 : 0.0;
}

}  // namespace

bool identical(const core::Value& a, const core::Value& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case core::kNumber:
      return a.value.number == b.value.number;
    case core::kMultiField: {
      const int length = mf_length(a);
      if (length != mf_length(b)) return false;
      for (int i = 0; i < length; ++i) {
        // Indexes count from each value's own begin, so fields 1 to 2 of one fact can equal fields
        // 4 to 5 of another.
        if (!same_field(a.origin->fields[a.begin + i], b.origin->fields[b.begin + i])) {
          return false;
        }
      }
      return true;
    }
    case core::kFactAddress:
      // Two facts with the same contents are still different here; only the address counts.
      return a.origin == b.origin;
    case core::kNoValue:
      return true;
    default:
      return a.value.symbol == b.value.symbol;
  }
}

// ---------------------------------------------------------------------------------------------
// Logic

double my_not() {
  // Only the first argument is evaluated. A non-number counts as 0, so the answer is then 1, with
  // the halt flag set.
  const core::ExprNode* arg = first_argument();
  if (arg == nullptr) return 0.0;
  return core::numeric_argument(arg, "!") == 0.0 ? 1.0 : 0.0;
}

double my_and() {
  for (const core::ExprNode* arg = first_argument(); arg != nullptr; arg = arg->next_arg) {
    // A non-number counts as 0 and so ends the walk with 0; in my_or the same argument is passed
    // over and the next one is tried.
    if (core::numeric_argument(arg, "&&") == 0.0) return 0.0;
  }
  return 1.0;
}

double my_or() {
  for (const core::ExprNode* arg = first_argument(); arg != nullptr; arg = arg->next_arg) {
    if (core::numeric_argument(arg, "||") != 0.0) return 1.0;
  }
  return 0.0;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

double my_add() { return fold("+", 0.0f, std::plus<double>()); }
double my_mult() { return fold("*", 1.0f, std::multiplies<double>()); }
double my_sub() { return reduce_from_first("-", 0.0, std::minus<double>()); }

double my_divide() {
  const core::ExprNode* arg = first_argument();
  if (arg == nullptr) return 1.0;
  float acc = single(core::numeric_argument(arg, "/"));
  for (arg = arg->next_arg; arg != nullptr; arg = arg->next_arg) {
    const float divisor = single(core::numeric_argument(arg, "/"));
    // The test is made on the rounded divisor, so a value too small for a float counts as zero
    // too, as does a non-number. The arguments after it are not evaluated.
    if (divisor == 0.0f) {
      io::print_router("werror", "Attempt to divide by zero\n");
      core::set_halt(1);
      return 1.0;
    }
    // Divides left to right: (/ 12 3 2) is 4, then 2.
    acc = single(static_cast<double>(acc) / divisor);
  }
  return acc;
}

// ---------------------------------------------------------------------------------------------
// Comparisons

double my_lteq() { return chained("<=", std::less_equal<float>()); }
double my_gteq() { return chained(">=", std::greater_equal<float>()); }
double my_lt() { return chained("<", std::less<float>()); }
double my_gt() { return chained(">", std::greater<float>()); }
double my_num_eq() { return against_first("=", std::equal_to<float>()); }
double my_num_neq() { return against_first("!=", std::not_equal_to<float>()); }

double dv_eq() { return identity_test(true); }
double my_neq() { return identity_test(false); }

double wordp() { return type_is("wordp", core::kWord); }
double stringp() { return type_is("stringp", core::kString); }
double numberp() { return type_is("numberp", core::kNumber); }

}  // namespace dorva::library
