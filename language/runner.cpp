/*
 * Brings the engine up and then installs, resets and runs a knowledge base; a configuration that
 * fails to load makes the run return 1 before any of that.
 */
#include "language/runner.h"

#include <cstdio>

#include "engine/core/configuration.h"
#include "engine/core/run_state.h"
#include "engine/inference/agenda.h"
#include "engine/text/router.h"

namespace dorva::language {

void start_engine() {
  static bool started = false;
  // The static flag outlives the call, so later runs skip the set-up.
  if (started) return;
  started = true;
  io::init_standard_routers();
  core::install_break_handler();
  inference::add_reset_function("deffacts", inference::deffacts_reset);
}

int run_knowledge_base(const inference::KnowledgeBase& kb) {
  if (!core::load_configuration(stderr)) return 1;
  start_engine();
  inference::install_knowledge_base(kb);
  inference::reset_engine();
  inference::run_rules(-1);
  std::fflush(stdout);
  return 0;
}

}  // namespace dorva::language
