// Shared services: internal-error report, number and value printing, argument checks,
// logical-name arguments, the file-open message and the growable character buffer.
#include "engine/core/utilities.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/function_registry.h"
#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/text_output.h"

namespace dorva::core {

namespace {

// Only `format_number` writes here. Its longest fixed-point form, such as "-99999.00000000", has
// 15 characters, so 64 bytes leave ample room for that and for the exponent form.
char number_text[64];

// Set as a pair by `set_get_var_hook`. `numeric_argument` recognises the call by comparing entry
// addresses, and tests the hook for null first because both start out null.
FunctionEntry* get_var_entry = nullptr;
GetVarHook get_var_hook = nullptr;

void werror(const char* text) { print_text("werror", text); }

// Null means the type has no printable name; `arg_type_check` then halts without a message.
const char* type_name(int type) {
  switch (type) {
    case kNumber:
      return "number";
    case kWord:
      return "word";
    case kString:
      return "string";
    case kMultiField:
      return "multi-field";
    default:
      return nullptr;
  }
}

// A string_view need not end in NUL, while `print_text` takes a C string, hence the temporary
// copy.
void print_to(std::string_view logical_name, const char* text) {
  print_text(std::string(logical_name).c_str(), text);
}

// Strings print between quotes with their text unescaped, words print bare. A multi-field must be
// taken apart by `print_value` first: here it would land in the default branch and halt the run.
void print_single(std::string_view logical_name, int16_t type, Datum datum) {
  switch (type) {
    case kNumber:
      print_to(logical_name, format_number(datum.number));
      return;
    case kString:
      print_to(logical_name, "\"");
      print_to(logical_name, symbol_text(datum.symbol));
      print_to(logical_name, "\"");
      return;
    case kWord:
      print_to(logical_name, symbol_text(datum.symbol));
      return;
    case kNoValue:
      return;
    default:
      werror("Unsupported option ");
      print_long("werror", type);
      werror(" to function printout\n");
      set_halt(1);
      return;
  }
}

}  // namespace

// The report goes through `print_text`, so it is silently dropped while no print operation is
// installed. The function returns; ending the program is a separate step.
void system_error(long id) {
  werror("*** DORVA SYSTEM ERROR ***\n");
  werror("ID = ");
  print_long("werror", id);
  werror("\n");
  werror("DORVA data structures are in an inconsistent or corrupted state.\n");
  werror("Please report this error.\n");
  werror("**************************\n");
}

void fatal_system_error(long id, int exit_code) {
  system_error(id);
  exit_program(exit_code);
}

// Three forms: 3 gives "3", 2.5 gives "2.5", 123456 gives "1.2346e+05". The fixed form keeps eight
// decimals, so 2.000000001 also prints as "2".
const char* format_number(double x) {
  // A whole number up to 99999 prints as its digits, which is what "%-16.8f" and the cut below
  // make of it (a negative zero keeps its sign); most numbers a program reads are such.
  if (std::fabs(x) <= 99999.0 && x == std::trunc(x)) {
    // At most five digits arise, collected lowest first and then written out backwards: 120 is
    // stored as '0', '2', '1'. The `n == 0` test lets zero produce its one digit.
    char digits[8];
    int n = 0;
    for (auto whole = static_cast<long>(std::fabs(x)); n == 0 || whole > 0; whole /= 10) {
      digits[n++] = static_cast<char>('0' + whole % 10);
    }
    char* out = number_text;
    if (std::signbit(x)) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
    return number_text;
  }
  // The bounds are compared with the single-precision magnitude: 0.0001 as a float lies just
  // below 0.0001 and so prints in exponent form.
  const double magnitude = std::fabs(static_cast<double>(static_cast<float>(x)));
  // Infinity takes this branch too. NaN fails every comparison, so it falls through to the fixed
  // form and is caught there by its missing point.
  if ((magnitude > 0.0 && magnitude < 0.0001) || magnitude > 99999.0) {
    std::snprintf(number_text, sizeof number_text, "%6.4e", x);
    return number_text;
  }
  std::snprintf(number_text, sizeof number_text, "%-16.8f", x);
  char* point = std::strchr(number_text, '.');
  if (point == nullptr) {
    // Not a finite number: only the field's padding goes.
    std::size_t end = std::strlen(number_text);
    while (end > 0 && number_text[end - 1] == ' ') --end;
    number_text[end] = '\0';
    return number_text;
  }
  // Each non-zero decimal moves the cut just past itself: "0.10200000" is cut after the 1, then
  // after the 2, leaving "0.102". Cutting also drops the padding blanks on the right.
  char* cut = point;  // all eight decimals "0": cut before the point
  for (char* digit = point + 1; digit <= point + 8 && *digit != '\0'; ++digit) {
    if (*digit >= '1' && *digit <= '9') cut = digit + 1;
  }
  *cut = '\0';
  return number_text;
}

void print_number(std::string_view logical_name, double x) {
  print_to(logical_name, format_number(x));
}

void print_long(std::string_view logical_name, long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", n);
  print_to(logical_name, text);
}

// The fields printed start at `begin` within the origin's array, so a value may cover just part of
// it. One space separates fields, and a null origin prints nothing.
void print_value(std::string_view logical_name, const Value* value) {
  if (value->type != kMultiField) {
    print_single(logical_name, value->type, value->value);
    return;
  }
  const int length = value->origin != nullptr ? get_mf_length(value) : 0;
  for (int i = 0; i < length; ++i) {
    if (i > 0) print_to(logical_name, " ");
    const FieldElement& element = value->origin->fields[value->begin + i];
    print_single(logical_name, element.type, element.value);
  }
}

// Returns the actual count on success, which may be 0, so callers must test for -1 and not for
// zero. A mismatch also sets the halt flag.
int arg_num_check(const char* function_name, int kind, int n) {
  const int count = num_args();
  const char* expectation = nullptr;
  switch (kind) {
    case kExactly:
      if (count == n) return count;
      expectation = " expected exactly ";
      break;
    case kAtLeast:
      if (count >= n) return count;
      expectation = " expected at least ";
      break;
    case kNoMoreThan:
      if (count <= n) return count;
      expectation = " expected no more than ";
      break;
    // An unknown kind fails without a message and without halting.
    default:
      return -1;
  }
  werror("ERROR: ");
  werror("Function ");
  werror(function_name);
  werror(expectation);
  print_long("werror", n);
  werror(" argument(s)\n");
  set_halt(1);
  return -1;
}

// The type must match exactly: a word does not pass where a string is asked for. `value` is read
// only once `runknown` has returned non-null.
bool arg_type_check(const char* function_name, int position, int type, Value* value) {
  if (runknown(position, value) != nullptr && value->type == type) return true;
  if (const char* name = type_name(type)) {
    werror("Function ");
    werror(function_name);
    werror(" expected argument #");
    print_long("werror", position);
    werror(" to be of type ");
    werror(name);
    werror("\n");
  }
  set_halt(1);
  return false;
}

const char* get_logical_name(int position, const char* default_name) {
  Value value;
  if (runknown(position, &value) == nullptr) return nullptr;
  if (value.type == kWord || value.type == kString) {
    const char* text = symbol_text(value.value.symbol);
    if (std::strcmp(text, "t") == 0 || std::strcmp(text, "T") == 0) return default_name;
    return text;
  }
  // Interned because the next `format_number` call overwrites the buffer. A new node has count 0,
  // so its text lasts only until the next `remove_ephemeral_symbols`; a caller keeping the name
  // longer must copy it.
  if (value.type == kNumber) return symbol_text(add_symbol(format_number(value.value.number)));
  return nullptr;
}

// A literal number is returned without evaluation. A null argument, or a call that leaves `value`
// untouched, still holds no value and so ends in the non-numeric message.
double numeric_argument(const ExprNode* argument, const char* function_name) {
  Value value = no_value();
  if (argument != nullptr && argument->type == kNumber) return argument->value.number;
  if (argument != nullptr && argument->type == kFunctionCall && get_var_hook != nullptr &&
      argument->value.function == get_var_entry) {
    get_var_hook(argument, &value);
  } else if (argument != nullptr) {
    evaluate_expression(argument, &value);
  }
  if (value.type != kNumber) {
    werror("Function ");
    werror(function_name);
    werror(" received a non-numeric argument\n");
    set_halt(1);
    return 0.0;
  }
  return value.value.number;
}

void open_error(const char* function_name, const char* file_name) {
  const bool refused = files_confined() && !path_allowed(file_name);
  werror("Function ");
  werror(function_name);
  werror(" was unable to open file ");
  werror(file_name);
  // In a confined run the reason is the rule the student or author broke, not chance.
  if (refused) {
    werror(": ");
    werror(file_failure_reason(EPERM));
  }
  werror("\n");
}

// `length` excludes the closing NUL, `capacity` includes it: 80 bytes hold 79 characters, and the
// next one moves the text to 160. Growth stops at 32720 bytes. The caller must store the returned
// pointer, since the old block may have gone back to the pool.
char* expand_char_buffer(int c, char* block, int16_t* length, int16_t* capacity) {
  if (block == nullptr) {
    *capacity = 0;
    *length = 0;
  }
  // The capacity is 16-bit: a full buffer that cannot grow any more keeps its text and drops
  // the character rather than wrap.
  const bool can_grow = *capacity <= std::numeric_limits<int16_t>::max() - 80;
  // Backspace is let through even when the buffer is full, since it needs no room.
  if (*length >= *capacity - 1 && !can_grow && c != 8) return block;
  if (*length >= *capacity - 1 && can_grow) {
    auto* grown = static_cast<char*>(get_mem(static_cast<std::size_t>(*capacity) + 80));
    if (block != nullptr) {
      std::memcpy(grown, block, static_cast<std::size_t>(*length) + 1);
      // The pool is given the size the block was allocated with, so `capacity` must still hold the
      // old value here.
      return_mem(block, static_cast<std::size_t>(*capacity));
    }
    block = grown;
    *capacity = static_cast<int16_t>(*capacity + 80);
  }
  if (c == 8) {
    // Backspace on an empty buffer changes nothing; otherwise the NUL written below cuts off the
    // last character.
    if (*length > 0) --*length;
  } else {
    block[*length] = static_cast<char>(c);
    ++*length;
  }
  block[*length] = '\0';
  return block;
}

// A null hook switches the shortcut off, and `numeric_argument` then evaluates such calls like
// others.
void set_get_var_hook(FunctionEntry* entry, GetVarHook hook) {
  get_var_entry = entry;
  get_var_hook = hook;
}

}  // namespace dorva::core
