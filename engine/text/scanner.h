// The scanner: tokens of the rule language's surface syntax from a logical name.
//
// Reads with getc_router and pushes back with ungetc_router, so it works alike on the keyboard,
// files, string routers and the fact file bypass; or, with scan_text, straight from a text in
// memory, by the same rules. Words and strings may hold at most 511
// characters: a longer one prints "SYSTEM ERROR" and the length message to "werror" and ends the
// program with exit code 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/symbol_table.h"

namespace dorva::io {

enum TokenKind : int16_t {
  kTokNumber = 0,
  kTokString = 1,
  kTokWord = 2,
  kTokNot = 3,
  kTokAnd = 4,
  kTokOr = 5,
  kTokArrow = 7,
  kTokBinder = 8,
  kTokMultiWildcard = 9,
  kTokLeftParen = 10,
  kTokRightParen = 11,
  kTokWildcard = 12,
  kTokStop = 13,
  kTokVariable = 15,
  kTokMultiVariable = 16,
  kTokUnknown = 17,
};

inline constexpr int kMaxTokenLength = 512;

// Field order: kind, number, text, symbol, printed form. Texts of words, strings and variables
// are symbol texts and stay valid; a printed form in the printed-form buffer is valid only until
// the next token is scanned or the next printed representation is made.
struct Token {
  int16_t kind;
  float number;
  const char* text;
  core::HashNode* symbol;
  const char* printed_form;
};

void scan_token(const char* logical_name, Token* token);

// A text in memory for scan_text: read from `position` on, as a router serving it would read it
// (a carriage return is read as a newline, the end of the text is the end of input). `line`
// counts the newlines read, less those pushed back; `last_read` is the last byte read, or -1
// once the end was reached.
struct TextCursor {
  const char* text;
  std::size_t size;
  std::size_t position = 0;
  int line = 1;
  int last_read = -1;
  // False: a number token's text and printed form are left empty, for a caller that needs only
  // its value (formatting it back is most of the cost of scanning a number).
  bool number_text = true;
};
// The same tokens scan_token gives when the routers serve the text under a logical name; the
// cursor ends after the token (and anything pushed back is read again).
void scan_text(TextCursor* cursor, Token* token);

// The text in double quotes, with a backslash before every quote and backslash inside it.
const char* printed_representation(const char* text);

}  // namespace dorva::io
