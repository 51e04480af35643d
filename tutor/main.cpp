// dorvazun: the DORVA intelligent tutor. The options (tutor/command_line.h) end the program
// before anything is set up; without them the tutor starts.
//
// Each start-up step runs only if the previous one returned; the program ends when the run loop
// returns (empty agenda or halt flag). Every other end goes through io::exit_router.
#include <cstdio>

#include "engine/core/configuration.h"
#include "engine/core/run_state.h"
#include "engine/inference/agenda.h"
#include "engine/inference/knowledge_base.h"
#include "io/text/router.h"
#include "tutor/command_line.h"
#include "tutor/knowledge/compiled_kb.h"

int main(int argc, char** argv) {
  using namespace dorva;
  if (const auto status = tutor::handle_command_line(argc, argv)) return *status;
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
