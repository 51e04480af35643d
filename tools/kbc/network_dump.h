// The built network as reviewable text.
//
// Pattern nodes are numbered N1, N2, ... in depth-first order of the tree (alternatives in list
// order), joins J1, J2, ... in the order a walk over the end nodes' join lists and then the
// successors meets them. Expressions print as calls: ((get_var) #2 #3), strings in quotes.
// Works on installed roots, so the generated program and the runner can be compared.
#pragma once

#include <string>

#include "engine/inference/knowledge_base.h"

namespace dorva::tools {

std::string dump_knowledge_base(const inference::KnowledgeBase& kb);
std::string expression_text(const core::ExprNode* node);

}  // namespace dorva::tools
