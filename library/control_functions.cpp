/*
 * Runs the branching, looping, sequencing and binding of rule actions by fetching arguments by
 * position with runknown, which evaluates an argument anew each time it is asked for. The
 * functions share the engine's halt flag: dv_halt and a badly typed name in dv_bind raise it,
 * dv_while and progn look at it between steps. It is a flag and not a jump, so running code goes
 * on until something tests it.
 */
#include "library/control_functions.h"

#include "engine/core/evaluator.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/text/router.h"

namespace dorva::library {

namespace {

// The result of a branch or of the last action is handed on whole. Passing only type and value
// would leave a multi-field or fact-address result without the fact it lives in, and whoever
// read it next would follow a null origin.
void evaluate_into(int n, core::Value* result) {
  core::Value v = core::no_value();
  if (core::runknown(n, &v) == nullptr) {
    *result = core::number_value(0.0f);
    return;
  }
  *result = v;
}

}  // namespace

bool is_true(const core::Value& value) {
  if (value.type == core::kNumber) return value.value.number != 0.0f;
  // Anything but a number is judged by type alone, so an empty multi-field value is true as well.
  return value.type != core::kNoValue;
}

void dv_if(core::Value* result) {
  const int n = core::num_args();
  if (n != 2 && n != 3) {
    io::print_router("werror", "Wrong number of arguments to if\n");
    *result = core::number_value(0.0f);
    return;
  }
  core::Value condition = core::no_value();
  core::runknown(1, &condition);
  // Just one branch is evaluated, so the other's side effects do not happen; a false condition
  // with no else part gives 0.
  if (is_true(condition)) {
    evaluate_into(2, result);
  } else if (n == 3) {
    evaluate_into(3, result);
  } else {
    *result = core::number_value(0.0f);
  }
}

void dv_while(core::Value* result) {
  *result = core::number_value(0.0f);
  for (;;) {
    core::Value condition = core::no_value();
    core::runknown(1, &condition);
    // The flag is tested after the condition, so a halt raised by the action still lets the
    // condition be evaluated once more before the loop ends.
    if (!is_true(condition) || core::halt_requested()) return;
    core::Value discarded = core::no_value();
    core::runknown(2, &discarded);
  }
}

void progn(core::Value* result) {
  const int n = core::num_args();
  if (n == 0) {
    *result = core::symbol_value(core::kWord, core::add_symbol("word"));
    return;
  }
  for (int i = 1; i < n; ++i) {
    // Tested before each action: a halt raised by one skips the rest and makes the result 0. If
    // the last action raises it, that action's own value is still returned.
    if (core::halt_requested()) {
      *result = core::number_value(0.0f);
      return;
    }
    core::Value discarded = core::no_value();
    core::runknown(i, &discarded);
  }
  if (core::halt_requested()) {
    *result = core::number_value(0.0f);
    return;
  }
  evaluate_into(n, result);
}

void dv_bind(core::Value* result) {
  *result = core::number_value(0.0f);
  core::Value name = core::no_value();
  if (core::runknown(1, &name) == nullptr) return;
  if (name.type != core::kWord && name.type != core::kString) {
    io::print_router("werror", "Function bind expected argument #1 to be of type word or string\n");
    core::set_halt(1);
    return;
  }
  core::Value value = core::no_value();
  // Without a value no binding is made, and the result stays the 0 set at the start.
  if (core::runknown(2, &value) == nullptr) return;
  inference::set_binding(name.value.symbol, &value);
  *result = value;
}

double dv_call() {
  const int n = core::arg_num_check("call", core::kAtLeast, 1);
  if (n < 0) return 0.0;
  // The halt flag is not looked at here, so the arguments after one that raises it are evaluated
  // too.
  for (int i = 1; i <= n; ++i) {
    core::Value discarded = core::no_value();
    core::runknown(i, &discarded);
  }
  return n;
}

void dv_halt() {
  // The outcome of the count check is ignored on purpose of the order: the flag is raised even
  // when arguments were given.
  core::arg_num_check("halt", core::kExactly, 0);
  core::set_halt(1);
}

}  // namespace dorva::library
