// The both-ways rule file as the program has it: static data generated at build time.
//   both_ways_program dump   the installed structures as dorva-kbc dump prints them
//   both_ways_program run    start-up, install, reset, run, as dorva-kbc run does
#include <cstdio>
#include <cstring>

#include "engine/inference/knowledge_base.h"
#include "language/runner.h"
#include "tools/kbc/network_dump.h"

namespace dorva::knowledge {
inference::KnowledgeBase both_ways_knowledge_base();
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "dump") == 0) {
    std::fputs(
        dorva::tools::dump_knowledge_base(dorva::knowledge::both_ways_knowledge_base()).c_str(),
        stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "run") == 0) {
    dorva::language::start_engine();
    return dorva::language::run_knowledge_base(dorva::knowledge::both_ways_knowledge_base());
  }
  std::fputs("usage: both_ways_program dump|run\n", stderr);
  return 1;
}
