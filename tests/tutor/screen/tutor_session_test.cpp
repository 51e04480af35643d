// The tutor router's claims and its place among the routers, without opening a screen.
#include "tutor/screen/tutor_session.h"

#include <gtest/gtest.h>

#include "engine/text/router.h"
#include "tests/tutor/screen/captured_output.h"

namespace dorva::screen {
namespace {

using testing::Captured;

TEST(TutorRouter, ClaimsExactlyItsNamesOnceAndDiscardsWerror) {
  Captured out;
  install_tutor_router();
  install_tutor_router();  // a second init-tutor adds no second router
  for (const char* name : {"system", "user", "system-hold", "user-hold", "t", "stdin", "stdout",
                           "wdorva", "wdialog", "wdisplay", "werror", "wtrace", "wagenda"}) {
    EXPECT_EQ(io::query_router(name), 1) << name;
  }
  // No window records yet: printing goes nowhere, and "werror" is swallowed.
  io::print_router("werror", "hidden\n");
  io::print_router("stdout", "nowhere\n");
  EXPECT_EQ(out.text(), "");
  remove_tutor_router();
  // With the one router gone the standard routers answer again.
  EXPECT_EQ(io::query_router("system"), 0);
  io::print_router("werror", "shown\n");
  EXPECT_EQ(out.text(), "shown\n");
}

}  // namespace
}  // namespace dorva::screen
