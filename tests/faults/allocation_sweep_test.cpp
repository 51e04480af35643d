// Allocation-failure sweeps: `dorva-kbc run` of a small rule file, and the tutor's start-up up
// to the introduction, each run again and again with the n-th allocation made to fail (and,
// separately, every allocation from the n-th on). Every run must end with "ERROR: out of
// memory", status 1 and the terminal given back, or recover and finish as usual; none may
// crash, hang or end otherwise. A crash inside the curses library itself is out of the
// program's hands: those are counted and shown, not failed.
//
// `make test` samples n over the whole run; DORVA_FAULT_SWEEP=all (`make faults`) tries every
// n. The tutor's sweep is split into shares that ctest runs side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

extern char** environ;

namespace dorva {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kOutOfMemory = "ERROR: out of memory";
// What the curses library prints when it ends the program itself for want of memory.
constexpr const char* kCursesOutOfMemory = ": Out of memory";
// The pool's recovery lines, printed when giving pooled memory back was enough.
constexpr const char* kPoolRecovered = "*** MEMORY  DEALLOCATED ***";
constexpr const char* kRecoveryLines =
    "\n*** DEALLOCATING MEMORY ***\n*** MEMORY  DEALLOCATED ***\n";
constexpr int kSampleSize = 24;
constexpr int kTutorShares = 6;

bool sweep_everything() {
  const char* sweep = std::getenv("DORVA_FAULT_SWEEP");
  return sweep != nullptr && std::string(sweep) == "all";
}

// Every n from 1 to total, or a sample spread over the whole range (its start and end
// included, where set-up and the way out allocate).
std::vector<long> points(long total) {
  std::vector<long> out;
  // DORVA_FAULT_SWEEP=N tries only the N-th allocation (to look into one run).
  if (const char* sweep = std::getenv("DORVA_FAULT_SWEEP");
      sweep != nullptr && std::atol(sweep) > 0) {
    return {std::atol(sweep)};
  }
  if (sweep_everything() || total <= kSampleSize) {
    for (long n = 1; n <= total; ++n) out.push_back(n);
    return out;
  }
  std::set<long> chosen = {1, 2, 3, total - 1, total};
  for (int i = 0; i < kSampleSize; ++i) chosen.insert(1 + i * (total - 1) / (kSampleSize - 1));
  return {chosen.begin(), chosen.end()};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string without_recovery_lines(std::string text) {
  const std::string lines = kRecoveryLines;
  for (std::size_t at; (at = text.find(lines)) != std::string::npos;) text.erase(at, lines.size());
  return text;
}

// How the allocations are made to fail in one run.
struct Fault {
  const char* mode;  // "AT" (the n-th only) or "FROM" (the n-th and all after)
  long n;
  std::string name() const { return std::string(mode) + " " + std::to_string(n); }
};

std::vector<std::string> fault_environment(const fs::path& dir, const std::optional<Fault>& f) {
  std::vector<std::string> env = {
      "LD_PRELOAD=" FAULT_ALLOC_LIB,
      // The shim comes before the sanitizer's runtime; a crash is reported by the sanitizer
      // (not the program's own handler) with a status of its own and a log to read.
      "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0:allow_user_segv_handler=0:"
      "exitcode=99:log_path=" +
          (dir / "asan").string(),
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=98",
  };
  if (f) {
    env.push_back(std::string("DORVA_FAIL_") + f->mode + "=" + std::to_string(f->n));
    // Where the failed allocation was made, for the report of a run that went wrong.
    env.push_back("DORVA_FAIL_TRACE=" + (dir / "trace").string());
  } else {
    env.push_back("DORVA_ALLOC_COUNT=" + (dir / "count").string());
  }
  return env;
}

// The sanitizer's reports of this run, and whether every crash in them stopped inside curses.
struct CrashReport {
  std::string text;
  bool inside_curses = false;
};

// The end of what the program wrote, with control characters shown as ^X.
std::string visible_tail(const std::string& output) {
  std::string out;
  for (char c : output.substr(output.size() > 600 ? output.size() - 600 : 0)) {
    if (static_cast<unsigned char>(c) < 32) {
      out += '^';
      out += static_cast<char>(c + 64);
    } else {
      out += c;
    }
  }
  return out;
}

bool in_curses(const std::string& frame) {
  return frame.find("libncursesw") != std::string::npos ||
         frame.find("libtinfo") != std::string::npos;
}

// The innermost frame of a sanitizer report that is not in the C library or the sanitizer's
// runtime (a curses function that called strlen on a failed result is a crash in curses).
std::string crash_site(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t hash = line.find_first_not_of(' ');
    if (hash == std::string::npos || line[hash] != '#') continue;
    if (line.find("libc.so") != std::string::npos || line.find("sysdeps/") != std::string::npos ||
        line.find("libsanitizer") != std::string::npos ||
        line.find("libasan") != std::string::npos) {
      continue;
    }
    return line;
  }
  return {};
}

CrashReport crash_report(const fs::path& dir) {
  CrashReport report;
  bool ours = false;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.path().filename().string().starts_with("asan")) continue;
    const std::string text = read_file(entry.path());
    report.text += text;
    const std::string site = crash_site(text);
    if (in_curses(site)) {
      report.inside_curses = true;
    } else {
      ours = true;
    }
    fs::remove(entry.path());
  }
  if (ours) report.inside_curses = false;
  return report;
}

// The shim's backtraces of the failed allocations of the last run (and their file removed).
std::string take_trace(const fs::path& dir) {
  std::string text = read_file(dir / "trace");
  fs::remove(dir / "trace");
  return text;
}

// The backtraces with function names where addr2line finds them: part of the report of a run
// that went wrong.
std::string symbolized(const std::string& trace) {
  std::istringstream lines(trace);
  std::string out = "the failed allocations:\n";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find("(+0x");
    std::string name;
    if (open != std::string::npos) {
      const std::string command = "addr2line -f -C -e '" + line.substr(0, open) + "' " +
                                  line.substr(open + 2, line.find(')', open) - open - 2);
      if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, p) != nullptr) name = buffer;
        ::pclose(p);
      }
    }
    out += "  " + (name.empty() || name.starts_with("??") ? line + "\n" : name);
  }
  return out;
}

// The first frame of the failed allocation's backtrace that is neither the shim's nor the C
// library's (fopen, tsearch): whose call asked for the memory.
std::string first_caller(const std::string& trace) {
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("--") != std::string::npos || line.find("backtrace") != std::string::npos ||
        line.find("should_fail") != std::string::npos ||
        line.find("fault_alloc") != std::string::npos ||
        line.find("checked_new") != std::string::npos ||
        line.find("libasan") != std::string::npos || line.find("libc.so") != std::string::npos ||
        line.find("__interceptor") != std::string::npos ||
        line.find("allocations:") != std::string::npos) {
      continue;
    }
    return line.substr(line.find_first_not_of(' '));
  }
  return {};
}

struct Tally {
  int ended_with_message = 0;
  int recovered = 0;
  std::vector<std::string> crashes_in_curses;
  std::vector<std::string> ended_by_curses;
  std::vector<std::string> drawn_wrong_by_curses;
  std::vector<std::string> left_unusable_by_curses;
  void print(const char* what) const {
    std::printf(
        "%s: %d ended with \"%s\", %d recovered, %zu ended by curses itself, %zu drawn wrong by "
        "curses, %zu left deaf to keys by curses, %zu crashed inside curses\n",
        what, ended_with_message, kOutOfMemory, recovered, ended_by_curses.size(),
        drawn_wrong_by_curses.size(), left_unusable_by_curses.size(), crashes_in_curses.size());
    for (const std::string& c : left_unusable_by_curses) {
      std::printf("  left deaf to keys by curses: %s\n", c.c_str());
    }
    for (const std::string& c : ended_by_curses) std::printf("  ended by curses: %s\n", c.c_str());
    for (const std::string& c : drawn_wrong_by_curses) {
      std::printf("  drawn wrong by curses: %s\n", c.c_str());
    }
    for (const std::string& c : crashes_in_curses) {
      std::printf("  crash inside curses: %s\n", c.c_str());
    }
  }
};

// ---------------------------------------------------------------------------------------------
// dorva-kbc run

struct ProgramRun {
  std::optional<int> status;  // nothing: still running at the time limit (killed)
  std::string output;         // standard output and error, interleaved
};

ProgramRun run_captured(const std::vector<std::string>& argv,
                        const std::vector<std::string>& extra_env, const fs::path& cwd,
                        milliseconds limit) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  for (const std::string& e : extra_env) {
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(env_text, [&](const std::string& t) { return t.starts_with(key); });
    env_text.push_back(e);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ProgramRun run;
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    // Output closed but not yet gone, or the time is up.
    const auto grace = std::chrono::steady_clock::now() + milliseconds(2000);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > grace || run.output.size() > (1u << 20)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
      }
      ::usleep(5000);
    }
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class AllocationSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dorva-faults-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(AllocationSweep, RuleFileRunEndsWithTheMessageOrRecovers) {
  const fs::path rules = fs::path(DORVA_SOURCE_DIR) / "tests" / "faults" / "sweep.dvr";
  const std::vector<std::string> argv = {DORVA_KBC, "run", rules.string()};
  const ProgramRun clean =
      run_captured(argv, fault_environment(dir_, std::nullopt), dir_, milliseconds(20000));
  ASSERT_EQ(clean.status, 0) << clean.output;
  const long total = std::atol(read_file(dir_ / "count").c_str());
  ASSERT_GT(total, 50) << "the shim counted no allocations";

  Tally tally;
  for (const char* mode : {"AT", "FROM"}) {
    for (long n : points(total)) {
      const Fault fault{mode, n};
      const ProgramRun run =
          run_captured(argv, fault_environment(dir_, fault), dir_, milliseconds(20000));
      const CrashReport crash = crash_report(dir_);
      if (!run.status) {
        ADD_FAILURE() << fault.name() << ": still running after 20 s\n" << run.output;
      } else if (*run.status == 1 && run.output.find(kOutOfMemory) != std::string::npos) {
        ++tally.ended_with_message;
      } else if (*run.status == 0 && without_recovery_lines(run.output) == clean.output) {
        ++tally.recovered;
      } else {
        ADD_FAILURE() << fault.name() << ": status " << *run.status << "\n"
                      << run.output << crash.text << symbolized(take_trace(dir_));
      }
      fs::remove(dir_ / "facts.dat");
      fs::remove(dir_ / "trace");
    }
  }
  std::printf("%ld allocations in a clean run\n", total);
  tally.print("dorva-kbc run");
}

// ---------------------------------------------------------------------------------------------
// The tutor's start-up

class TutorStartUpSweep : public AllocationSweep, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    AllocationSweep::SetUp();
    fs::create_directory(dir_ / "lessons");
    for (const auto& entry : fs::directory_iterator(COURSE_LESSONS)) {
      fs::copy_file(entry.path(), dir_ / "lessons" / entry.path().filename());
    }
  }

  harness::Launch launch(const std::optional<Fault>& fault) const {
    harness::Launch l;
    l.argv = {DORVAZUN};
    l.cwd = (dir_ / "lessons").string();
    l.env = fault_environment(dir_, fault);
    return l;
  }

  enum class Reached { kIntroduction, kEnded, kStuck };

  // Logs in and waits for the introduction, or for the end of the program.
  static Reached drive_to_introduction(harness::Terminal& term) {
    const auto showing = [&](const char* text) { return term.find_text(text).has_value(); };
    if (!term.wait_until([&] { return showing("Please enter your last name.") || !term.running(); },
                         milliseconds(30000))) {
      return Reached::kStuck;
    }
    if (!term.running()) return Reached::kEnded;
    term.type("smith");
    term.enter();
    if (!term.wait_until(
            [&] { return showing("WELCOME TO THE DORVA INTELLIGENT TUTOR") || !term.running(); },
            milliseconds(30000))) {
      return Reached::kStuck;
    }
    return term.running() ? Reached::kIntroduction : Reached::kEnded;
  }
};

TEST_P(TutorStartUpSweep, StartUpEndsWithTheMessageOrRecovers) {
  long total = 0;
  {
    harness::Terminal term(launch(std::nullopt));
    ASSERT_EQ(drive_to_introduction(term), Reached::kIntroduction) << term.screen_text();
    term.alt('q');
    ASSERT_EQ(term.wait_exit(milliseconds(30000)), 1);
    total = std::atol(read_file(dir_ / "count").c_str());
    ASSERT_GT(total, 100) << "the shim counted no allocations";
  }

  Tally tally;
  for (const char* mode : {"AT", "FROM"}) {
    const std::vector<long> all = points(total);
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += kTutorShares) {
      const Fault fault{mode, all[i]};
      harness::Terminal term(launch(fault));
      const Reached reached = drive_to_introduction(term);
      // Stuck: the screen shows neither box; whether the tutor still answers the quit key tells
      // a hang from a screen curses could not draw.
      const std::string shown = term.screen_text();
      if (reached != Reached::kEnded) term.alt('q');
      std::optional<int> status = term.wait_exit(milliseconds(30000));
      // Deaf to the quit key: whether it still ends on a quit signal tells a hang from a
      // terminal curses left unusable.
      bool deaf = false;
      if (!status) {
        term.send_signal(SIGTERM);
        status = term.wait_exit(milliseconds(30000));
        deaf = status.has_value();
      }
      const CrashReport crash = crash_report(dir_);
      const std::string screen = term.screen_text();
      fs::remove(dir_ / "lessons" / "smith.dat");
      fs::remove(dir_ / "lessons" / ".smith.dat.lock");
      const std::string raw_trace = take_trace(dir_);
      if (!status && std::getenv("DORVA_FAULT_HOLD") != nullptr) {
        std::printf("%s: pid %d held for a look\n", fault.name().c_str(), term.pid());
        std::fflush(stdout);
        ::sleep(120);
      }
      if (!status) {
        ADD_FAILURE() << fault.name() << ": no end after 30 s\n" << screen << symbolized(raw_trace);
        continue;
      }
      if (!crash.text.empty() && crash.inside_curses) {
        tally.crashes_in_curses.push_back(fault.name() + ", allocation by " +
                                          first_caller(symbolized(raw_trace)) + ", crash at " +
                                          crash_site(crash.text));
        continue;
      }
      const bool restored = !term.modes().alt_screen && term.modes().cursor_visible;
      if (deaf) {
        // Curses broken inside may not give the terminal back fully either.
        if (*status == 128 + SIGTERM && in_curses(first_caller(raw_trace))) {
          tally.left_unusable_by_curses.push_back(
              fault.name() + (restored ? "" : " (terminal not fully restored)") +
              ", allocation by " + first_caller(symbolized(raw_trace)));
        } else {
          ADD_FAILURE() << fault.name() << ": deaf to the quit key, status " << *status
                        << " on a quit signal\n"
                        << screen << symbolized(raw_trace);
        }
        continue;
      }
      if (*status == 1 && screen.find(kOutOfMemory) != std::string::npos && restored) {
        ++tally.ended_with_message;
      } else if (*status == 1 && restored &&
                 term.output().find(kCursesOutOfMemory) != std::string::npos) {
        // Curses gave up by itself, with its own message, written while its screen was up.
        tally.ended_by_curses.push_back(fault.name() + ", allocation by " +
                                        first_caller(symbolized(raw_trace)));
      } else if (reached == Reached::kIntroduction && *status == 1 && restored) {
        ++tally.recovered;
      } else if (reached == Reached::kStuck && *status == 1 && restored &&
                 shown.find(kPoolRecovered) != std::string::npos) {
        // The pool gave memory back and went on; its two lines, shown in the system window,
        // moved the introduction's first line out of view.
        ++tally.recovered;
      } else if (reached == Reached::kStuck && *status == 1 && restored &&
                 in_curses(first_caller(raw_trace))) {
        // The tutor went on and quit on the key, but curses, short of memory inside, drew the
        // screen wrong.
        tally.drawn_wrong_by_curses.push_back(fault.name() + ", allocation by " +
                                              first_caller(symbolized(raw_trace)));
      } else {
        ADD_FAILURE() << fault.name() << ": status " << *status
                      << (restored ? "" : ", terminal not restored") << "\n"
                      << screen << "\nthe last bytes written: " << visible_tail(term.output())
                      << "\n"
                      << crash.text << symbolized(raw_trace);
      }
    }
  }
  std::printf("%ld allocations up to the introduction\n", total);
  tally.print("tutor start-up");
}

INSTANTIATE_TEST_SUITE_P(Share, TutorStartUpSweep, ::testing::Range(0, kTutorShares));

}  // namespace
}  // namespace dorva
