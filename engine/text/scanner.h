// The scanner: tokens of the rule language's surface syntax from a logical name.
//
// Reads with getc_router and pushes back with ungetc_router, so it works alike on the keyboard,
// files, string routers and the fact file bypass. Words and strings may hold at most 511
// characters: a longer one prints "SYSTEM ERROR" and the length message to "werror" and ends the
// program with exit code 2.
#pragma once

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

// The text in double quotes, with a backslash before every quote and backslash inside it.
const char* printed_representation(const char* text);

}  // namespace dorva::io
