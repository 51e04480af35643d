/*
 * Checks which command lines handle_command_line lets through to the tutor, and what it returns
 * and prints for the others. Each test hands it the two temporary files of a Streams object,
 * compares the result (std::nullopt to start the tutor, otherwise a status) and then reads the
 * files back as text. The second test also needs a small student directory on disk, which it
 * builds first and removes at the end.
 */
#include "tutor/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dorva::tutor {
namespace {

namespace fs = std::filesystem;

// The program's two streams, captured.
struct Streams {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ~Streams() {
    std::fclose(out);
    std::fclose(err);
  }
  // Rewinding comes first because C requires a repositioning between writing a stream and reading
  // it; it also makes the text start at the first byte.
  static std::string text(std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
  }
};

TEST(CommandLine, WithoutOptionsTheTutorStarts) {
  // Plain arguments are ignored, as they always were; an option among them is not.
  const std::vector<std::vector<std::string>> starts = {{}, {"smith"}, {"smith", "-"}};
  for (const auto& args : starts) {
    Streams s;
    EXPECT_EQ(handle_command_line(args, s.out, s.err), std::nullopt) << args.size();
    EXPECT_EQ(Streams::text(s.out) + Streams::text(s.err), "");
  }
  Streams s;
  EXPECT_EQ(handle_command_line({"smith", "--bogus"}, s.out, s.err), 2);
  // The expected text is 34 characters long, so whatever is printed after it is not compared.
  EXPECT_EQ(Streams::text(s.err).substr(0, 34), "dorvazun: unknown option '--bogus'");
}

TEST(CommandLine, ProgressArguments) {
  const fs::path dir = fs::temp_directory_path() / ("dorva-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the command line code looks for it.
  std::ofstream(dir / "smith.dat") << "(current-lesson 2)\n(current-problem 3)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // the start of standard error
  };
  const Case cases[] = {
      {{"--progress", dir.string()},
       0,
       "NAME\tLESSON\tFINISHED\tWEAKNESSES\nsmith\t2\t3\t\n",
       "dorvazun: no lessons (new-student.dat) in "},
      {{"--progress", (dir / "none").string()},
       1,
       "",
       "dorvazun: cannot read the tutor directory "},
      {{"--progress", dir.string(), "more"}, 2, "", "dorvazun: unexpected argument 'more'\nusage:"},
      {{"--progress", "-q"}, 2, "", "dorvazun: unknown option '-q'\nusage:"},
      {{"--progress", "--help"}, 0, "usage: dorvazun\n", ""},
  };
  // args.back() labels a failure with the last argument, so each case needs at least one.
  for (const Case& c : cases) {
    Streams s;
    EXPECT_EQ(handle_command_line(c.args, s.out, s.err), c.status) << c.args.back();
    EXPECT_EQ(Streams::text(s.out).substr(0, std::strlen(c.out)), c.out) << c.args.back();
    EXPECT_EQ(Streams::text(s.err).substr(0, std::strlen(c.err)), c.err) << c.args.back();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorva::tutor
