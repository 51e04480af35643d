/*
 * Prints a call's arguments one after another to a logical name. The name is settled first; then
 * the argument nodes are walked in order, constants going out directly and anything else being
 * evaluated when its turn comes, so earlier arguments are already printed when a later one is
 * evaluated.
 */
#include "io/printout.h"

#include <string_view>

#include "engine/core/evaluator.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/text/router.h"

namespace dorva::io {

namespace {

// The words that print as control characters when they appear as constants.
struct SpecialWord {
  std::string_view word;
  const char* text;
};
constexpr SpecialWord kSpecialWords[] = {
    {"crlf", "\n"},
    {"tab", "\t"},
    {"vtab", "\v"},
    {"t", "\n"},
};

// Compares by content and case; a word outside the table comes back as the same pointer.
const char* word_text(const char* word) {
  for (const SpecialWord& special : kSpecialWords) {
    if (special.word == word) return special.text;
  }
  return word;
}

}  // namespace

void fprintout() {
  if (core::arg_num_check("printout or fprintout", core::kAtLeast, 1) < 0) return;
  const char* name = core::get_logical_name(1, "stdout");
  if (name == nullptr) {
    print_router("werror", "Illegal file id used for function printout or fprintout\n");
    core::set_halt(1);
    return;
  }
  // An illegal name above halts the run, while a legal name that no router serves only gets a
  // message.
  if (!query_router(name)) {
    print_router("werror", "ERROR: Logical name ");
    print_router("werror", name);
    print_router("werror", " was not recognized by any routers\n");
    return;
  }

  const core::ExprNode* call = core::current_call();
  // Starts at the second argument, since the first was the logical name.
  for (const core::ExprNode* arg = call->args->next_arg; arg != nullptr; arg = arg->next_arg) {
    switch (arg->type) {
      case core::kNumber:
        core::print_number(name, arg->value.number);
        break;
      case core::kString:
        print_router(name, core::symbol_text(arg->value.symbol));
        break;
      case core::kWord:
        print_router(name, word_text(core::symbol_text(arg->value.symbol)));
        break;
      default: {
        core::Value value = core::no_value();
        core::evaluate_expression(arg, &value);
        core::print_value(name, &value);
        break;
      }
    }
  }
}

}  // namespace dorva::io
