// Running a knowledge base headless, the way the program starts up.
//
// The standard routers, the break handler and the "deffacts" reset function are set up, the
// knowledge base is installed with the program's own installation code, reset, and run with no
// limit. "t", "stdout" and "werror" reach standard output. Returns the exit status of a run that
// ends normally (0); the engine's fatal ends leave through exit_router with their own codes.
#pragma once

#include "engine/inference/knowledge_base.h"

namespace dorva::language {

// The engine start-up steps that come before installation (idempotent).
void start_engine();

int run_knowledge_base(const inference::KnowledgeBase& kb);

}  // namespace dorva::language
