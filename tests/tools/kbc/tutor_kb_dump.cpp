// Prints the tutor's rule base as the program links it (static data generated at build time),
// in the form of `dorva-kbc dump`, so that a test can compare it with the in-memory build.
#include <cstdio>

#include "tools/kbc/network_dump.h"
#include "tutor/knowledge/compiled_kb.h"

int main() {
  std::fputs(dorva::tools::dump_knowledge_base(dorva::knowledge::tutor_knowledge_base()).c_str(),
             stdout);
  return 0;
}
