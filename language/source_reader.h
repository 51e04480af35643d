// Tokens of a rule source file, read with the system's own scanner.
//
// The scanner reads the text straight from memory (scan_text), by the rules it reads a router
// by, so the compiler tokenises exactly as the running system does; the cursor keeps the line
// count. Blanks and comments are skipped before each token so that a token's line is the line it
// starts on. peek() and next() copy a token's texts out of the scanner's buffers at once;
// take_if() and take_constant() hand out what the scanner gave, for long runs of simple tokens.
#pragma once

#include <string>
#include <string_view>

#include "engine/text/scanner.h"

namespace dorva::language {

struct SourceToken {
  int16_t kind = io::kTokStop;
  float number = 0.0f;
  std::string text;
  // The printed form where it differs from the text (strings, variables, bad numbers), else empty:
  // printed_form() gives it either way.
  std::string printed;
  int line = 0;
  // Offsets in the text: the token's first character and the character after its last.
  std::size_t start = 0;
  std::size_t end = 0;
  // For a stop token: the byte 0 or 3 that made the scanner stop before the end of the text,
  // or -1 at the real end. The scanner takes those bytes as the end of its input.
  int stray_stop = -1;

  const std::string& printed_form() const {
    return printed.empty() && kind != io::kTokStop ? text : printed;  // a stop prints as nothing
  }
};

// A word, string or number token taken without copying its text: `text` (empty for a number)
// is valid only until the next token is read.
struct ConstantView {
  int16_t kind = io::kTokNumber;
  float number = 0.0f;
  std::string_view text;
};

class SourceReader {
 public:
  // `file` names the source in messages; `text` is its whole content; `first_line` the line
  // the text starts on (typed input is read a piece at a time).
  SourceReader(std::string file, std::string text, int first_line = 1);
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  const SourceToken& peek();
  SourceToken next();
  // next() without the copy: the token stays valid until the next call of any of these.
  const SourceToken& take();
  // For long runs of simple tokens (the facts of a deffacts), without making a SourceToken:
  // take_if takes the next token when it is of `kind` (its line to `*line`, if given);
  // take_constant takes it when it is a word, string or number. Otherwise both leave it to
  // peek() and next() and return false.
  bool take_if(int16_t kind, int* line = nullptr);
  bool take_constant(ConstantView* constant);
  const std::string& file() const { return file_; }
  const std::string& text() const { return text_; }
  // The offset just after the last token taken with next().
  std::size_t last_end() const { return last_end_; }

 private:
  void fill();
  void scan(bool number_text);
  void taken(std::size_t end);

  std::string file_;
  std::string text_;
  io::TextCursor cursor_{};
  bool has_peeked_ = false;
  std::size_t last_end_ = 0;
  SourceToken peeked_;
  // The token scanned and not yet taken or copied into peeked_: its texts are the scanner's.
  bool has_scanned_ = false;
  io::Token scanned_{};
  int scanned_line_ = 0;
  std::size_t scanned_start_ = 0;
  std::size_t scanned_end_ = 0;
  int scanned_stop_ = -1;
};

}  // namespace dorva::language
