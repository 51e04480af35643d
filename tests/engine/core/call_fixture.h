// A fixture for tests that evaluate built expression trees: the standard routers, a capture of
// "werror", "wdialog" and "stdout", and a builder whose nodes live as long as the test. The halt
// flag starts clear, and the current call and the flag are cleared again afterwards, so that
// one test's failed argument check does not leak into the next.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/evaluator.h"
#include "engine/core/run_state.h"
#include "engine/text/router.h"
#include "tests/engine/core/capture_router.h"
#include "tests/engine/core/expression_builder.h"

namespace dorva::testing {

class CallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    io::init_standard_routers();
    core::set_halt(0);
  }
  void TearDown() override {
    core::set_current_call(nullptr);
    core::set_halt(0);
  }

  ExpressionBuilder build_;
  CaptureRouter capture_;
};

}  // namespace dorva::testing
