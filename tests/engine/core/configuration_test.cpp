/*
 * Writes real dorvazun.cfg files into a throwaway directory tree, has read_configuration search
 * it, and checks what configuration() then holds. The fixture's write() and read() carry most
 * tests; a test calls read_configuration itself when it needs a null PATH or further directories
 * to search. Each read replaces the one shared result, so expectations have to stand directly
 * after the read they belong to. Between them the tests fix the search order, the token grammar
 * with its length limits, the error and warning texts, and which owners and modes are accepted.
 * Joining a tutor directory with a file name is checked at the end without the tree.
 */
#include "engine/core/configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/symbol_table.h"

namespace dorva::core {
namespace {

namespace fs = std::filesystem;

// A scratch tree: the "current directory" and two PATH directories.
class ConfigurationFiles : public ::testing::Test {
 protected:
  // The test name keeps the trees of different tests apart, but the seed can repeat from run to
  // run. A tree left by an interrupted run is therefore deleted first; otherwise its old
  // configuration files would be found by the search.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("dorva-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"cwd", "p1", "p2"}) fs::create_directories(root_ / d);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces the whole file on each call. The temporary stream is destroyed at the end of the
  // statement, which flushes and closes the file before a following read. The directory must exist
  // already, as a stream creates only the file.
  void write(const char* dir, const std::string& text) {
    std::ofstream(root_ / dir / "dorvazun.cfg") << text;
  }
  std::string dir(const char* d) const { return (root_ / d).string(); }
  // Passes the scratch "cwd" explicitly, so the process's real working directory plays no part. An
  // empty string stands for a PATH without entries, which leaves just "cwd" from this tree to be
  // searched.
  bool read(const std::string& path_env) {
    return read_configuration(dir("cwd"), path_env.c_str());
  }

  fs::path root_;
};

// Finding no file is a success, not an error: the read returns true and the tutor directory
// becomes the current directory that was passed in.
TEST_F(ConfigurationFiles, NoFileAnywhereGivesTheDefaults) {
  ASSERT_TRUE(read(dir("p1") + ":" + dir("p2")));
  EXPECT_EQ(configuration().tutor_directory, dir("cwd"));
  EXPECT_EQ(configuration().colour_file, "zunclr.dat");
  EXPECT_EQ(configuration().key_file, "zunkey.dat");
  ASSERT_TRUE(read_configuration(dir("cwd"), nullptr));  // no PATH at all
  EXPECT_EQ(configuration().key_file, "zunkey.dat");
}

// The files differ only in ZUNPATH, so the tutor directory shows which one was read. COLORPATH and
// KEYPATH are there because a file without all three settings is refused.
TEST_F(ConfigurationFiles, SearchOrder) {
  write("p1", "ZUNPATH = /from/p1 COLORPATH = c KEYPATH = k");
  write("p2", "ZUNPATH = /from/p2 COLORPATH = c KEYPATH = k");

  // The first PATH entry wins; entries with and without a trailing "/", empty entries skipped.
  ASSERT_TRUE(read("::" + dir("p1") + ":" + dir("p2") + "/"));
  EXPECT_EQ(configuration().tutor_directory, "/from/p1");
  ASSERT_TRUE(read(dir("p2") + "/:" + dir("p1")));
  EXPECT_EQ(configuration().tutor_directory, "/from/p2");
  // An entry whose directory does not exist is passed over, and the search goes on to the next
  // one.
  ASSERT_TRUE(read("/nonexistent:" + dir("p2")));
  EXPECT_EQ(configuration().tutor_directory, "/from/p2");

  // The current directory beats PATH.
  write("cwd", "ZUNPATH = /from/cwd COLORPATH = c KEYPATH = k");
  // p1 still holds its file here, so the result proves the order and not merely that the other
  // file is absent.
  ASSERT_TRUE(read(dir("p1")));
  EXPECT_EQ(configuration().tutor_directory, "/from/cwd");
}

// Each row is a whole file. Key, "=" and value must be separate tokens, and the three groups must
// come in this order; the rows marked false each break one of these rules or a length limit.
TEST_F(ConfigurationFiles, Contents) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::string tutor, colour, key;  // expected when valid; "@cwd" = the current directory
  };
  // Both lengths are the longest accepted. The "too long" rows add one character, giving 132 and
  // 145, and must be refused.
  const std::string long_dir(131, 'd');   // fits the 132-character tutor directory
  const std::string long_file(144, 'f');  // fits the 145-character file names
  const Case cases[] = {
      {"typical", "ZUNPATH = DEFAULT\nCOLORPATH = DEFAULT\nKEYPATH = DEFAULT\n", true, "@cwd",
       "zunclr.dat", "zunkey.dat"},
      {"values", "ZUNPATH = /opt/zun COLORPATH = my.clr KEYPATH = my.key", true, "/opt/zun",
       "my.clr", "my.key"},
      {"line breaks mean nothing", "ZUNPATH\n=\n\t/a   COLORPATH =\n\nb KEYPATH = c", true, "/a",
       "b", "c"},
      {"lower-case default is literal", "ZUNPATH = default COLORPATH = Default KEYPATH = DEFAULT",
       true, "default", "Default", "zunkey.dat"},
      {"extra text ignored", "ZUNPATH = a COLORPATH = b KEYPATH = c and then = more", true, "a",
       "b", "c"},
      {"longest values",
       "ZUNPATH = " + long_dir + " COLORPATH = " + long_file + " KEYPATH = " + long_file, true,
       long_dir, long_file, long_file},
      {"keys out of order", "COLORPATH = b ZUNPATH = a KEYPATH = c", false, "", "", ""},
      {"lower-case key", "zunpath = a COLORPATH = b KEYPATH = c", false, "", "", ""},
      {"colon separator", "ZUNPATH : a COLORPATH : b KEYPATH : c", false, "", "", ""},
      {"equals glued to the key", "ZUNPATH= a COLORPATH = b KEYPATH = c", false, "", "", ""},
      {"equals glued to the value", "ZUNPATH =a COLORPATH = b KEYPATH = c", false, "", "", ""},
      {"two groups only", "ZUNPATH = a COLORPATH = b", false, "", "", ""},
      {"last value missing", "ZUNPATH = a COLORPATH = b KEYPATH =", false, "", "", ""},
      {"empty file", "", false, "", "", ""},
      {"tutor directory too long", "ZUNPATH = " + long_dir + "d COLORPATH = b KEYPATH = c", false,
       "", "", ""},
      {"file name too long", "ZUNPATH = a COLORPATH = b KEYPATH = " + long_file + "f", false, "",
       "", ""},
      {"key too long", std::string(40, 'Z') + " = a COLORPATH = b KEYPATH = c", false, "", "", ""},
  };
  for (const Case& c : cases) {
    write("cwd", c.text);
    // A wrong verdict ends the test at once, since comparing values after it would tell nothing
    // about this row.
    ASSERT_EQ(read(""), c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_EQ(configuration().tutor_directory, c.tutor == "@cwd" ? dir("cwd") : c.tutor) << c.name;
    EXPECT_EQ(configuration().colour_file, c.colour) << c.name;
    EXPECT_EQ(configuration().key_file, c.key) << c.name;
  }
}

// Random damage to a valid file: tokens replaced by long runs or stray pieces, dropped, or glued
// to their neighbours. Whatever the verdict, no buffer is overrun (the sanitizers watch), an
// undamaged file is accepted, and an accepted file has three values that fit their capacities.
TEST_F(ConfigurationFiles, DamagedFilesNeverGiveOverlongValues) {
  // The fixed seed makes a failure repeatable. The numbers are reduced with % rather than a
  // standard distribution, whose results may differ between libraries.
  std::mt19937 random(1222);
  const std::vector<std::string> valid = {"ZUNPATH", "=",       "/z", "COLORPATH", "=",
                                          "c.dat",   "KEYPATH", "=",  "k.dat"};
  const std::string pieces[] = {"ZUNPATH", "COLORPATH", "KEYPATH", "=", "DEFAULT", ":", "\xff"};
  for (int i = 0; i < 400; ++i) {
    std::vector<std::string> tokens = valid;
    const int damages = static_cast<int>(random() % 4);
    // At most three damages cannot empty a list of nine tokens; the emptiness check keeps the
    // modulo below from dividing by zero if the number of damages is ever raised.
    for (int d = 0; d < damages && !tokens.empty(); ++d) {
      const std::size_t at = random() % tokens.size();
      switch (random() % 4) {
        case 0:
          // Lengths run from 120 to 159, so values fall on both sides of the 131/132 and the
          // 144/145 limits.
          tokens[at] = std::string(120 + random() % 40, 'L');  // around both capacities
          break;
        case 1:
          tokens[at] = pieces[random() % std::size(pieces)];
          break;
        case 2:
          // Everything after the dropped token moves up one place, so keys, "=" and values fall
          // out of step.
          tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          // The last token has no right-hand neighbour and stays as it is, so a counted damage may
          // change nothing.
          if (at + 1 < tokens.size()) {
            tokens[at] += tokens[at + 1];
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at) + 1);
          }
      }
    }
    std::string text;
    for (const std::string& t : tokens) text += t + (random() % 2 ? "\n" : " ");
    write("cwd", text);
    const bool accepted = read("");
    // Only this direction can be asserted. A damaged file may still be valid, for example when a
    // piece replaces an equal token or "/z" becomes "DEFAULT".
    if (damages == 0) {
      EXPECT_TRUE(accepted) << text;
    }
    if (!accepted) continue;
    const Configuration& values = configuration();
    EXPECT_LT(values.tutor_directory.size(), static_cast<std::size_t>(kTutorDirCapacity));
    EXPECT_LT(values.colour_file.size(), static_cast<std::size_t>(kFileNameCapacity));
    EXPECT_LT(values.key_file.size(), static_cast<std::size_t>(kFileNameCapacity));
    for (const std::string* value :
         {&values.tutor_directory, &values.colour_file, &values.key_file}) {
      EXPECT_FALSE(value->empty()) << text;
      // An accepted value is exactly one token, so a blank inside it would mean that two tokens
      // had run together.
      EXPECT_EQ(value->find_first_of(" \t\n"), std::string::npos) << text;
    }
  }
}

// A directory under the file's name gives a read failure even when the tests run as root, whom
// permission bits would not stop. It belongs to the user, so it makes the configuration invalid
// instead of being skipped.
TEST_F(ConfigurationFiles, AFileThatCannotBeReadIsInvalid) {
  fs::create_directories(root_ / "cwd" / "dorvazun.cfg");
  EXPECT_FALSE(read(""));
}

TEST_F(ConfigurationFiles, ZunpathIsTheTutorDirectoryAsAString) {
  write("cwd", "ZUNPATH = /lessons/here COLORPATH = DEFAULT KEYPATH = DEFAULT");
  ASSERT_TRUE(read(""));
  HashNode* path = dv_zunpath();
  EXPECT_STREQ(symbol_text(path), "/lessons/here");
  // Equal texts share one node in the symbol table, so the same pointer shows that the path was
  // entered there as a symbol.
  EXPECT_EQ(path, add_symbol("/lessons/here"));
  // Nothing holds these symbols, so this frees their nodes; path must not be used after it.
  remove_ephemeral_symbols();
}

// The lessons come from LESSONPATH when the configuration names them, else from the installed
// folder; never from the tutor directory because lesson files lie there (any student of a class
// directory could put them there). Only a program without installed lessons reads them there.
TEST_F(ConfigurationFiles, LessonFilesComeFromLessonpathOrTheInstalledLessons) {
  // The arguments of lesson_folder are the LESSONPATH value, the tutor directory and the installed
  // folder. An empty string means that there is none.
  const std::string tutor = dir("cwd");
  const std::string installed = dir("p1");
  std::ofstream(root_ / "cwd" / "new-student.dat") << "(current-lesson 0)\n";
  EXPECT_EQ(lesson_folder("", tutor, installed), installed) << "a planted lesson set is not used";
  EXPECT_EQ(lesson_folder(tutor, tutor, installed), tutor) << "LESSONPATH naming the directory";
  EXPECT_EQ(lesson_folder("", tutor, ""), tutor) << "no installed lessons: a build tree";

  struct Case {
    const char* text;
    std::string lessons;  // LESSONPATH as read
  };
  // LESSONPATH counts only directly after the three settings. In the last row the next token is
  // "The", so the later "LESSONPATH = x" is plain text and the value stays empty.
  const Case cases[] = {
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT", ""},
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT LESSONPATH = DEFAULT", ""},
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT\nLESSONPATH = /srv/l", "/srv/l"},
      // The installed file's own explanation after the three settings is still ignored.
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT The tutor reads LESSONPATH = x",
       ""},
  };
  for (const Case& c : cases) {
    write("cwd", c.text);
    ASSERT_TRUE(read("")) << c.text << ": " << configuration().error;
    EXPECT_EQ(configuration().lesson_directory, c.lessons) << c.text;
  }

  // RUNS, after LESSONPATH or in its place: the runs of a student's answer, on unless OFF.
  const std::pair<const char*, bool> runs[] = {
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT", true},
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT RUNS = OFF", false},
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT LESSONPATH = /l\nRUNS = OFF", false},
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT RUNS = ON", true},
      {"ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT RUNS = DEFAULT", true},
  };
  for (const auto& [text, on] : runs) {
    write("cwd", text);
    ASSERT_TRUE(read("")) << text << ": " << configuration().error;
    EXPECT_EQ(configuration().run_answers, on) << text;
  }

  // Tutor and lesson directories differ here, so returning the wrong one of the two would show.
  write("cwd", "ZUNPATH = " + dir("p2") +
                   " COLORPATH = DEFAULT KEYPATH = DEFAULT LESSONPATH = " + dir("p1"));
  ASSERT_TRUE(read(""));
  EXPECT_STREQ(symbol_text(dv_lesson_path()), dir("p1").c_str());
  remove_ephemeral_symbols();
}

// What is wrong with an invalid file is said with its name and line.
TEST_F(ConfigurationFiles, AnInvalidFileIsNamedWithItsLineAndWhatIsWrong) {
  const std::string file = dir("cwd") + "/dorvazun.cfg";
  const std::pair<const char*, std::string> cases[] = {
      {"ZUNPATH = a\nCOLOURPATH = b\nKEYPATH = c", ":2: expected COLORPATH, found \"COLOURPATH\""},
      {"ZUNPATH = a\nCOLORPATH = b\n\nKEYPATH : c",
       ":4: expected \"=\" (with blanks around it) "
       "after KEYPATH, found \":\""},
      {"ZUNPATH = a COLORPATH = b", ":1: KEYPATH is missing"},
      {"ZUNPATH = a COLORPATH = b KEYPATH = c\nLESSONPATH =",
       ":2: the value of LESSONPATH is "
       "missing"},
      {"ZUNPATH = a COLORPATH = b KEYPATH = c\nRUNS = maybe",
       ":2: RUNS is ON or OFF (or DEFAULT, which is ON), not \"maybe\""},
  };
  for (const auto& [text, what] : cases) {
    write("cwd", text);
    EXPECT_FALSE(read(""));
    EXPECT_EQ(configuration().error, file + what) << text;
  }
}

// A classmate's file in the class directory (or one anybody may change) is not obeyed: skipped,
// named in a warning, and the search goes on to the next place, /etc and beside the program
// among them.
TEST_F(ConfigurationFiles, OnlyTheUsersOwnOrRootsFilesAreObeyed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  for (const char* d : {"etc", "bin"}) fs::create_directories(root_ / d);
  write("etc", "ZUNPATH = /from/etc COLORPATH = c KEYPATH = k");
  write("bin", "ZUNPATH = /from/bin COLORPATH = c KEYPATH = k");
  // These directories are searched in the given order once "cwd" and PATH, here p1 without a file,
  // have yielded nothing.
  const std::vector<std::string> after = {dir("etc"), dir("bin")};
  const auto read_all = [&] { return read_configuration(dir("cwd"), dir("p1").c_str(), after); };

  ASSERT_TRUE(read_all());
  EXPECT_EQ(configuration().tutor_directory, "/from/etc") << "/etc after PATH, before the program";
  EXPECT_TRUE(configuration().warnings.empty());
  fs::remove(root_ / "etc" / "dorvazun.cfg");
  ASSERT_TRUE(read_all());
  EXPECT_EQ(configuration().tutor_directory, "/from/bin");

  const std::string planted = dir("cwd") + "/dorvazun.cfg";
  write("cwd", "ZUNPATH = /srv/hers COLORPATH = c KEYPATH = k");
  // The content is valid, so only the owner can be the reason for skipping this file.
  ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
  ASSERT_TRUE(read_all());
  EXPECT_EQ(configuration().tutor_directory, "/from/bin");
  ASSERT_EQ(configuration().warnings.size(), 1u);
  EXPECT_EQ(configuration().warnings[0],
            "dorvazun: " + planted + " is not used: it belongs to user 4242, not to you or root.");

  // The owner is put right first, leaving the mode as the only objection. Write permission for the
  // group is enough to have the file skipped.
  ASSERT_EQ(::chown(planted.c_str(), 0, 0), 0);
  fs::permissions(planted, fs::perms(0664));
  ASSERT_TRUE(read_all());
  EXPECT_EQ(configuration().tutor_directory, "/from/bin");
  // Still one warning after several reads: each read starts its list afresh.
  ASSERT_EQ(configuration().warnings.size(), 1u);
  EXPECT_EQ(configuration().warnings[0],
            "dorvazun: " + planted + " is not used: others may write it (mode 0664).");

  // Nor does a planted directory under the name stop anybody.
  fs::remove(planted);
  // Unlike the user's own directory of this name, which makes the read fail, one belonging to
  // somebody else is passed over and the search reaches "bin".
  fs::create_directories(planted);
  ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
  ASSERT_TRUE(read_all());
  EXPECT_EQ(configuration().tutor_directory, "/from/bin");

  // This also removes an empty directory, which frees the name for a new file belonging to the
  // running user.
  fs::remove(planted);
  fs::permissions(root_ / "bin" / "dorvazun.cfg", fs::perms(0644));
  write("cwd", "ZUNPATH = /mine COLORPATH = c KEYPATH = k");
  ASSERT_TRUE(read_all());
  EXPECT_EQ(configuration().tutor_directory, "/mine") << "the user's own file";
}

// The exception is matched exactly, capital letter included: "A:\" gets no slash, while "a:\" is
// joined like any other directory.
TEST(TutorFilePath, JoinsWithASlashExceptTheRootOfDriveA) {
  EXPECT_EQ(tutor_file_path("/srv/class", "intro.txt"), "/srv/class/intro.txt");
  EXPECT_EQ(tutor_file_path("A:\\", "intro.txt"), "A:\\intro.txt");
  EXPECT_EQ(tutor_file_path("a:\\", "intro.txt"), "a:\\/intro.txt");
}

}  // namespace
}  // namespace dorva::core
