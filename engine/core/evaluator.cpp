// The evaluator, the current call and the argument-access services.
#include "engine/core/evaluator.h"

#include "engine/core/fact.h"
#include "engine/core/function_registry.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/text_output.h"
#include "engine/core/utilities.h"

namespace dorva::core {

namespace {

const ExprNode* the_current_call = nullptr;

// Where the current call's argument access last stopped, so that a function that walks its
// arguments in order (progn over a deffacts of thousands of asserts, str-cat, call) takes one
// step per argument instead of walking from the first each time. Saved and restored with the
// current call.
struct ArgumentCursor {
  const ExprNode* node = nullptr;  // argument `position`, or null before the first access
  int position = 0;
  int count = -1;  // the number of arguments, once counted
};
ArgumentCursor the_cursor;

// "Function <service> received a request from function <f> for argument #<n> which ..."
void argument_error(const char* service, int n, const char* what, const char* type_name) {
  print_text("werror", "Function ");
  print_text("werror", service);
  print_text("werror", " received a request from function ");
  print_text("werror", current_function_name());
  print_text("werror", " for argument #");
  print_long("werror", n);
  print_text("werror", what);
  if (type_name != nullptr) print_text("werror", type_name);
  print_text("werror", "\n");
  set_halt(1);
}

void missing_argument(const char* service, int n) {
  argument_error(service, n, " which is non-existent", nullptr);
}

void wrong_type(const char* service, int n, const char* type_name) {
  argument_error(service, n, " which is not of type ", type_name);
}

bool is_text(int16_t type) { return type == kWord || type == kString; }

// A symbol result that an implementation left empty becomes the empty text, so that no null
// symbol ever reaches a value record.
HashNode* symbol_or_empty(HashNode* symbol) { return symbol != nullptr ? symbol : add_symbol(""); }

// The element record of a multi-field position, or null outside 1..length.
const FieldElement* mf_element(const Value* value, int n) {
  if (value == nullptr || value->type != kMultiField || value->origin == nullptr) return nullptr;
  if (n < 1 || n > get_mf_length(value)) return nullptr;
  return &value->origin->fields[value->begin + n - 1];
}

}  // namespace

const ExprNode* current_call() { return the_current_call; }

void set_current_call(const ExprNode* call) {
  the_current_call = call;
  the_cursor = ArgumentCursor{};
}

const char* current_function_name() {
  if (the_current_call == nullptr || the_current_call->value.function == nullptr) return "";
  return the_current_call->value.function->name;
}

void evaluate_expression(const ExprNode* node, Value* result) {
  if (node == nullptr) fatal_system_error(1201);
  switch (node->type) {
    case kNumber:
    case kString:
    case kWord:
      *result = Value{node->type, node->value, nullptr, 0, 0};
      return;
    case kVariable:
    case kMultiVariable:
      print_text("werror", "\n*** ERROR ***\n");
      print_text("werror", "Variables cannot be accessed at this level\n");
      *result = no_value();
      return;
    case kFunctionCall:
      break;
    default:
      fatal_system_error(1203);
  }

  const FunctionEntry* entry = node->value.function;
  const ExprNode* saved = the_current_call;
  const ArgumentCursor saved_cursor = the_cursor;
  the_current_call = node;
  the_cursor = ArgumentCursor{};
  switch (entry->letter) {
    case 'c': {
      const char text[2] = {static_cast<char>(entry->function.c()), '\0'};
      *result = symbol_value(kWord, add_symbol(text));
      break;
    }
    case 'f':
      *result = number_value(static_cast<float>(entry->function.f()));
      break;
    case 'i':
      *result = number_value(static_cast<float>(entry->function.i()));
      break;
    case 's':
      *result = symbol_value(kString, symbol_or_empty(entry->function.s()));
      break;
    case 'w':
      *result = symbol_value(kWord, symbol_or_empty(entry->function.s()));
      break;
    case 'v':
      entry->function.v();
      *result = no_value();
      break;
    case 'm':
    case 'u':
      // A defined content for implementations that return without storing anything.
      *result = no_value();
      entry->function.u(result);
      break;
    default:
      fatal_system_error(1202);
  }
  the_current_call = saved;
  the_cursor = saved_cursor;
}

const ExprNode* get_argument(int n) {
  if (the_current_call == nullptr) return nullptr;
  if (n < 1) n = 1;
  const ExprNode* argument = the_current_call->args;
  int i = 1;
  if (the_cursor.node != nullptr && the_cursor.position <= n) {
    argument = the_cursor.node;
    i = the_cursor.position;
  }
  for (; i < n && argument != nullptr; ++i) argument = argument->next_arg;
  if (argument != nullptr) the_cursor = ArgumentCursor{argument, n, the_cursor.count};
  return argument;
}

int num_args() {
  if (the_current_call == nullptr) return 0;
  if (the_cursor.count < 0) {
    int count = 0;
    for (const ExprNode* a = the_current_call->args; a != nullptr; a = a->next_arg) ++count;
    the_cursor.count = count;
  }
  return the_cursor.count;
}

namespace {

// rhash and rstring alike: the symbol of a word or string argument, else the message and none.
HashNode* text_argument(const char* service, int n) {
  const ExprNode* argument = get_argument(n);
  if (argument == nullptr) {
    missing_argument(service, n);
    return nullptr;
  }
  Value value;
  evaluate_expression(argument, &value);
  if (!is_text(value.type)) {
    wrong_type(service, n, "string");
    return nullptr;
  }
  return value.value.symbol;
}

}  // namespace

HashNode* rhash(int n) { return text_argument("rhash", n); }

const char* rstring(int n) {
  HashNode* symbol = text_argument("rstring", n);
  return symbol != nullptr ? symbol_text(symbol) : nullptr;
}

double rfloat(int n) {
  const ExprNode* argument = get_argument(n);
  if (argument == nullptr) {
    missing_argument("rfloat", n);
    return 1.0;
  }
  Value value;
  evaluate_expression(argument, &value);
  if (value.type != kNumber) {
    wrong_type("rfloat", n, "number");
    return 1.0;
  }
  return value.value.number;
}

Value* runknown(int n, Value* result) {
  const ExprNode* argument = get_argument(n);
  if (argument == nullptr) {
    missing_argument("runknown", n);
    return nullptr;
  }
  evaluate_expression(argument, result);
  return result;
}

int get_mf_length(const Value* value) {
  if (value == nullptr || value->type != kMultiField) return 0;
  const int length = value->end - value->begin + 1;
  return length > 0 ? length : 0;
}

int get_mf_type(const Value* value, int n) {
  const FieldElement* element = mf_element(value, n);
  return element != nullptr ? element->type : 0;
}

HashNode* get_mf_symbol(const Value* value, int n) {
  const FieldElement* element = mf_element(value, n);
  if (element == nullptr || !is_text(element->type)) return nullptr;
  return element->value.symbol;
}

const char* get_mf_text(const Value* value, int n) {
  HashNode* symbol = get_mf_symbol(value, n);
  return symbol != nullptr ? symbol_text(symbol) : nullptr;
}

double get_mf_number(const Value* value, int n) {
  const FieldElement* element = mf_element(value, n);
  if (element == nullptr || element->type != kNumber) return 0.0;
  return element->value.number;
}

}  // namespace dorva::core
