// The tutor's rule base as compiled at build time by dorva-kbc (tutor/knowledge/*.dvr). The
// definition is generated into the build tree.
#pragma once

#include "engine/inference/knowledge_base.h"

namespace dorva::knowledge {

inference::KnowledgeBase tutor_knowledge_base();

}  // namespace dorva::knowledge
