/*
 * Builds strings, queries multi-field values, makes new symbols and starts system commands for
 * rule actions. A typical function checks its argument count, fetches and type-checks each
 * argument, and on failure returns a fixed fallback such as 0, nil, an empty string or the current
 * counter. Multi-field values are inclusive slices of a fact's fields, which the helpers turn into
 * positions counted from 1. The symbol counter and the two command hooks are kept between calls.
 */
#include "library/string_functions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/regular_file.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/fact_list.h"
#include "engine/text/router.h"

namespace dorva::library {

namespace {

// Holds the number the next generated word will carry, not the last one used.
int32_t gensym_count = 1;

// 255 characters of command and the terminating zero.
constexpr int kCommandBufferSize = 256;

void werror(std::string_view text) { io::print_router("werror", text); }

// The argument-type message for the wider types some functions accept.
void type_message(const char* function_name, int position, const char* type) {
  // Only prints; raising the halt flag is left to the caller, which my_system does and setgen does
  // not.
  werror("Function ");
  werror(function_name);
  werror(" expected argument #");
  core::print_long("werror", position);
  werror(" to be of type ");
  werror(type);
  werror("\n");
}

core::Value nil_value() { return core::symbol_value(core::kWord, core::add_symbol("nil")); }

int mf_length(const core::Value& v) { return v.end - v.begin + 1; }

// Position n counts from 1 and is not checked here: with begin 3, n = 1 reads fields[3]. Callers
// must keep n between 1 and mf_length.
const core::FieldElement& mf_element(const core::Value& v, int n) {
  return v.origin->fields[v.begin + n - 1];
}

// Identity as "member" and "subset" see it: same type, then equal numbers or the same symbol.
bool identical(int16_t type, core::Datum value, const core::FieldElement& element) {
  if (element.type != type) return false;
  if (type == core::kNumber) return element.value.number == value.number;
  if (type == core::kWord || type == core::kString) return element.value.symbol == value.symbol;
  // Types other than numbers, words and strings are compared by their raw bits.
  return element.value.bits == value.bits;
}

// Gives the position of the first match, counted from 1, which leaves 0 free to mean not found; an
// empty list gives 0 as well.
int position_in(int16_t type, core::Datum value, const core::Value& list) {
  int length = mf_length(list);
  for (int i = 1; i <= length; ++i) {
    if (identical(type, value, mf_element(list, i))) return i;
  }
  return 0;
}

}  // namespace

void str_cat(core::Value* result) {
  // The text is gathered here and interned once at the end, always as a string even if all parts
  // were words. A failing argument drops what was gathered and gives the empty string; no
  // arguments give it too.
  std::string text;
  int args = core::num_args();
  for (int i = 1; i <= args; ++i) {
    core::Value v{};
    if (core::runknown(i, &v) == nullptr) {
      *result = core::symbol_value(core::kString, core::add_symbol(""));
      return;
    }
    if (v.type == core::kString || v.type == core::kWord) {
      text += core::symbol_text(v.value.symbol);
    } else if (v.type == core::kNumber) {
      // The number's text is entered as a symbol, as the other texts already are.
      text += core::symbol_text(core::add_symbol(core::format_number(v.value.number)));
    } else {
      werror("Illegal argument type to str_cat\n");
      core::set_halt(1);
      *result = core::symbol_value(core::kString, core::add_symbol(""));
      return;
    }
  }
  *result = core::symbol_value(core::kString, core::add_symbol(text));
}

double str_assert() {
  if (core::arg_num_check("str_assert", core::kExactly, 1) == -1) return 0.0;
  core::Value v{};
  if (!core::arg_type_check("str_assert", 1, core::kString, &v)) return 0.0;
  // Text that yields no fact is passed over, so the 1 returned below says that the argument was a
  // string, not that a fact was added.
  if (core::Fact* fact = inference::string_to_fact(core::symbol_text(v.value.symbol))) {
    inference::assert_fact(fact);
  }
  return 1.0;
}

double dv_length() {
  if (core::arg_num_check("length", core::kExactly, 1) == -1) return 0.0;
  core::Value v{};
  if (core::runknown(1, &v) == nullptr) return 0.0;
  // The -1 marks a value that is not multi-field and so differs from the 0 of an empty one.
  return v.type == core::kMultiField ? mf_length(v) : -1.0;
}

void dv_nth(core::Value* result) {
  *result = nil_value();
  if (core::arg_num_check("nth", core::kExactly, 2) == -1) return;
  core::Value index{};
  if (!core::arg_type_check("nth", 1, core::kNumber, &index)) return;
  core::Value list{};
  if (!core::arg_type_check("nth", 2, core::kMultiField, &list)) return;
  // The fraction is cut off, not rounded: 2.9 picks the second field, and 0.5 becomes 0 and leaves
  // nil.
  double n = std::trunc(index.value.number);
  // Written as a negated range so that a NaN index fails it too. It must come before the cast
  // below, since converting a double outside the range of int is undefined.
  if (!(n >= 1.0 && n <= mf_length(list))) return;
  const core::FieldElement& element = mf_element(list, static_cast<int>(n));
  result->type = element.type;
  result->value = element.value;
}

double dv_member() {
  if (core::arg_num_check("member", core::kExactly, 2) == -1) return 0.0;
  core::Value item{};
  if (core::runknown(1, &item) == nullptr) return 0.0;
  // Other types are refused before the list is even evaluated.
  if (item.type != core::kNumber && item.type != core::kString && item.type != core::kWord) {
    werror("ERROR: ");
    werror("Function member expected argument #1 ");
    werror("to be of type string, word, or number\n");
    core::set_halt(1);
    return 0.0;
  }
  core::Value list{};
  if (!core::arg_type_check("member", 2, core::kMultiField, &list)) return 0.0;
  return position_in(item.type, item.value, list);
}

double my_subset() {
  if (core::arg_num_check("subset", core::kExactly, 2) == -1) return 0.0;
  core::Value part{};
  if (!core::arg_type_check("subset", 1, core::kMultiField, &part)) return 0.0;
  core::Value whole{};
  if (!core::arg_type_check("subset", 2, core::kMultiField, &whole)) return 0.0;
  int length = mf_length(part);
  for (int i = 1; i <= length; ++i) {
    const core::FieldElement& element = mf_element(part, i);
    // Each element is looked up on its own, so order and repeats do not matter: (a a) is a subset
    // of (b a). An empty first list never gets here and gives 1.
    if (position_in(element.type, element.value, whole) == 0) return 0.0;
  }
  return 1.0;
}

core::HashNode* gensym() {
  core::arg_num_check("gensym", core::kExactly, 0);  // the word is made all the same
  std::string text = "gen";
  // From the initial counter the words are gen1, gen2 and so on; a counter of 0 or less adds no
  // digits.
  if (gensym_count > 0) text += std::to_string(gensym_count);
  // Wraps like the 32-bit counter it is, without signed overflow.
  gensym_count = static_cast<int32_t>(static_cast<uint32_t>(gensym_count) + 1u);
  return core::add_symbol(text);
}

double setgen() {
  // Each failure returns the counter unchanged, while success returns the number as given: for 7.5
  // the counter becomes 7 and the result is 7.5.
  if (core::arg_num_check("setgen", core::kExactly, 1) == -1) return gensym_count;
  core::Value v{};
  if (!core::arg_type_check("setgen", 1, core::kNumber, &v)) return gensym_count;
  double value = v.value.number;
  if (!(value >= 1.0)) {
    type_message("setgen", 1, "number (greater than or equal to 1)");
    return gensym_count;
  }
  // Limited before the cast, which would be undefined for a number too large for 32 bits:
  // 3000000000 is stored as 2147483647.
  gensym_count = value >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(value);
  return value;
}

double do_nothing() { return 1.0; }

namespace {
// Either hook may be null, and it is then skipped; each is tested on its own.
void (*g_before_command)() = nullptr;
void (*g_after_command)() = nullptr;
}  // namespace

void set_system_command_hooks(void (*before)(), void (*after)()) {
  g_before_command = before;
  g_after_command = after;
}

double my_system() {
  // A confined run (code a student or an author wrote) starts no other program.
  if (core::files_confined()) {
    // Refused before any argument is fetched, so the side effects of the arguments do not happen
    // either.
    core::set_halt(1);
    werror("Function system is refused in a run: it may not start other programs\n");
    return 0.0;
  }
  if (core::arg_num_check("system", core::kAtLeast, 1) == -1) return 0.0;
  char command[kCommandBufferSize];
  int length = 0;
  int args = core::num_args();
  for (int i = 1; i <= args; ++i) {
    core::Value v{};
    if (core::runknown(i, &v) == nullptr) return 0.0;
    if (v.type != core::kWord && v.type != core::kString) {
      core::set_halt(1);
      type_message("system", i, "word or string");
      return 0.0;
    }
    // The pieces are joined with nothing between them: "ls" and "-l" make ls-l, so a blank has to
    // be part of an argument.
    for (const char* c = core::symbol_text(v.value.symbol); *c != '\0'; ++c) {
      // Stops at 255 characters to keep the last byte for the terminating zero. A longer command
      // is not cut short; nothing is started at all.
      if (length >= kCommandBufferSize - 1) {
        core::set_halt(1);
        werror("Command buffer overflow in system function");
        return 0.0;
      }
      command[length++] = *c;
    }
  }
  command[length] = '\0';
  // The command writes to the same terminal: what the system printed so far comes first.
  std::fflush(nullptr);
  if (g_before_command) g_before_command();
  // The status is dropped, so the 1 returned says that the command was handed over, not that it
  // succeeded.
  [[maybe_unused]] int status = std::system(command);
  if (g_after_command) g_after_command();
  return 1.0;
}

double dorva_time() { return 0.0; }

long gensym_counter() { return gensym_count; }
// Putting back a number read with gensym_counter() continues the same series of words. The lower
// bound of setgen does not apply here: after 0 the next words are gen, then gen1.
void set_gensym_counter(long value) { gensym_count = static_cast<int32_t>(value); }

}  // namespace dorva::library
