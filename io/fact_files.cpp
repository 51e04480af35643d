#include "io/fact_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/regular_file.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/fact_list.h"
#include "engine/text/router.h"
#include "engine/text/scanner.h"
#include "io/atomic_file.h"

namespace dorva::io {

namespace {

// A fact's field count is 16 bits wide.
constexpr std::size_t kMaxFields = 32767;

// The scanner reads a number as a double and keeps it as a float (scanner.cpp).
float as_scanned(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

// A number as the file holds it: the printer's own form where that reads back as the same
// single-precision value (every whole number it writes without exponent, 0.5, 1.0000e+05), else
// the fewest significant digits that do (nine always suffice). Infinities are written as a
// number beyond the single-precision range, which reads back as the same infinity. Null for a
// value that is not a number: nothing reads back as that.
const char* number_text(float x) {
  static char text[32];
  if (std::isnan(x)) return nullptr;
  if (std::isinf(x)) return x > 0 ? "1e39" : "-1e39";
  const char* printed = core::format_number(x);
  if (as_scanned(printed) == x) return printed;
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(x));
    if (as_scanned(text) == x) break;
  }
  return text;
}

bool can_be_written(const core::Fact* fact) {
  for (int i = 0; i < fact->field_count; ++i) {
    const core::FieldElement& field = fact->fields[i];
    if (field.type == core::kNumber && number_text(field.value.number) == nullptr) return false;
  }
  return true;
}

void print_field(const core::FieldElement& field) {
  switch (field.type) {
    case core::kNumber:
      print_router(kFactFileName, number_text(field.value.number));
      break;
    case core::kWord:
      print_router(kFactFileName, core::symbol_text(field.value.symbol));
      break;
    case core::kString:
      print_router(kFactFileName, printed_representation(core::symbol_text(field.value.symbol)));
      break;
    default:
      break;  // nothing a fact file could read back
  }
}

bool is_field_token(int16_t kind) {
  return kind == kTokNumber || kind == kTokWord || kind == kTokString;
}

// The argument check shared by both commands: exactly one string.
const char* file_name_argument(const char* function_name) {
  if (core::arg_num_check(function_name, core::kExactly, 1) == -1) return nullptr;
  core::Value value{};
  if (!core::arg_type_check(function_name, 1, core::kString, &value)) return nullptr;
  return core::symbol_text(value.value.symbol);
}

// Reads the stream's facts through the fact file bypass and hands the fields of each
// well-formed one to `take`; malformed ones are reported on "werror" when `report`. The number
// of well-formed facts.
template <typename Take>
int read_facts(std::FILE* stream, bool report, Take take) {
  const auto complain = [report](const char* text) {
    if (report) print_router("werror", text);
  };
  int read = 0;
  set_fact_input_file(stream);
  std::vector<core::FieldElement> fields;
  Token token{};
  for (;;) {
    scan_token(kFactFileName, &token);
    if (token.kind == kTokStop) break;
    if (token.kind != kTokLeftParen) continue;  // anything outside a fact is ignored

    fields.clear();
    for (;;) {
      scan_token(kFactFileName, &token);
      if (!is_field_token(token.kind)) break;
      core::FieldElement field{};
      field.type = token.kind;  // the three field token kinds equal their type codes
      if (token.kind == kTokNumber) {
        field.value.number = token.number;
      } else {
        field.value.symbol = token.symbol;
      }
      fields.push_back(field);
    }

    if (token.kind == kTokRightParen && fields.size() > kMaxFields) {
      complain("Too many fields in load-facts input\n");
    } else if (token.kind == kTokRightParen && !fields.empty()) {
      take(fields);
      ++read;
    } else if (token.kind == kTokRightParen) {
      complain("Null fact in load-facts input\n");
    } else {
      complain("load-facts expected a ')' to close a fact.\n");
      if (token.kind == kTokStop) break;
    }
  }
  set_fact_input_file(nullptr);
  return read;
}

}  // namespace

int save_facts(const char* file_name) {
  std::FILE* stream = open_replacing(file_name);
  if (stream == nullptr) {
    core::open_error("save-facts", file_name);
    return 0;
  }
  set_fact_output_file(stream);
  int unwritable = 0;
  for (core::Fact* fact = inference::next_fact(nullptr); fact != nullptr;
       fact = inference::next_fact(fact)) {
    if (!can_be_written(fact)) {
      ++unwritable;
      continue;
    }
    print_router(kFactFileName, "(");
    for (int i = 0; i < fact->field_count; ++i) {
      if (i > 0) print_router(kFactFileName, " ");
      print_field(fact->fields[i]);
    }
    print_router(kFactFileName, ")\n");
  }
  // The bypass goes before the close, so that a failed commit can still be reported.
  set_fact_output_file(nullptr);
  if (unwritable > 0) {
    print_router("werror", "Function save-facts left out ");
    core::print_long("werror", unwritable);
    print_router("werror", unwritable == 1 ? " fact that holds" : " facts that hold");
    print_router("werror", " a value that is not a number\n");
  }
  if (std::fclose(stream) != 0) {
    print_router("werror", "Function save-facts could not finish writing file ");
    print_router("werror", file_name);
    print_router("werror", "\n");
  }
  return 1;
}

int load_facts(const char* file_name) {
  std::FILE* stream = core::open_regular_file(file_name, "r");
  if (stream == nullptr) {
    core::open_error("load-facts", file_name);
    return 0;
  }
  load_facts_from(stream);
  std::fclose(stream);
  return 1;
}

int load_facts_from(std::FILE* stream) {
  return read_facts(stream, true, [](const std::vector<core::FieldElement>& fields) {
    core::Fact* fact = inference::create_fact(static_cast<int>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) fact->fields[i] = fields[i];
    inference::assert_fact(fact);
  });
}

int count_facts_from(std::FILE* stream, const char* relation) {
  core::HashNode* wanted = relation != nullptr ? core::add_symbol(relation) : nullptr;
  int count = 0;
  read_facts(stream, false, [&](const std::vector<core::FieldElement>& fields) {
    if (wanted == nullptr ||
        (fields.front().type == core::kWord && fields.front().value.symbol == wanted)) {
      ++count;
    }
  });
  return count;
}

void svfcts_command() {
  if (const char* name = file_name_argument("save-facts")) save_facts(name);
}

void ldfcts_command() {
  if (const char* name = file_name_argument("load-facts")) load_facts(name);
}

}  // namespace dorva::io
