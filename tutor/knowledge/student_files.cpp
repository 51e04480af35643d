#include "tutor/knowledge/student_files.h"

#include "engine/core/evaluator.h"
#include "engine/core/utilities.h"

namespace dorva::knowledge {

std::string plain_file_name(std::string_view name) {
  std::string plain;
  for (char c : name) {
    if (c != '/' && c != '\\' && c != ':') plain += c;
  }
  return plain.empty() ? "ERROR" : plain;
}

core::HashNode* dv_plain_file_name() {
  if (core::arg_num_check("plain-file-name", core::kExactly, 1) < 0) return core::add_symbol("");
  const char* name = core::rstring(1);
  if (name == nullptr) return core::add_symbol("");
  return core::add_symbol(plain_file_name(name));
}

}  // namespace dorva::knowledge
