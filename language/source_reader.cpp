#include "language/source_reader.h"

#include <cstring>

#include "engine/text/router.h"

namespace dorva::language {

namespace {

constexpr const char* kSourceName = "kbc-source";

struct SourceState {
  const std::string* text = nullptr;
  std::size_t position = 0;
  int line = 1;
  int last_read = -1;  // the last character served, -1 at the end
};
SourceState state;

int source_query(const char* logical_name) {
  return state.text != nullptr && std::strcmp(logical_name, kSourceName) == 0;
}
void source_print(const char*, const char*) {}
void source_exit(int) {}

int source_getc(const char*) {
  if (state.position >= state.text->size()) return state.last_read = -1;
  unsigned char c = static_cast<unsigned char>((*state.text)[state.position++]);
  if (c == '\n') ++state.line;
  return state.last_read = c;
}

int source_ungetc(int ch, const char*) {
  if (ch >= 0 && state.position > 0) {
    --state.position;
    if ((*state.text)[state.position] == '\n') --state.line;
  }
  return ch;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Skips what the scanner would skip, so that the line count then names the token's first line.
void skip_blanks_and_comments() {
  const std::string& text = *state.text;
  while (state.position < text.size()) {
    char c = text[state.position];
    if (is_blank(c)) {
      if (c == '\n') ++state.line;
      ++state.position;
    } else if (c == ';') {
      while (state.position < text.size() && text[state.position] != '\n' &&
             text[state.position] != '\r') {
        ++state.position;
      }
    } else {
      break;
    }
  }
}

}  // namespace

SourceReader::SourceReader(std::string file, std::string text, int first_line)
    : file_(std::move(file)), text_(std::move(text)) {
  state = SourceState{&text_, 0, first_line};
  io::append_router(kSourceName, 100, source_query, source_print, source_getc, source_ungetc,
                    source_exit);
}

SourceReader::~SourceReader() {
  io::delete_router(kSourceName);
  state = SourceState{};
}

void SourceReader::fill() {
  skip_blanks_and_comments();
  peeked_ = SourceToken{};
  peeked_.line = state.line;
  peeked_.start = state.position;
  io::Token token;
  io::scan_token(kSourceName, &token);
  peeked_.end = state.position;
  peeked_.kind = token.kind;
  peeked_.number = token.number;
  peeked_.text = token.text ? token.text : "";
  peeked_.printed = token.printed_form ? token.printed_form : "";
  if (token.kind == io::kTokStop) peeked_.stray_stop = state.last_read;
  has_peeked_ = true;
}

const SourceToken& SourceReader::peek() {
  if (!has_peeked_) fill();
  return peeked_;
}

SourceToken SourceReader::next() {
  if (!has_peeked_) fill();
  has_peeked_ = false;
  last_end_ = peeked_.end;
  return peeked_;
}

}  // namespace dorva::language
