// dorva: the interactive top level of the rule language.
//
//   dorva [FILE...]     load each FILE, then read constructs, calls and commands
//
// On a terminal: a prompt, line editing, history in ~/.dorva_history, Tab completion, and input
// that goes on over several lines until the parser has a whole form. Otherwise: no prompt, only
// what the session prints, and status 1 when any error was reported.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/command_options.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/text/router.h"
#include "language/runner.h"
#include "language/top_level.h"
#include "language/world.h"
#include "tools/dorva/line_editor.h"

namespace {

using dorva::language::TopLevel;

constexpr dorva::core::ProgramUsage kUsage = {
    "dorva",
    "usage: dorva [FILE...]\n"
    "       dorva --help | --version\n",
    "The interactive top level of the DORVA rule language. Loads each FILE as (load \"FILE\")\n"
    "does, then reads deffacts, defrules, calls and commands from standard input: (reset),\n"
    "(run [N]), (facts), (rules), (agenda), (watch facts|rules|activations|all), (unwatch ...),\n"
    "(load \"FILE\"), (assert ...), (retract N...), (ppdefrule NAME), (undefrule NAME),\n"
    "(matches NAME), (clear), (exit). Ctrl-C stops a run after the current action.\n"
    "\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Exit status: 0; 1 when input was not a terminal and an error was reported; 2 a misused\n"
    "command line; the engine's own codes for its fatal ends (1 out of memory, 2 a token too\n"
    "long, 5 an internal error).\n",
};

constexpr const char* kPrompt = "dorva> ";
constexpr const char* kContinued = "  ...> ";

// Every message on "werror" (the session's own and the engine's) counts as an error reported.
int g_werror_lines = 0;
int errors_query(const char* name) { return std::string_view(name) == "werror"; }
void errors_print(const char*, const char* text) {
  ++g_werror_lines;
  std::fputs(text, stdout);
}

// Ctrl-C while rules run: the engine's halt flag (the run stops after the current action), and a
// note that the prompt should start on a line of its own.
volatile std::sig_atomic_t g_broke = 0;
void on_break(int) {
  dorva::core::set_halt(1);
  g_broke = 1;
}

std::string history_file() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  return std::string(home) + "/.dorva_history";
}

// Reads typed input until end of input or (exit); the input is named "stdin" in messages and
// counted from line 1.
class Session {
 public:
  Session(TopLevel& top, bool terminal) : top_(top), terminal_(terminal) {
    if (terminal_) {
      editor_ = std::make_unique<dorva::tools::LineEditor>(
          "dorva", history_file(), [this] { return top_.completion_names(); });
    }
  }

  void run() {
    std::string pending;
    int first_line = 1;
    for (;;) {
      std::fflush(stdout);
      std::optional<std::string> line = read(pending.empty() ? kPrompt : kContinued);
      if (!line) {
        if (!pending.empty()) top_.evaluate("stdin", pending, first_line, true);
        if (terminal_) std::fputc('\n', stdout);
        return;
      }
      if (interrupted_) {
        pending.clear();
        continue;
      }
      ++line_number_;
      if (pending.empty()) first_line = line_number_;
      pending += *line + "\n";
      const TopLevel::Outcome outcome = top_.evaluate("stdin", pending, first_line);
      if (g_broke) {
        g_broke = 0;
        if (terminal_) std::fputc('\n', stdout);
      }
      if (outcome == TopLevel::Outcome::kIncomplete) continue;
      pending.clear();
      if (outcome == TopLevel::Outcome::kExit) return;
    }
  }

 private:
  std::optional<std::string> read(const char* prompt) {
    interrupted_ = false;
    if (terminal_) {
      std::optional<dorva::tools::LineEditor::Line> line = editor_->read(prompt);
      if (!line) return std::nullopt;
      interrupted_ = line->interrupted;
      if (!interrupted_) editor_->remember(line->text);
      return line->text;
    }
    std::string text;
    int c;
    while ((c = std::getc(stdin)) != EOF && c != '\n') text += static_cast<char>(c);
    if (c == EOF && text.empty()) return std::nullopt;
    return text;
  }

  TopLevel& top_;
  bool terminal_;
  std::unique_ptr<dorva::tools::LineEditor> editor_;
  int line_number_ = 0;
  bool interrupted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  dorva::core::install_out_of_memory_handler();
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (auto status = dorva::core::answer_standard_option(kUsage, arg)) return *status;
    if (dorva::core::is_option(arg)) return dorva::core::unknown_option(kUsage, arg);
    files.push_back(arg);
  }
  dorva::language::start_engine();
  dorva::io::append_router("dorva-errors", 10, errors_query, errors_print, nullptr, nullptr,
                           nullptr);
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  struct sigaction action {};
  action.sa_handler = on_break;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  {
    dorva::language::World world;
    TopLevel top(world);
    bool exit = false;
    for (const std::string& file : files) {
      top.load(file);
      if ((exit = top.take_exit_request())) break;
    }
    if (!exit) Session(top, terminal).run();
    std::fflush(stdout);
    if (!terminal && (top.errors() > 0 || g_werror_lines > 0)) return 1;
  }
  return 0;
}
