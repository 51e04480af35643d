// dorvazun: the DORVA intelligent tutor. Arguments are ignored.
//
// Each start-up step runs only if the previous one returned; the program ends when the run loop
// returns (empty agenda or halt flag). Every other end goes through io::exit_router.
#include <cstdio>

#include "engine/core/configuration.h"
#include "engine/core/run_state.h"
#include "engine/inference/agenda.h"
#include "engine/inference/knowledge_base.h"
#include "io/text/router.h"
#include "tutor/knowledge/compiled_kb.h"

int main() {
  using namespace dorva;
  // Nothing is initialised before the configuration is known: no routers, no screen.
  if (!core::read_configuration()) {
    std::fputs("Invalid configuration file!\n", stderr);
    return 1;
  }
  io::init_standard_routers();
  core::install_break_handler();
  inference::add_reset_function("deffacts", inference::deffacts_reset);
  inference::install_knowledge_base(knowledge::tutor_knowledge_base());
  inference::reset_engine();
  inference::run_rules(-1);
  return 0;
}
