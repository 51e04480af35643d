#include "tutor/screen/answer_run.h"

#include <array>
#include <cstdio>
#include <memory>

#include "engine/core/configuration.h"
#include "engine/core/evaluator.h"
#include "engine/core/fact.h"
#include "engine/core/regular_file.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/fact_list.h"
#include "tutor/screen/commands.h"
#include "tutor/screen/input_loop.h"
#include "tutor/screen/key_table.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/scroll_buffer.h"
#include "tutor/screen/tutor_session.h"
#include "tutor/screen/tutor_windows.h"
#include "tutor/screen/window_reader.h"

namespace dorva::screen {

namespace {

std::string fitted(std::string line) {
  if (line.size() > kReportColumns) line = line.substr(0, kReportColumns - 3) + "...";
  return line;
}

std::string more_lines(long n) {
  return "      ... and " + std::to_string(n) + (n == 1 ? " more line" : " more lines");
}

// The first `most` of `lines` behind the margin, then how many more there were (those not
// shown and the `left_out` the sandbox did not keep).
void append_first(std::vector<std::string>& report, const std::vector<std::string>& lines,
                  int most, long left_out) {
  long shown = 0;
  for (const std::string& line : lines) {
    if (shown == most) break;
    report.push_back(fitted("      " + line));
    ++shown;
  }
  const long left = static_cast<long>(lines.size()) - shown + left_out;
  if (left > 0) report.push_back(more_lines(left));
}

// The facts a run was given, on one line each as written.
std::vector<std::string> fact_lines(const std::string& facts) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < facts.size()) {
    std::size_t end = facts.find('\n', start);
    if (end == std::string::npos) end = facts.size();
    if (end > start) lines.push_back(facts.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Waits on the run through the input loop: command keys (scrolling, resizing) still work.
class RunWait final : public Modal {
 public:
  explicit RunWait(io::Sandbox& sandbox) : sandbox_(sandbox) {}
  // What was typed meanwhile, in order, for the wait after the run.
  void hand_on_typed() {
    put_back_keys(typed_);
    typed_.clear();
  }
  Window* input_window() override {
    env().current_input_window = 0;
    Window* w = env().text_window(0);
    if (w != nullptr) w->refresh();
    return w;
  }
  int idle_ms() const override { return 10; }
  Next on_idle() override { return sandbox_.step(0) ? Next::kStay : Next::kDone; }
  // The command keys act at once, as everywhere; every other key is kept: the run is over in
  // a moment, and a student who types on must not lose what he typed.
  Next on_key(KeyPress key) override {
    if (key.code != kKeyHelp && (key.code < 32 || key.code > 126)) {
      execute_command(key.code, nullptr);
    } else {
      typed_.push_back(key);
    }
    return Next::kStay;
  }

 private:
  io::Sandbox& sandbox_;
  std::vector<KeyPress> typed_;
};

// A line of the engine's trace as the student reads it: "asserted", "retracted", "fired".
std::string in_words(const std::string& trace) {
  if (trace.rfind("==> ", 0) == 0) return "asserted   " + trace.substr(4);
  if (trace.rfind("<== ", 0) == 0) return "retracted  " + trace.substr(4);
  if (trace.rfind("FIRE ", 0) == 0) {
    // "FIRE n RULE: f-1,f-2"
    const std::size_t name = trace.find(' ', 5);
    if (name != std::string::npos) {
      std::string rest = trace.substr(name + 1);
      const std::size_t colon = rest.find(": ");
      if (colon != std::string::npos) {
        rest = rest.substr(0, colon) + " on " + rest.substr(colon + 2);
      }
      if (!rest.empty() && rest.back() == ':') rest.pop_back();
      return "fired      " + rest;
    }
  }
  return trace;
}

// A file of the current problem beside its other lesson files: prbN.run, prbN.files; empty
// when there is no problem or no such file.
std::string problem_file(const std::string& id, std::string_view ending) {
  if (id.empty()) return {};
  const std::string path =
      core::tutor_file_path(core::lesson_folder(), "prb" + id + std::string(ending));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(core::open_regular_file(path.c_str(), "r"),
                                                       std::fclose);
  std::string text;
  if (file) core::read_rest(file.get(), text);
  return text;
}

// The problem being worked: the second field of the (current-problem N) fact, or empty.
std::string current_problem() {
  core::HashNode* relation = core::add_symbol("current-problem");
  for (core::Fact* f = inference::next_fact(nullptr); f != nullptr; f = inference::next_fact(f)) {
    if (f->field_count != 2 || f->fields[0].type != core::kWord ||
        f->fields[0].value.symbol != relation) {
      continue;
    }
    const core::FieldElement& id = f->fields[1];
    if (id.type == core::kNumber) return core::format_number(id.value.number);
    if (id.type == core::kWord || id.type == core::kString)
      return core::symbol_text(id.value.symbol);
  }
  return {};
}

}  // namespace

std::vector<std::string> run_report(const io::SandboxResult& result,
                                    const io::SandboxLimits& limits, const std::string& facts) {
  std::vector<std::string> report;
  const std::vector<std::string> given = fact_lines(facts);
  bool facts_only = false;
  std::vector<std::string> start, happened, end;
  for (const std::string& line : result.trace.lines) {
    if (line.size() < 2) continue;
    const std::string rest = line.substr(2);
    switch (line[0]) {
      case 'K':
        facts_only = rest == "facts";
        break;
      case 'S':
        start.push_back(rest);
        break;
      case 'T':
        happened.push_back(in_words(rest));
        break;
      case 'E':
        end.push_back(rest);
        break;
      default:
        break;
    }
  }

  report.push_back(given.empty() ? "YOUR ANSWER RAN." : "YOUR ANSWER RAN with the facts");
  for (const std::string& f : given) report.push_back(fitted("      " + f));
  const std::string ending = io::describe_end(result, limits);
  if (facts_only && ending.empty()) {
    report.push_back("After a reset the fact list holds:");
    for (const std::string& f : start) report.push_back(fitted("      " + f));
    if (start.empty()) report.push_back("      no facts");
    return report;
  }
  if (result.output.lines.empty()) {
    report.push_back("It printed nothing.");
  } else {
    report.push_back("It printed:");
    append_first(report, result.output.lines, kShownOutputLines, result.output.left_out);
  }
  if (!ending.empty()) report.push_back(ending);
  if (!happened.empty()) {
    report.push_back("What happened:");
    append_first(report, happened, kShownTraceLines, result.trace.left_out);
  } else if (ending.empty()) {
    report.push_back("No fact was asserted or retracted.");
  }
  return report;
}

std::string answer_in_user_window() {
  const WindowRecord* r = window_record(1);
  if (r == nullptr) return {};
  std::string text;
  for (const Line& line : r->lines()) {
    if (line.used > 1) text.append(line.text, 1, static_cast<std::size_t>(line.used - 1));
    text += '\n';
  }
  return text;
}

double dv_run_answer() {
  if (core::num_args() != 0 || !core::configuration().run_answers) return 0.0;
  ScreenEnvironment& e = env();
  if (!e.open || window_absent(0) || window_absent(1)) return 0.0;
  const std::string id = current_problem();
  const std::string facts = problem_file(id, ".run");
  const std::string answer = answer_in_user_window();

  io::SandboxLimits limits;
  io::Sandbox sandbox(limits);
  const std::string runner = io::runner_program_path();
  std::vector<std::string> args = {"--answer"};
  // The files the problem's answer reads (prbN.files, when the lesson gives any).
  if (!id.empty()) {
    io::add_run_file_args(io::parse_run_files(problem_file(id, ".files")), args);
  }
  args.push_back(answer);
  if (!facts.empty()) args.push_back(facts);
  replace_window_record(0);
  redraw_window_text(0);
  if (runner.empty()) {
    hold_print(0, "\n   Your answer cannot be run here: the runner dorva-run is not installed.\n \n"
                  "   Press ENTER to go on.");
  } else {
    print_to_window(0, "\n   Running your answer ...");
    if (sandbox.start(runner, args)) {
      RunWait wait(sandbox);
      const Ending ending = run_modal(wait);
      wait.hand_on_typed();
      sandbox.stop();
      honour_quit();
      if (ending != Ending::kDone) return 0.0;
    }
    replace_window_record(0);
    redraw_window_text(0);
    reset_hold_counters();
    // The window drops the character after a line end (a blank, or a second line end): every
    // line comes after one and a blank more, so that all keep the lesson texts' margin of two.
    std::string text;
    for (const std::string& line : run_report(sandbox.result(), limits, facts)) {
      text += "\n   " + line;
    }
    hold_print(0, text + "\n \n   Press ENTER to go on.");
  }
  // The report is the window to read: the scrolling keys move it while the tutor waits. A ")"
  // typed on after the answer's last one, during the run or now, is told as one too many.
  const int active = e.active_window;
  set_active_window(0);
  std::array<bool, 368> accepted{};
  accepted[13] = true;
  accepted[')'] = true;
  int key = 0;
  do {
    key = get_keystroke(0, accepted);
    honour_quit();
    if (key == ')') {
      tell_extra_close();
      honour_quit();
    }
  } while (key == kKeystrokeHelp || key == ')');
  if (active >= 0) set_active_window(active);
  return key == 13 ? 1.0 : 0.0;
}

}  // namespace dorva::screen
