/*
 * Threads the function entries of seven layers' tables into one linked list, without copying an
 * entry. system_function_tables pairs each array with its name and length, and
 * system_function_list walks those tables in order and writes the next pointer inside each entry.
 * Both keep their result in a function-local static, so the linking happens at the first call and
 * later calls return the same head.
 */
#include "tutor/knowledge/system_functions.h"

#include <array>

// Each layer declares its table in the header of the module that registers it.
namespace dorva::core {
extern FunctionEntry kCoreFunctions[];
extern const int kCoreFunctionCount;
}  // namespace dorva::core
namespace dorva::inference {
extern core::FunctionEntry kInferenceFunctions[];
extern const int kInferenceFunctionCount;
}  // namespace dorva::inference
namespace dorva::io {
extern core::FunctionEntry kIoFunctions[];
extern const int kIoFunctionCount;
}  // namespace dorva::io
namespace dorva::library {
extern core::FunctionEntry kLibraryFunctions[];
extern const int kLibraryFunctionCount;
extern core::FunctionEntry kStringFunctions[];
extern const int kStringFunctionCount;
}  // namespace dorva::library
namespace dorva::screen {
extern core::FunctionEntry kScreenFunctions[];
extern const int kScreenFunctionCount;
}  // namespace dorva::screen

namespace dorva::knowledge {

extern core::FunctionEntry kKnowledgeFunctions[];
extern const int kKnowledgeFunctionCount;

std::span<const core::FunctionTable> system_function_tables() {
  // Static because the returned span merely points at this array, which must outlive the call.
  static const std::array<core::FunctionTable, 7> tables = {{
      {"dorva::core::kCoreFunctions", core::kCoreFunctions, core::kCoreFunctionCount},
      {"dorva::inference::kInferenceFunctions", inference::kInferenceFunctions,
       inference::kInferenceFunctionCount},
      {"dorva::io::kIoFunctions", io::kIoFunctions, io::kIoFunctionCount},
      {"dorva::library::kLibraryFunctions", library::kLibraryFunctions,
       library::kLibraryFunctionCount},
      {"dorva::library::kStringFunctions", library::kStringFunctions,
       library::kStringFunctionCount},
      {"dorva::screen::kScreenFunctions", screen::kScreenFunctions, screen::kScreenFunctionCount},
      {"dorva::knowledge::kKnowledgeFunctions", kKnowledgeFunctions, kKnowledgeFunctionCount},
  }};
  return tables;
}

core::FunctionEntry* system_function_list() {
  static core::FunctionEntry* head = [] {
    core::FunctionEntry* first = nullptr;
    // Address of the pointer to fill next: first the head, then the next field of the entry linked
    // last. An empty table leaves it alone, so the chain runs on into the following table; if all
    // were empty, the head would stay null.
    core::FunctionEntry** link = &first;
    for (const core::FunctionTable& table : system_function_tables()) {
      for (int i = 0; i < table.count; ++i) {
        *link = &table.entries[i];
        link = &table.entries[i].next;
      }
    }
    *link = nullptr;
    return first;
  }();
  return head;
}

}  // namespace dorva::knowledge
