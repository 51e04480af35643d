// The function list: a singly linked chain of entries searched from its head.
#include "engine/core/function_registry.h"

#include "engine/core/memory_pool.h"

namespace dorva::core {

namespace {
// Null until a chain is installed or an entry is defined.
FunctionEntry* list_head = nullptr;
}  // namespace

bool valid_letter(char letter) {
  switch (letter) {
    case 'c':
    case 'f':
    case 'i':
    case 'm':
    case 's':
    case 'u':
    case 'v':
    case 'w':
      return true;
    default:
      return false;
  }
}

// The letter is checked before anything is allocated, so a refusal leaves pool and list untouched.
// Both name pointers are stored without copying, so the strings must outlive the entry.
bool define_function(const char* name, char letter, Function function, const char* c_name) {
  if (!valid_letter(letter)) return false;
  auto* entry = get_struct<FunctionEntry>();
  entry->name = name;
  entry->c_name = c_name;
  entry->letter = letter;
  entry->function = function;
  entry->next = list_head;
  list_head = entry;
  return true;
}

FunctionEntry* find_function(std::string_view name) {
  for (FunctionEntry* entry = list_head; entry != nullptr; entry = entry->next) {
    if (std::string_view(entry->name) == name) return entry;
  }
  return nullptr;
}

// Replaces the head without merging or freeing: entries defined earlier drop out of lookup unless
// the new chain leads to them.
void install_function_list(FunctionEntry* head) { list_head = head; }

FunctionEntry* function_list() { return list_head; }

}  // namespace dorva::core
