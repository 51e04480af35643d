// The sandbox as a hostile program meets it: one that loops, floods, allocates, writes outside
// its directory, runs other programs or leaves children behind. Generic behaviour is tried with
// /bin/sh; the confinement of the rule language's file functions with the runner itself.
#include "io/sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace dorva::io {
namespace {

namespace fs = std::filesystem;

const std::string kRunner = DORVA_BINARY_DIR "/dorva-run";

SandboxLimits quick() {
  SandboxLimits limits;
  limits.wall_ms = 700;
  limits.kept_lines = 5;
  return limits;
}

// The run's environment has no PATH to search: the script brings its own.
SandboxResult shell(const std::string& script, const SandboxLimits& limits = quick(),
                    std::string_view input = {}) {
  return run_sandboxed("/bin/sh", {"-c", "PATH=/usr/bin:/bin; " + script}, limits, input);
}

std::string joined(const CapturedLines& lines) {
  std::string text;
  for (const std::string& line : lines.lines) text += line + "\n";
  return text;
}

// A directory outside every run, to see that nothing in it changes.
class Outside : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dorva-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "kept.txt") << "the teacher's file\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST(Sandbox, EndsAtItsLimitsWithTheGroupKilled) {
  // A loop, a flood, a file too large: each stopped, with the reason.
  SandboxResult loop = shell("while :; do :; done");
  EXPECT_EQ(loop.end, RunEnd::kTimedOut);
  EXPECT_LT(loop.elapsed.count(), 1500);

  SandboxResult flood = shell("i=0; while [ $i -lt 2000 ]; do echo line $i; i=$((i+1)); done");
  EXPECT_EQ(flood.end, RunEnd::kExited);
  EXPECT_EQ(joined(flood.output), "line 0\nline 1\nline 2\nline 3\nline 4\n");
  EXPECT_EQ(flood.output.left_out, 1995);

  SandboxResult endless = shell("yes flood");
  EXPECT_EQ(endless.end, RunEnd::kTimedOut);
  EXPECT_EQ(endless.output.lines.size(), 5u);
  EXPECT_GT(endless.output.left_out, 1000);

  SandboxLimits small = quick();
  small.file_bytes = 4096;
  SandboxResult big = shell("exec head -c 100000 /dev/zero > big", small);
  EXPECT_EQ(big.end, RunEnd::kSignalled);
  EXPECT_EQ(describe_end(big, small),
            "The program was stopped: it wrote a file larger than 4 KiB.");
}

TEST(Sandbox, GivesNothingButEmptyInputTwoPipesAndAPrivateDirectory) {
  // A descriptor of the parent's without close-on-exec must not reach the run.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  SandboxResult r = shell(
      "cat; pwd; ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; "
      "[ -t 0 ] || echo no-terminal; echo traced >&3",
      quick());
  ::close(leaked);
  ASSERT_EQ(r.end, RunEnd::kExited);
  ASSERT_EQ(r.output.lines.size(), 3u);
  const std::string dir = r.output.lines[0];
  EXPECT_EQ(dir.rfind("/tmp/dorva-run-", 0), 0u) << dir;
  EXPECT_FALSE(fs::exists(dir)) << "the run's directory outlived it";
  // 0 to 3, and the descriptor ls reads the listing through.
  EXPECT_EQ(r.output.lines[1], "0 1 2 3 4 ");
  EXPECT_EQ(r.output.lines[2], "no-terminal");
  EXPECT_EQ(joined(r.trace), "traced\n");

  SandboxResult given = shell("cat", quick(), "typed\n");
  EXPECT_EQ(joined(given.output), "typed\n");
}

TEST_F(Outside, NothingItStartedOutlivesIt) {
  const std::string late = (dir_ / "late.txt").string();
  SandboxResult r = shell("sleep 30 & echo $!; (sleep 1; echo late > " + late + ") & exit 0");
  ASSERT_EQ(r.end, RunEnd::kExited);
  ASSERT_EQ(r.output.lines.size(), 1u);
  const pid_t sleeper = std::stoi(r.output.lines[0]);
  // Killed with the group: soon gone, or a zombie waiting for its new parent to reap it.
  const std::string status = "/proc/" + std::to_string(sleeper) + "/stat";
  std::string state = "gone";
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat(status);
    std::string pid, name;
    if (!(stat >> pid >> name >> state)) state = "gone";
    if (state == "gone" || state == "Z") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(state == "gone" || state == "Z") << state;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(fs::exists(late));

  // At the time limit too.
  SandboxResult stuck = shell("(sleep 1; echo late > " + late + ") & while :; do :; done");
  EXPECT_EQ(stuck.end, RunEnd::kTimedOut);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(fs::exists(late));
}

TEST_F(Outside, TheRunnersFilesStayInItsDirectoryAndItRunsNoProgram) {
  const std::string abs = (dir_ / "kept.txt").string();
  const std::string marker = (dir_ / "marker").string();
  const std::string relative = "../" + dir_.filename().string() + "/kept.txt";
  SandboxResult r = run_sandboxed(
      kRunner,
      {"--answer", "(open \"" + abs + "\" a \"w\")\n(open \"" + relative +
                       "\" b \"a\")\n"
                       "(save-facts \"" +
                       abs + "\")\n(load-facts \"" + relative +
                       "\")\n"
                       "(open \"mine.txt\" c \"w\") (printout c \"ok\" crlf) (close c)\n"
                       "(open \"mine.txt\" c \"r\") (printout t (read c) crlf) (close c)\n"
                       "(system \"touch " +
                       marker + "\")\n(printout t \"after\" crlf)"},
      SandboxLimits{});
  ASSERT_EQ(r.end, RunEnd::kExited) << joined(r.output);
  const std::string out = joined(r.output);
  EXPECT_NE(out.find("Function open was unable to open file " + abs +
                     ": only files of the run's own directory may be used"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Function open was unable to open file " + relative), std::string::npos);
  EXPECT_NE(out.find("Function save-facts was unable to open file " + abs), std::string::npos);
  EXPECT_NE(out.find("Function load-facts was unable to open file " + relative), std::string::npos);
  EXPECT_NE(out.find("ok\n"), std::string::npos) << "a plain name works";
  EXPECT_NE(out.find("Function system is refused in a run"), std::string::npos);
  EXPECT_EQ(out.find("after"), std::string::npos) << "system halts the run";
  EXPECT_EQ(contents("kept.txt"), "the teacher's file\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(Outside, TheRunnerFollowsNoLink) {
  // Planted in its directory by someone else: read, written or replaced, never followed.
  fs::create_symlink(dir_ / "kept.txt", dir_ / "link.txt");
  const std::string command = "cd " + dir_.string() + " && " + kRunner +
                              " --answer '(open \"link.txt\" r \"r\") (printout t (read r) crlf) "
                              "(open \"link.txt\" w \"w\") (printout w x) (close w) "
                              "(save-facts \"link.txt\")' > out.txt 2>&1 3>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(contents("kept.txt"), "the teacher's file\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(contents("out.txt").find("teacher"), std::string::npos) << contents("out.txt");
}

TEST(Sandbox, ARunThatAllocatesWithoutEndIsStopped) {
  // A string doubled for ever: the memory limit ends it long before the clock does.
  SandboxLimits limits = quick();
  limits.wall_ms = 10000;
  limits.memory_mib = 96;
  SandboxResult r = run_sandboxed(
      kRunner,
      {"--answer", "(bind ?s \"xxxxxxxxxxxxxxxx\") (while (> 1 0) do (bind ?s (str-cat ?s ?s)))"},
      limits);
  // The engine's own end (status 1), or the allocator's (a report and a status, or a signal).
  EXPECT_LT(r.elapsed.count(), 5000);
  EXPECT_TRUE(r.end == RunEnd::kSignalled || (r.end == RunEnd::kExited && r.status != 0))
      << joined(r.output);
  EXPECT_NE(describe_end(r, limits), "");
}

TEST(Sandbox, ARunnerThatCannotStartIsSaid) {
  SandboxResult r = run_sandboxed("/nonexistent/dorva-run", {}, quick());
  EXPECT_EQ(r.end, RunEnd::kExited);
  EXPECT_EQ(r.status, 127);
}

}  // namespace
}  // namespace dorva::io
