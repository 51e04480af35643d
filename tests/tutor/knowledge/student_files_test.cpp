// The model file name made from a typed last name.
#include "tutor/knowledge/student_files.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::knowledge {
namespace {

TEST(PlainFileName, KeepsTheNameInsideTheTutorDirectoryAndApartFromItsFiles) {
  struct Case {
    const char* typed;
    const char* file;
  };
  const Case cases[] = {
      {"smith", "smith"},
      {"van dyke", "van dyke"},
      {"../up", "..up"},
      {"a\\b:c/d", "abcd"},
      {"", "ERROR"},
      {"/:\\", "ERROR"},
      // The tutor's own .dat files: the new-student model, problem files, colour and keys.
      {"new-student", "_new-student"},
      {"prb1", "_prb1"},
      {"prbx", "_prbx"},
      {"pr/b3", "_prb3"},
      {"zunclr", "_zunclr"},
      {"zunkey", "_zunkey"},
      // Names that only look alike stay as typed; one that begins with "_" is moved along, so
      // that it does not meet the file of the name it would otherwise copy.
      {"New-Student", "New-Student"},
      {"new-students", "new-students"},
      {"pr", "pr"},
      {"_new-student", "__new-student"},
      {"_x", "__x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_file_name(c.typed), c.file) << "typed: \"" << c.typed << "\"";
  }
}

}  // namespace
}  // namespace dorva::knowledge
