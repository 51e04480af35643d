// The halt flag and the SIGINT handler that sets it.
#include "engine/core/run_state.h"

#include <atomic>
#include <cmath>
#include <csignal>

#include "engine/core/evaluator.h"
#include "engine/core/utilities.h"

namespace dorva::core {

namespace {

// Relaxed ordering is enough because the flag publishes no other data.
std::atomic<int> halt_flag{0};
int recorded_status = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the break handler stores into the flag");

// Runs in signal context, so it only stores the flag; other code has to poll halt_requested.
void on_break(int /*signal*/) { halt_flag.store(1, std::memory_order_relaxed); }

}  // namespace

void set_halt(int value) { halt_flag.store(value, std::memory_order_relaxed); }

bool halt_requested() { return halt_flag.load(std::memory_order_relaxed) != 0; }

void set_exit_status(int status) {
  // The first status in 1..255 sticks: after 3, a later 5 is ignored.
  if (recorded_status == 0 && status > 0 && status < 256) recorded_status = status;
}

int exit_status() { return recorded_status; }

double dv_exit_status() {
  if (arg_num_check("exit-status", kNoMoreThan, 1) == -1) return recorded_status;
  // Without an argument the call is a plain query. 2.9 is truncated to 2, and a non-numeric
  // argument arrives as rfloat's neutral 1.0, hence status 1.
  if (num_args() == 1) set_exit_status(static_cast<int>(std::trunc(rfloat(1))));
  return recorded_status;
}

void install_break_handler() {
  struct sigaction action {};
  action.sa_handler = on_break;
  sigemptyset(&action.sa_mask);
  // The interrupted operation (a console read, say) simply continues.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace dorva::core
