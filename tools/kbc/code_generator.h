// The code generator: a built knowledge base written out as C++ static data.
//
// The generated file defines `dorva::inference::KnowledgeBase dorva::knowledge::NAME()`, whose
// roots point at static arrays holding the same records, fields and orders as the built ones:
// the bucketed symbol table, the pattern nodes, the join cells, the joins, the expression
// nodes and the deffacts. Call nodes point at the entries of the layers' static function
// tables (`&dorva::library::kLibraryFunctions[7]`); the function list itself is linked by
// `knowledge::system_function_list()` when the function is called.
#pragma once

#include <optional>
#include <string>

#include "engine/inference/knowledge_base.h"
#include "language/rule_parser.h"

namespace dorva::tools {

struct GeneratedSource {
  std::string text;
  std::optional<language::CompileError>
      error;  // e.g. a call node whose entry is in no static table
};

GeneratedSource generate_source(const inference::KnowledgeBase& kb, const std::string& function);

}  // namespace dorva::tools
