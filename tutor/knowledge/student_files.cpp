#include "tutor/knowledge/student_files.h"

#include "engine/core/evaluator.h"
#include "engine/core/utilities.h"

namespace dorva::knowledge {

// Model files are the name followed by ".dat", beside the tutor's own ".dat" files. A student
// named after one of them would load it as his model and then overwrite it for everybody.
bool names_a_tutor_file(std::string_view name) {
  return name == "new-student" || name == "zunclr" || name == "zunkey" || name.starts_with("prb");
}

std::string plain_file_name(std::string_view name) {
  std::string plain;
  for (char c : name) {
    if (c != '/' && c != '\\' && c != ':') plain += c;
  }
  if (plain.empty()) return "ERROR";
  // One "_" in front keeps such a name apart from the tutor's file; names that already begin
  // with "_" get one too, so that two different names never share a model file.
  if (names_a_tutor_file(plain) || plain.starts_with('_')) plain.insert(0, 1, '_');
  return plain;
}

core::HashNode* dv_plain_file_name() {
  if (core::arg_num_check("plain-file-name", core::kExactly, 1) < 0) return core::add_symbol("");
  const char* name = core::rstring(1);
  if (name == nullptr) return core::add_symbol("");
  return core::add_symbol(plain_file_name(name));
}

}  // namespace dorva::knowledge
