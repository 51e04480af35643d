// dorva-run: the runner that the sandbox starts (io/sandbox.h), never a user. It builds one
// program of rule language and runs it headless in its working directory, with its files
// confined there and `system` refused, as `dorva-kbc run` would run it otherwise.
//
//   dorva-run [--answer] [--file NAME TEXT]... PROGRAM [FACTS]
//
// Each --file makes the regular file NAME, holding TEXT, in the working directory before the
// program is built: a plain name only (io::plain_run_file_name), made new (never over a file or
// through a link), all of them at most io::kRunFileBytes; anything else ends the runner with
// status 4 (the reason on standard output) before the program runs.
// PROGRAM is the program's text; with --answer it is an answer as a student types it (facts and
// calls on their own, maybe left open: language/answer_program.h). FACTS, when given, are facts
// (or deffacts) the program is run with, asserted at the reset after the program's own. What
// the program prints goes to standard output. Descriptor 3 receives what happened, one line
// each, in order:
//
//   K facts          the answer holds facts only (with --answer; its run is its fact list)
//   S f-N (fields)   in working memory after the reset
//   T LINE           what the run did, as the engine's trace tells it (inference/trace.h):
//                    "==> f-N (fields)" asserted, "<== f-N (fields)" retracted,
//                    "FIRE n RULE: f-1,f-2" a rule fired on those facts, in the engine's order,
//                    and after a firing "  with ?x = v, ..." the values its variables took, under
//                    the names the program gives them
//   E f-N (fields)   in working memory at the end
//
// Statuses: 0 the run ended; 3 the program is not valid rule language (the reason, "LINE:
// what", on standard output); 4 a --file refused; otherwise the engine's own ends (1 out of memory,
// 2 a token too long, 5 an internal error).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fact.h"
#include "engine/core/regular_file.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/trace.h"
#include "io/sandbox.h"
#include "language/answer_program.h"
#include "language/network_builder.h"
#include "language/rule_parser.h"
#include "language/runner.h"
#include "tutor/knowledge/system_functions.h"

namespace {

using namespace dorva;

// As the engine's trace writes a fact: f-N (fields).
std::string fact_text(const core::Fact* fact) {
  return "f-" + std::to_string(fact->id) + " " + inference::fact_fields_text(*fact);
}

void trace_line(std::FILE* trace, char kind, const std::string& text) {
  if (trace != nullptr) std::fprintf(trace, "%c %s\n", kind, text.c_str());
}

// Every fact in working memory, a line each.
void trace_facts(std::FILE* trace, char kind) {
  for (core::Fact* f = inference::next_fact(nullptr); f != nullptr; f = inference::next_fact(f)) {
    trace_line(trace, kind, fact_text(f));
  }
}

// One field as the fact list shows it.
std::string field_text(const core::FieldElement& field) {
  if (field.type == core::kNumber) return core::format_number(field.value.number);
  if (field.type == core::kString)
    return "\"" + std::string(core::symbol_text(field.value.symbol)) + "\"";
  if (field.type == core::kWord) return core::symbol_text(field.value.symbol);
  return "?";
}

// Where each variable of a rule is first bound: its pattern and its field. Only variables of
// single fields with no multi-field element before them, whose place in the fact is fixed.
struct Binding {
  std::string name;
  std::size_t pattern = 0;
  std::size_t field = 0;
};

std::vector<Binding> bindings_of(const language::Rule& rule) {
  std::vector<Binding> found;
  std::set<std::string> seen;
  for (std::size_t p = 0; p < rule.patterns.size(); ++p) {
    const language::Pattern& pattern = rule.patterns[p];
    bool fixed = !pattern.negated;
    for (std::size_t f = 0; f < pattern.fields.size(); ++f) {
      const language::Field& field = pattern.fields[f];
      if (field.multi) fixed = false;
      for (const std::vector<language::Term>& alternatives : field.conjuncts) {
        for (const language::Term& term : alternatives) {
          if (term.kind != language::Term::kVariable || term.negated) continue;
          if (!seen.insert(term.variable).second) continue;
          if (fixed && !field.multi && alternatives.size() == 1) {
            found.push_back({(term.multi ? "$?" : "?") + term.variable, p, f});
          }
        }
      }
    }
  }
  return found;
}

// The engine's trace, and after each firing the values of the rule's variables.
class RunTrace final : public inference::TraceSink {
 public:
  RunTrace(std::FILE* out, const language::SourceUnit& unit)
      : out_(out), lines_([this](std::string_view line) {
          if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
          emit(line);
        }) {
    lines_.selection().facts = true;
    lines_.selection().rules = true;
    for (const language::Rule& rule : unit.rules) bindings_.emplace(rule.name, bindings_of(rule));
  }
  void fact_asserted(const core::Fact& fact) override { lines_.fact_asserted(fact); }
  void fact_retracted(const core::Fact& fact) override { lines_.fact_retracted(fact); }
  void rule_fired(const inference::Activation& activation, long count) override {
    lines_.rule_fired(activation, count);
    const auto rule = bindings_.find(activation.rule_name);
    if (rule == bindings_.end() || rule->second.empty()) return;
    const inference::PartialMatch& basis = *activation.basis;
    std::string with;
    for (const Binding& b : rule->second) {
      if (b.pattern >= basis.count) continue;
      const core::Fact* fact = basis.elements[b.pattern].fact;
      if (fact == nullptr || b.field >= static_cast<std::size_t>(fact->field_count)) continue;
      with +=
          (with.empty() ? "  with " : ", ") + b.name + " = " + field_text(fact->fields[b.field]);
    }
    if (!with.empty()) emit(with);
  }

 private:
  void emit(std::string_view line) {
    if (out_ == nullptr) return;
    std::fprintf(out_, "T %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(out_);
  }
  std::FILE* out_;
  inference::LineTrace lines_;
  std::map<std::string, std::vector<Binding>> bindings_;
};

int usage() {
  std::fputs("usage: dorva-run [--answer] [--file NAME TEXT]... PROGRAM [FACTS]\n", stderr);
  return 2;
}

// Makes the run's files in the working directory; false, said on standard output, when one
// may not or cannot be made.
bool make_files(const std::vector<io::RunFile>& files) {
  std::size_t total = 0;
  for (const io::RunFile& f : files) total += f.text.size();
  if (total > io::kRunFileBytes) {
    std::printf("The run's files are larger than %zu bytes.\n", io::kRunFileBytes);
    return false;
  }
  for (const io::RunFile& f : files) {
    if (!io::plain_run_file_name(f.name)) {
      std::printf("A run's file has a plain name, not %s.\n", f.name.c_str());
      return false;
    }
    const int fd =
        ::open(f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < f.text.size();) {
      const ssize_t n = ::write(fd, f.text.data() + done, f.text.size() - done);
      if (n <= 0) {
        written = false;
      } else {
        done += static_cast<std::size_t>(n);
      }
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
      std::printf("The run's file %s could not be made: %s.\n", f.name.c_str(),
                  std::strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool answer = false;
  if (!args.empty() && args.front() == "--answer") {
    answer = true;
    args.erase(args.begin());
  }
  std::vector<io::RunFile> files;
  while (!args.empty() && args.front() == "--file") {
    if (args.size() < 3) return usage();
    files.push_back({std::string(args[1]), std::string(args[2])});
    args.erase(args.begin(), args.begin() + 3);
  }
  if (args.empty() || args.size() > 2) return usage();
  if (!make_files(files)) return io::kRunnerRefusedFiles;

  language::start_engine();
  // From here on no file outside the working directory, and no other program.
  core::confine_files();

  std::string text;
  bool calls = false;
  bool facts_only = false;
  if (answer) {
    language::AnswerProgram program = language::program_of_answer(args[0]);
    text = std::move(program.text);
    calls = program.holds_calls;
    facts_only = !program.holds_rule && !program.holds_calls;
  } else {
    text = std::string(args[0]);
  }
  // After the program, so that its line numbers are its own and its facts come first.
  if (args.size() == 2) text += "\n" + language::program_of_answer(args[1], true).text;
  // The calls typed on their own fire on (initial-fact); on the first line, which it keeps.
  if (calls) text.insert(0, "(deffacts lesson-start (initial-fact)) ");

  language::ParseResult parsed = language::parse_source("program", text);
  // The parser's symbols go before the built table is installed.
  core::remove_ephemeral_symbols();
  if (parsed.error) {
    std::printf("%s\n", parsed.error->message.c_str());
    return dorva::io::kRunnerRefusedProgram;
  }
  static language::BuildResult built =
      language::build_knowledge_base({*parsed.unit}, knowledge::system_function_list());
  if (built.error) {
    std::printf("%s\n", built.error->message.c_str());
    return dorva::io::kRunnerRefusedProgram;
  }

  std::FILE* trace = ::fcntl(3, F_GETFD) >= 0 ? ::fdopen(3, "w") : nullptr;
  if (facts_only) trace_line(trace, 'K', "facts");
  inference::install_knowledge_base(built.kb->roots());
  inference::reset_engine();
  trace_facts(trace, 'S');
  if (trace != nullptr) std::fflush(trace);

  // Facts and firings as they happen; written at once, so that a run stopped at its limit has
  // told what it did until then.
  RunTrace watch(trace, *parsed.unit);
  inference::set_trace_sink(&watch);
  inference::run_rules(-1);
  inference::set_trace_sink(nullptr);
  std::fflush(stdout);

  trace_facts(trace, 'E');
  if (trace != nullptr) std::fclose(trace);
  return 0;
}
