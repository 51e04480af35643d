#include "io/fact_files.h"

#include <cstdio>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/fact_list.h"
#include "io/atomic_file.h"
#include "io/text/router.h"
#include "io/text/scanner.h"

namespace dorva::io {

namespace {

// A fact's field count is 16 bits wide.
constexpr std::size_t kMaxFields = 32767;

void print_field(const core::FieldElement& field) {
  switch (field.type) {
    case core::kNumber:
      core::print_number(kFactFileName, field.value.number);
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

}  // namespace

int save_facts(const char* file_name) {
  std::FILE* stream = open_replacing(file_name);
  if (stream == nullptr) {
    core::open_error("save-facts", file_name);
    return 0;
  }
  set_fact_output_file(stream);
  for (core::Fact* fact = inference::next_fact(nullptr); fact != nullptr;
       fact = inference::next_fact(fact)) {
    print_router(kFactFileName, "(");
    for (int i = 0; i < fact->field_count; ++i) {
      if (i > 0) print_router(kFactFileName, " ");
      print_field(fact->fields[i]);
    }
    print_router(kFactFileName, ")\n");
  }
  // The bypass goes before the close, so that a failed commit can still be reported.
  set_fact_output_file(nullptr);
  if (std::fclose(stream) != 0) {
    print_router("werror", "Function save-facts could not finish writing file ");
    print_router("werror", file_name);
    print_router("werror", "\n");
  }
  return 1;
}

int load_facts(const char* file_name) {
  std::FILE* stream = std::fopen(file_name, "r");
  if (stream == nullptr) {
    core::open_error("load-facts", file_name);
    return 0;
  }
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
      print_router("werror", "Too many fields in load-facts input\n");
    } else if (token.kind == kTokRightParen && !fields.empty()) {
      core::Fact* fact = inference::create_fact(static_cast<int>(fields.size()));
      for (std::size_t i = 0; i < fields.size(); ++i) fact->fields[i] = fields[i];
      inference::assert_fact(fact);
    } else if (token.kind == kTokRightParen) {
      print_router("werror", "Null fact in load-facts input\n");
    } else {
      print_router("werror", "load-facts expected a ')' to close a fact.\n");
      if (token.kind == kTokStop) break;
    }
  }
  set_fact_input_file(nullptr);
  std::fclose(stream);
  return 1;
}

void svfcts_command() {
  if (const char* name = file_name_argument("save-facts")) save_facts(name);
}

void ldfcts_command() {
  if (const char* name = file_name_argument("load-facts")) load_facts(name);
}

}  // namespace dorva::io
