#include "language/source_reader.h"

#include <utility>

namespace dorva::language {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Skips what the scanner would skip, so that the line count then names the token's first line.
void skip_blanks_and_comments(io::TextCursor& cursor) {
  while (cursor.position < cursor.size) {
    char c = cursor.text[cursor.position];
    if (is_blank(c)) {
      if (c == '\n') ++cursor.line;
      ++cursor.position;
    } else if (c == ';') {
      while (cursor.position < cursor.size && cursor.text[cursor.position] != '\n' &&
             cursor.text[cursor.position] != '\r') {
        ++cursor.position;
      }
    } else {
      break;
    }
  }
}

}  // namespace

SourceReader::SourceReader(std::string file, std::string text, int first_line)
    : file_(std::move(file)), text_(std::move(text)) {
  cursor_.text = text_.data();
  cursor_.size = text_.size();
  cursor_.line = first_line;
}

void SourceReader::fill() {
  skip_blanks_and_comments(cursor_);
  // Field by field, so that the strings keep their storage from token to token.
  peeked_.line = cursor_.line;
  peeked_.start = cursor_.position;
  io::Token token;
  io::scan_text(&cursor_, &token);
  peeked_.end = cursor_.position;
  peeked_.kind = token.kind;
  peeked_.number = token.number;
  peeked_.text.assign(token.text ? token.text : "");
  if (token.printed_form == token.text || token.printed_form == nullptr) {
    peeked_.printed.clear();
  } else {
    peeked_.printed.assign(token.printed_form);
  }
  peeked_.stray_stop = token.kind == io::kTokStop ? cursor_.last_read : -1;
  has_peeked_ = true;
}

const SourceToken& SourceReader::peek() {
  if (!has_peeked_) fill();
  return peeked_;
}

const SourceToken& SourceReader::take() {
  if (!has_peeked_) fill();
  has_peeked_ = false;
  last_end_ = peeked_.end;
  return peeked_;
}

SourceToken SourceReader::next() {
  if (!has_peeked_) fill();
  has_peeked_ = false;
  last_end_ = peeked_.end;
  return std::move(peeked_);
}

}  // namespace dorva::language
