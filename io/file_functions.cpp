#include "io/file_functions.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/core/evaluator.h"
#include "engine/core/memory_pool.h"
#include "engine/core/regular_file.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/text/router.h"
#include "engine/text/scanner.h"
#include "io/atomic_file.h"

namespace dorva::io {

namespace {

constexpr const char* kReadError = "*** READ ERROR ***";

// The names "fileio" serves by itself; together with the file id list they are the names a new
// file may not take.
constexpr std::array<std::string_view, 8> kStandardNames = {
    "stdout", "stdin", "wdorva", "wtrace", "wagenda", "werror", "wdisplay", "wdialog"};

bool served_by_fileio(const char* name) {
  for (std::string_view standard : kStandardNames) {
    if (standard == name) return true;
  }
  return find_file_id(name) != nullptr;
}

void error(std::string_view text) { print_router("werror", text); }

void read_error(core::Value* result) {
  *result = core::symbol_value(core::kString, core::add_symbol(kReadError));
}

// One line of "stdin", without its terminator, through the growable buffer (which also applies
// backspaces). `*ended` is set when the input ended before any character of the line.
struct LineBuffer {
  char* block = nullptr;
  int16_t length = 0;
  int16_t capacity = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() {
    if (block != nullptr) core::return_mem(block, static_cast<std::size_t>(capacity));
  }
  const char* text() const { return block != nullptr ? block : ""; }
};

bool read_stdin_line(LineBuffer* line, bool* ended) {
  *ended = false;
  bool any = false;
  for (;;) {
    int c = getc_router("stdin");
    if (c == -1) {
      *ended = !any;
      return any;
    }
    if (c == '\n' || c == '\r') return true;
    any = true;
    // The buffer's 16-bit capacity grows by 80 per step: a line is kept to its first 32000
    // characters so that it never wraps.
    if (c != '\b' && line->length >= 32000) continue;
    line->block = core::expand_char_buffer(c, line->block, &line->length, &line->capacity);
  }
}

void token_value(const Token& token, core::Value* result) {
  switch (token.kind) {
    case kTokNumber:
      *result = core::number_value(token.number);
      return;
    case kTokString:
      *result = core::symbol_value(core::kString, token.symbol);
      return;
    case kTokWord:
      *result = core::symbol_value(core::kWord, token.symbol);
      return;
    case kTokStop:
      *result = core::symbol_value(core::kWord, core::add_symbol("EOF"));
      return;
    case kTokUnknown:
      read_error(result);
      return;
    default:
      *result = core::symbol_value(core::kString, core::add_symbol(token.printed_form));
      return;
  }
}

}  // namespace

void dvp_read(core::Value* result) {
  if (core::arg_num_check("read", core::kNoMoreThan, 1) == -1) return read_error(result);

  const char* name = "stdin";
  if (core::num_args() == 1) {
    name = core::get_logical_name(1, "stdin");
    if (name == nullptr) {
      error("Illegal file id for function read\n");
      core::set_halt(1);
      return read_error(result);
    }
  }
  if (query_router(name) == 0) {
    core::set_halt(1);
    error("Unable to open file with id ");
    error(name);
    error("\n");
    return read_error(result);
  }

  Token token{};
  if (std::strcmp(name, "stdin") != 0) {
    scan_token(name, &token);
    return token_value(token, result);
  }

  // The keyboard is read a line at a time: the first token counts, the rest of the line is
  // dropped, and lines without a token are skipped.
  for (;;) {
    LineBuffer line;
    bool ended = false;
    read_stdin_line(&line, &ended);
    if (ended) return token_value(Token{kTokStop, 0, "stop", nullptr, ""}, result);
    if (open_string_router("read", line.text(), 0) == 0) return read_error(result);
    scan_token("read", &token);
    close_string_router("read");
    if (core::halt_requested()) return read_error(result);
    if (token.kind != kTokStop) return token_value(token, result);
  }
}

long open_command() {
  if (core::arg_num_check("open", core::kAtLeast, 2) == -1) return 0;
  if (core::arg_num_check("open", core::kNoMoreThan, 3) == -1) return 0;

  core::Value file{};
  if (!core::arg_type_check("open", 1, core::kString, &file)) return 0;
  const char* file_name = core::symbol_text(file.value.symbol);

  const char* name = core::get_logical_name(2, nullptr);
  if (name == nullptr) {
    core::set_halt(1);
    error("Illegal logical name used in open function.\n");
    return 0;
  }
  if (served_by_fileio(name)) {
    core::set_halt(1);
    error("Logical name ");
    error(name);
    error(" already in use.\n");
    return 0;
  }

  const char* mode = "r";
  if (core::num_args() == 3) {
    core::Value mode_value{};
    if (!core::arg_type_check("open", 3, core::kString, &mode_value)) return 0;
    mode = core::symbol_text(mode_value.value.symbol);
  }
  std::string_view m = mode;
  if (m != "r" && m != "r+" && m != "w" && m != "a") {
    core::set_halt(1);
    error("Invalid mode for open function.\n");
    return 0;
  }

  // Replaced whole when written; otherwise only a regular file, opened without waiting on a pipe.
  std::FILE* stream =
      m == "w" ? open_replacing(file_name) : core::open_regular_file(file_name, mode);
  if (stream == nullptr) {
    core::open_error("open", file_name);
    return 0;
  }
  add_file_id(name, stream);
  return 1;
}

long close_command() {
  if (core::arg_num_check("close", core::kNoMoreThan, 1) == -1) return 0;
  if (core::num_args() == 0) {
    close_all_file_ids();
    return 1;
  }
  const char* name = core::get_logical_name(1, nullptr);
  if (name == nullptr) {
    core::set_halt(1);
    error("Illegal logical name used in close function.\n");
    return 0;
  }
  std::FILE* stream = find_file_id(name);
  if (stream == nullptr) {
    core::set_halt(1);
    error("Error: attempted to close unopened file id ");
    error(name);
    error("\n");
    return 0;
  }
  // A file whose new contents could not be written keeps its old ones; say so.
  bool written = commit_replacing(stream);
  close_file_id(name);
  if (!written) {
    error("Function close could not finish writing file id ");
    error(name);
    error("\n");
    return 0;
  }
  return 1;
}

}  // namespace dorva::io
