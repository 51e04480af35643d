// The rule-source compiler on any text: it builds a knowledge base or gives one message naming
// the file and line; a knowledge base it builds can be dumped and written out as source.
#include <string>

#include "engine/core/symbol_table.h"
#include "fuzz/fuzz_support.h"
#include "language/network_builder.h"
#include "language/rule_parser.h"
#include "language/runner.h"
#include "tools/kbc/code_generator.h"
#include "tools/kbc/network_dump.h"
#include "tutor/knowledge/system_functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dorva;
  if (!fuzz::tokens_fit(data, size)) return 0;
  fuzz::quiet_engine();
  language::start_engine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  language::ParseResult parsed = language::parse_source("fuzz.dvr", text);
  if (parsed.error) {
    if (!parsed.error->message.starts_with("fuzz.dvr:")) {
      fuzz::property_failed("a message without file and line", parsed.error->message);
    }
  } else {
    language::BuildResult built =
        language::build_knowledge_base({*parsed.unit}, knowledge::system_function_list());
    if (built.kb) {
      tools::dump_knowledge_base(built.kb->roots());
      tools::generate_source(built.kb->roots(), "fuzzed");
    } else if (!built.error) {
      fuzz::property_failed("neither a knowledge base nor a message", text);
    }
  }
  core::remove_ephemeral_symbols();
  return 0;
}
