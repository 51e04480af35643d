// One run of one engine workload, timed the way `make bench-peer` compares engines: the rule
// files are compiled as `dorva-kbc run` does, then only reset and run are timed.
//
//   engine_workload DIR join deffacts|loop N      N (a i), then N (b i); (a ?x) (b ?x)
//   engine_workload DIR negation deffacts|loop N  N (p i), then N/2 (q i); (p ?x) (not (q ?x))
//   engine_workload DIR manners G                 Miss Manners with G guests
//
// DIR holds the rule files (bench/workloads). The facts come from one deffacts, or from rules
// that assert them one by one (a counter fact per relation, the first relation's rule of higher
// salience), so that both ways the first relation's facts all come before the second's. The
// last line printed is "RESULT <milliseconds> <firings> <peak resident KB>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/symbol_table.h"
#include "engine/inference/agenda.h"
#include "engine/inference/knowledge_base.h"
#include "language/network_builder.h"
#include "language/rule_parser.h"
#include "language/runner.h"
#include "tutor/knowledge/system_functions.h"

namespace {

using namespace dorva;

struct Relation {
  const char* name;
  long count;
};

std::string deffacts_of(const std::vector<Relation>& relations) {
  std::string text = "(deffacts\n";
  for (const Relation& r : relations) {
    for (long i = 0; i < r.count; ++i)
      text += std::string("  (") + r.name + " " + std::to_string(i) + ")\n";
  }
  return text + ")\n";
}

// One counting rule per relation, earlier relations at higher salience.
std::string loop_of(const std::vector<Relation>& relations) {
  std::string text = "(deffacts";
  for (const Relation& r : relations) text += std::string(" (next-") + r.name + " 0)";
  text += ")\n";
  int salience = 10 * static_cast<int>(relations.size()) + 10;
  for (const Relation& r : relations) {
    const std::string next = std::string("next-") + r.name;
    text += "(defrule make-" + std::string(r.name) + " (declare (salience " +
            std::to_string(salience) + "))\n  ?f <- (" + next + " ?i&:(< ?i " +
            std::to_string(r.count) + "))\n  =>\n  (retract ?f)\n  (assert (" + r.name +
            " ?i))\n  (assert (" + next + " (+ ?i 1))))\n";
    salience -= 10;
  }
  return text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "engine_workload: cannot open %s\n", path.c_str());
    std::exit(1);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int usage() {
  std::fputs(
      "usage: engine_workload DIR join|negation deffacts|loop N\n"
      "       engine_workload DIR manners GUESTS\n",
      stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string dir = argv[1];
  const std::string workload = argv[2];
  std::vector<std::pair<std::string, std::string>> sources;  // file name, text
  if (workload == "manners") {
    sources.emplace_back("manners.dvr", read_file(dir + "/manners/manners.dvr"));
    const std::string data = "data-" + std::string(argv[3]) + ".dvr";
    sources.emplace_back(data, read_file(dir + "/manners/" + data));
  } else if ((workload == "join" || workload == "negation") && argc == 5) {
    const std::string mode = argv[3];
    const long n = std::atol(argv[4]);
    if (n <= 0 || (mode != "deffacts" && mode != "loop")) return usage();
    sources.emplace_back(workload + ".dvr", read_file(dir + "/" + workload + ".dvr"));
    const std::vector<Relation> relations = workload == "join"
                                                ? std::vector<Relation>{{"a", n}, {"b", n}}
                                                : std::vector<Relation>{{"p", n}, {"q", n / 2}};
    sources.emplace_back("facts.dvr",
                         mode == "deffacts" ? deffacts_of(relations) : loop_of(relations));
  } else {
    return usage();
  }

  language::start_engine();
  std::vector<language::SourceUnit> units;
  for (const auto& [name, text] : sources) {
    language::ParseResult parsed = language::parse_source(name, text);
    if (!parsed.unit) {
      std::fprintf(stderr, "%s\n", parsed.error->message.c_str());
      return 1;
    }
    units.push_back(std::move(*parsed.unit));
  }
  core::remove_ephemeral_symbols();
  language::BuildResult built =
      language::build_knowledge_base(units, knowledge::system_function_list());
  if (!built.kb) {
    std::fprintf(stderr, "%s\n", built.error->message.c_str());
    return 1;
  }
  inference::install_knowledge_base(built.kb->roots());

  const auto start = std::chrono::steady_clock::now();
  inference::reset_engine();
  const long firings = inference::run_rules(-1);
  const auto stop = std::chrono::steady_clock::now();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fflush(stdout);
  std::printf("\nRESULT %.3f %ld %ld\n",
              std::chrono::duration<double, std::milli>(stop - start).count(), firings,
              usage.ru_maxrss);
  return 0;
}
