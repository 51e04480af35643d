// dorvazun: the DORVA intelligent tutor. The options (tutor/command_line.h) end the program
// before anything is set up; without them the tutor starts.
//
// Each start-up step runs only if the previous one returned; the program ends when the run loop
// returns (empty agenda or halt flag), with the exit status the run recorded (0 when all went
// well). Every other end goes through io::exit_router.
#include <csignal>
#include <cstdio>

#include "engine/core/configuration.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/inference/agenda.h"
#include "engine/inference/knowledge_base.h"
#include "engine/text/router.h"
#include "io/atomic_file.h"
#include "tutor/command_line.h"
#include "tutor/knowledge/compiled_kb.h"
#include "tutor/knowledge/student_files.h"
#include "tutor/screen/terminal.h"
#include "tutor/screen/tutor_session.h"

namespace {

// Exit status of a run that ended with the tutor's screen still up.
constexpr int kStoppedStatus = 8;

}  // namespace

int main(int argc, char** argv) {
  using namespace dorva;
  core::install_out_of_memory_handler();
  // A write beyond a file size limit fails like a full disk instead of killing the tutor with
  // the screen still up.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const auto status = tutor::handle_command_line(argc, argv)) return *status;
  // Nothing is initialised before the configuration is known: no routers, no screen.
  if (!core::load_configuration(stderr)) return 1;
  io::set_replace_failure_handler(knowledge::report_failed_save);
  io::init_standard_routers();
  core::install_break_handler();
  inference::add_reset_function("deffacts", inference::deffacts_reset);
  inference::install_knowledge_base(knowledge::tutor_knowledge_base());
  inference::reset_engine();
  inference::run_rules(-1);
  // The run came to an end while the tutor's screen was still up: no rule could go on (a rule's
  // action failed, or a student model leads nowhere). That is no normal end.
  if (screen::session_started()) {
    core::set_exit_status(kStoppedStatus);
    screen::write_diagnostic("dorvazun: the tutor stopped before its end: no rule could go on.\n");
  }
  return core::exit_status();
}
