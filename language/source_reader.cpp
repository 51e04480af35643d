/*
 * Turns a text held in memory into a stream of tokens with one token of lookahead. A token passes
 * through two slots: scan() leaves it in the scanner's form, and fill() copies it into the peeked
 * one. The taking calls look at the peeked slot first, and a token they refuse stays where it is
 * for the next call.
 */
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
      // Stops in front of the line end, so that the blank branch counts the newline.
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
  // Points into the member, since the parameter has been moved from; text_ must not change while
  // the cursor reads it.
  cursor_.text = text_.data();
  cursor_.size = text_.size();
  cursor_.line = first_line;
}

void SourceReader::scan(bool number_text) {
  skip_blanks_and_comments(cursor_);
  // Noted before the scan, which can carry the cursor over several lines when a string spans them.
  scanned_line_ = cursor_.line;
  scanned_start_ = cursor_.position;
  cursor_.number_text = number_text;
  io::scan_text(&cursor_, &scanned_);
  cursor_.number_text = true;
  scanned_end_ = cursor_.position;
  scanned_stop_ = scanned_.kind == io::kTokStop ? cursor_.last_read : -1;
  has_scanned_ = true;
}

void SourceReader::fill() {
  // A token that take_if() or take_constant() refused is still in scanned_ and is copied from
  // there, not scanned again.
  if (!has_scanned_) scan(true);
  has_scanned_ = false;
  // Field by field, so that the strings keep their storage from token to token.
  const io::Token& token = scanned_;
  peeked_.line = scanned_line_;
  peeked_.start = scanned_start_;
  peeked_.end = scanned_end_;
  peeked_.kind = token.kind;
  peeked_.number = token.number;
  peeked_.text.assign(token.text ? token.text : "");
  if (token.printed_form == token.text || token.printed_form == nullptr) {
    peeked_.printed.clear();
  } else {
    peeked_.printed.assign(token.printed_form);
  }
  peeked_.stray_stop = scanned_stop_;
  has_peeked_ = true;
}

void SourceReader::taken(std::size_t end) {
  has_peeked_ = false;
  has_scanned_ = false;
  last_end_ = end;
}

const SourceToken& SourceReader::peek() {
  if (!has_peeked_) fill();
  return peeked_;
}

const SourceToken& SourceReader::take() {
  if (!has_peeked_) fill();
  taken(peeked_.end);
  return peeked_;
}

SourceToken SourceReader::next() {
  if (!has_peeked_) fill();
  taken(peeked_.end);
  // Leaves peeked_ in a moved-from state, which is harmless because fill() assigns each of its
  // fields before it is read again.
  return std::move(peeked_);
}

bool SourceReader::take_if(int16_t kind, int* line) {
  if (has_peeked_) {
    if (peeked_.kind != kind) return false;
    if (line != nullptr) *line = peeked_.line;
    taken(peeked_.end);
    return true;
  }
  if (!has_scanned_) scan(true);
  if (scanned_.kind != kind) return false;
  if (line != nullptr) *line = scanned_line_;
  taken(scanned_end_);
  return true;
}

namespace {

bool is_constant_kind(int16_t kind) {
  return kind == io::kTokNumber || kind == io::kTokString || kind == io::kTokWord;
}

}  // namespace

bool SourceReader::take_constant(ConstantView* constant) {
  if (has_peeked_) {
    if (!is_constant_kind(peeked_.kind)) return false;
    *constant = {peeked_.kind, peeked_.number, peeked_.text};
    taken(peeked_.end);
    return true;
  }
  // Only a constant is taken here, so a number needs no text: any other token scanned keeps
  // every text for peek().
  if (!has_scanned_) scan(false);
  if (!is_constant_kind(scanned_.kind)) return false;
  *constant = {
      scanned_.kind, scanned_.number,
      scanned_.kind == io::kTokNumber ? std::string_view() : std::string_view(scanned_.text)};
  taken(scanned_end_);
  return true;
}

}  // namespace dorva::language
