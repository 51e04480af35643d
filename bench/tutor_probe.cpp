// The tutor's rule base without its screen: the engine's share of start-up and of judging one
// token, for instruction counts under callgrind and a wall-clock figure.
//
//   tutor_probe PROBLEM-FILE TOKENS...
//
// start_up installs the compiled rule base and resets it (the deffacts), as the program does
// before its run loop; (initial-fact) is then taken away, so that nothing opens the screen. The
// problem's fact file is asserted line by line, and each token becomes a (user-response 1
// position "token") judged by one judge_token call: assert it and run the rules until the agenda
// is empty (the screen functions have no screen and do nothing). Under callgrind:
//   valgrind --tool=callgrind --toggle-collect='start_up()' tutor_probe ...
//   valgrind --tool=callgrind --toggle-collect='judge_token(int, char const*)' tutor_probe ...
// It prints the firings per token and the wall-clock microseconds of start_up.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/knowledge_base.h"
#include "language/runner.h"
#include "tutor/knowledge/compiled_kb.h"

using namespace dorva;

__attribute__((noinline)) void start_up() {
  inference::install_knowledge_base(knowledge::tutor_knowledge_base());
  inference::reset_engine();
}

__attribute__((noinline)) long judge_token(int position, const char* token) {
  const std::string text = "user-response 1 " + std::to_string(position) + " \"" + token + "\"";
  inference::assert_fact(inference::string_to_fact(text.c_str()));
  return inference::run_rules(-1);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tutor_probe PROBLEM-FILE TOKENS...\n", stderr);
    return 1;
  }
  language::start_engine();
  const auto start = std::chrono::steady_clock::now();
  start_up();
  const auto stop = std::chrono::steady_clock::now();
  inference::retract_fact(inference::find_fact_by_id(0));
  inference::flush_retracted_facts();

  std::ifstream problem(argv[1]);
  for (std::string line; std::getline(problem, line);) {
    // A fact without its parentheses, which would be fields of their own.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (line.empty() || line[0] == ';' || open == std::string::npos || close <= open) continue;
    line = line.substr(open + 1, close - open - 1);
    if (inference::Fact* fact = inference::string_to_fact(line.c_str())) {
      inference::assert_fact(fact);
    }
  }
  inference::run_rules(-1);
  for (int i = 2; i < argc; ++i) {
    std::printf("token %s: %ld firings\n", argv[i], judge_token(i - 2, argv[i]));
  }
  std::printf("start-up %.1f us\n",
              std::chrono::duration<double, std::micro>(stop - start).count());
  return 0;
}
