// The scanner over any text: it ends at the text's end with a stop token, and every token it
// gives has a printed form.
#include <string>

#include "engine/core/symbol_table.h"
#include "engine/text/router.h"
#include "engine/text/scanner.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dorva;
  if (!fuzz::tokens_fit(data, size)) return 0;
  fuzz::quiet_engine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  io::open_string_router("fuzz", text.c_str(), 0);
  io::Token token{};
  // Every token consumes at least one character, and the end gives stop.
  for (std::size_t n = 0; n <= text.size() + 1; ++n) {
    io::scan_token("fuzz", &token);
    if (token.printed_form == nullptr) fuzz::property_failed("a token without printed form", text);
    if (token.kind == io::kTokStop) break;
    if (n == text.size() + 1) fuzz::property_failed("no stop token at the end", text);
  }
  io::close_string_router("fuzz");
  core::remove_ephemeral_symbols();
  return 0;
}
