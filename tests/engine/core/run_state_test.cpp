/*
 * Raises a real SIGINT to show that the installed handler sets the halt flag and lets the process
 * continue, then restores the default action.
 */
#include "engine/core/run_state.h"

#include <gtest/gtest.h>

#include <csignal>

namespace dorva::core {
namespace {

TEST(BreakHandler, OnlySetsTheHaltFlag) {
  set_halt(0);
  install_break_handler();
  ASSERT_EQ(std::raise(SIGINT), 0);  // the process goes on
  EXPECT_TRUE(halt_requested());
  set_halt(0);
  EXPECT_FALSE(halt_requested());
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace dorva::core
