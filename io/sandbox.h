// Running code that a student or an author wrote: a child process on a short leash.
//
// The child is a program of the system (the runner, which builds and runs rule language),
// started with exec in a session and process group of its own, with a private temporary
// directory made for the run (mode 0700, removed with everything in it at the end) as its working
// directory; never the tutor directory. Before the exec it gets its limits (CPU time, memory, the
// size of a file it writes, open files, no core file), an empty standard input, standard output
// and error on one pipe and the trace on another (descriptor 3), and no other descriptor. Its
// environment is small: no PATH to search, HOME and TMPDIR the run's directory. The runner
// itself confines its file functions to that directory (core::confine_files).
//
// The parent reads both pipes while it waits, keeps the first lines of each and counts the rest,
// and stops the run at its wall-clock limit. However the run ends, the whole process group is
// killed (SIGKILL to the group, while the child is still unreaped so that the group's number
// cannot have been given to anyone else) and the child is reaped: nothing it started outlives
// it, unless it left the group, which the runner gives it no means to do.
//
// Waiting is the caller's: `step` reads what is there and returns within the time it is given,
// so the tutor waits through its input loop (the quit key and a resize still work) and a tool
// simply loops.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::io {

struct SandboxLimits {
  int wall_ms = 2000;  // from the start to the kill
  // SIGXCPU at this, SIGKILL a second later: a backstop a second behind the wall clock, which
  // ends a busy loop first.
  int cpu_seconds = 3;
  long memory_mib = 256;      // address space (in a sanitizer build, the sanitizer's own limit)
  long file_bytes = 1 << 20;  // SIGXFSZ for a write beyond it
  int open_files = 32;
  int kept_lines = 200;          // of the output and of the trace, each
  std::size_t line_bytes = 400;  // a longer line keeps its beginning
};

// The first lines of what came through one pipe, and how many lines were left out.
struct CapturedLines {
  std::vector<std::string> lines;  // without their line ends; a last unended line counts too
  long left_out = 0;
  // Appends `bytes` as they came; `finish` ends an unended last line.
  void feed(std::string_view bytes, const SandboxLimits& limits);
  void finish(const SandboxLimits& limits);

 private:
  std::string partial_;
  bool in_line_ = false;
};

enum class RunEnd {
  kNotStarted,  // the directory, the pipes or the process could not be made (see failure)
  kExited,      // status is the exit status
  kSignalled,   // status is the signal: a limit (SIGXCPU, SIGXFSZ, SIGSEGV on memory) or other
  kTimedOut,    // it was still running at the wall-clock limit
  kAbandoned,   // stopped by the caller (the student quit) before it ended
};

struct SandboxResult {
  RunEnd end = RunEnd::kNotStarted;
  int status = 0;
  std::string failure;   // kNotStarted: what could not be done, and why
  CapturedLines output;  // standard output and error
  CapturedLines trace;   // descriptor 3
  std::chrono::milliseconds elapsed{0};
};

class Sandbox {
 public:
  explicit Sandbox(SandboxLimits limits = {});
  ~Sandbox();  // stop()
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Makes the run's directory and starts `program` (a path) with `args` (argv[1] on) in it.
  // Standard input holds `input` (at most a pipe's worth, 64 KiB) and then ends. False, with the
  // result's failure said, when it cannot; nothing is left behind then.
  bool start(const std::string& program, const std::vector<std::string>& args,
             std::string_view input = {});
  // Reads what the child wrote, waiting at most `wait_ms`, and ends the run when the child has
  // ended or its time is up. True while the run goes on.
  bool step(int wait_ms);
  // Ends the run now if it still goes on (kAbandoned), kills the group, reaps the child, removes
  // the directory. Idempotent; the result stays readable.
  void stop();

  bool running() const { return pid_ > 0; }
  const SandboxResult& result() const { return result_; }
  // The run's directory while it exists (empty before start and after stop).
  const std::string& directory() const { return directory_; }

 private:
  void drain(int wait_ms);
  void end_run(RunEnd end, int status);

  SandboxLimits limits_;
  SandboxResult result_;
  std::string directory_;
  pid_t pid_ = -1;
  int output_fd_ = -1;
  int trace_fd_ = -1;
  std::chrono::steady_clock::time_point started_{};
};

// A file a run finds in its directory before the program starts (a lesson's "@file"): a plain
// name (no '/', no ".." and no leading dot) and its text, at most kRunFileBytes of all files.
struct RunFile {
  std::string name;
  std::string text;
};
inline constexpr std::size_t kRunFileBytes = 64 * 1024;
bool plain_run_file_name(std::string_view name);
// The runner's arguments that create `files`: "--file NAME TEXT" for each.
void add_run_file_args(const std::vector<RunFile>& files, std::vector<std::string>& args);
// The files as a lesson set stores them (prbN.files): for each, a line "FILE NAME N" and then
// its N lines. `parse_run_files` reads that back; a malformed entry ends the reading.
std::string run_files_text(const std::vector<RunFile>& files);
std::vector<RunFile> parse_run_files(std::string_view text);

// The runner's status for a program that is not valid rule language (its reason in the output).
inline constexpr int kRunnerRefusedProgram = 3;
// Its status for a run's file that may not or cannot be made (the reason in the output).
inline constexpr int kRunnerRefusedFiles = 4;

// Starts `program` and waits for its end.
SandboxResult run_sandboxed(const std::string& program, const std::vector<std::string>& args,
                            const SandboxLimits& limits = {}, std::string_view input = {});

// The runner program, "dorva-run": beside the running program (the build tree), else in
// lib/dorva under the prefix it is installed in. Empty when neither exists.
std::string runner_program_path();
// Tests, whose programs live elsewhere in the build tree, name the runner themselves.
void use_runner_program(std::string path);

// One line saying how a run ended when it did not simply exit with status 0 ("the run was
// stopped after 2 seconds", ...); empty when it did.
std::string describe_end(const SandboxResult& result, const SandboxLimits& limits);

}  // namespace dorva::io
