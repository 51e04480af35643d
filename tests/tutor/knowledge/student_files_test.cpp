#include "tutor/knowledge/student_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
      {"  smith ", "smith"},
      // Letters of any script stay; separators, control characters and the escape itself do not.
      {"Müller", "Müller"},
      {"Möller", "Möller"},
      // A letter and its mark sent apart are the letter: one spelling per name, and the mark is
      // never lost (Muller is another student).
      {"Mu\u0308ller", "Müller"},
      {"Muller", "Muller"},
      {"M\u0303", "M\u0303"},  // no letter for it: kept as typed
      {"../up", "%2E.%2Fup"},
      {"..", "%2E."},
      {".hidden", "%2Ehidden"},
      {"a.b", "a.b"},
      {"a\\b:c/d", "a%5Cb%3Ac%2Fd"},
      {"/:\\", "%2F%3A%5C"},
      {"100%", "100%25"},
      {"%2F", "%252F"},
      {"tab\there", "tab%09here"},
      {"\xff\xfe", "%FF%FE"},    // not UTF-8
      {"M\xc3", "M%C3"},         // a character cut short
      {"\xc3\xbc\xbc", "ü%BC"},  // a continuation byte on its own
      // Nothing typed: the name is asked again.
      {"", ""},
      {"   ", ""},
      {"ERROR", ""},
      // The tutor's own .dat files: the new-student model, the course's problem lists, problem
      // files, colour and keys.
      {"new-student", "_new-student"},
      {"course", "_course"},
      {"prb1", "_prb1"},
      {"prbx", "_prbx"},
      {"zunclr", "_zunclr"},
      {"zunkey", "_zunkey"},
      // Names that only look alike stay as typed; one that begins with "_" is moved along, so
      // that it does not meet the file of the name it would otherwise copy.
      {"New-Student", "New-Student"},
      {"new-students", "new-students"},
      {"pr/b3", "pr%2Fb3"},
      {"pr", "pr"},
      {"_new-student", "__new-student"},
      {"_x", "__x"},
      {"Error", "Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_file_name(c.typed), c.file) << "typed: \"" << c.typed << "\"";
  }
}

// Different names never share a model file: every name made of a few awkward characters maps
// to a file of its own, which gives the name back.
TEST(PlainFileName, DifferentNamesGetDifferentFiles) {
  const std::vector<std::string> pieces = {"a",   ".",    "/",           "%",  "_",
                                           "%2F", "prb",  "new-student", ":",  "\\",
                                           "ü",   "\xc3", "\xbc",        "2F", "5"};
  std::map<std::string, std::string> typed_for;
  std::vector<std::string> names = {""};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& name : names) {
      for (const std::string& piece : pieces) longer.push_back(name + piece);
    }
    for (const std::string& name : longer) {
      const std::string file = plain_file_name(name);
      ASSERT_FALSE(file.empty()) << name;
      EXPECT_EQ(file.find('/'), std::string::npos) << name;
      EXPECT_NE(file.front(), '.') << name;
      EXPECT_EQ(typed_name(file), name) << "the file name gives the name back";
      auto [it, fresh] = typed_for.emplace(file, name);
      if (!fresh && it->second != name) {
        ADD_FAILURE() << "\"" << it->second << "\" and \"" << name << "\" share " << file;
      }
    }
    names = longer;
  }
}

}  // namespace
}  // namespace dorva::knowledge
