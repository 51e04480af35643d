// Tokens of a lesson answer, cut two ways.
//
// What the student types is cut by the tutor's own token reader (the screen layer's token
// assembly, driven here by a host that only feeds characters), so an expected token is exactly
// what the tutor will see. The rule language reads the same text with the system's scanner; the
// two cuts are compared, because a token the reader splits (`<=` becomes `<` and `=`) or joins
// differently from the language cannot be taught token by token. Token types are the tutor's
// (`tutor_token_type`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::tools {

struct CutToken {
  std::string text;
  std::size_t start = 0;  // offset of the first character in the cut text
  std::size_t end = 0;    // offset after the last character
};

struct Cut {
  std::vector<CutToken> tokens;
  bool unterminated_string = false;  // the text ended inside a string
};

// The tokens the tutor's token reader makes of `typed` when it is typed and followed by a blank.
Cut cut_as_typed(std::string_view typed);

// Whether typing `token` alone completes it without a following blank ("(", a string, "=>").
bool completes_itself(std::string_view token);

// 5 single-field variable, 4 multi-field variable, 3 "?", 2 "$?", 1 string, 0 literal.
int token_type(std::string_view token);

// Where the rule language's scanner cuts `text` differently from the token reader's `cut`: a
// message naming the token, or nothing when the cuts agree. The reader's "~x", one token for
// the student and two for the scanner ("~" and "x"), counts as agreeing: the student types it
// as written and the language reads it as meant.
std::optional<std::string> cut_difference(std::string_view text, const Cut& cut);

// Texts with longer tokens are refused before the scanner sees them.
inline constexpr std::size_t kLongestScannedToken = 500;

// The length of the longest token the scanner could make of `text`, over-estimated (every run
// of characters without blanks, parentheses and quotes, and every string). The scanner ends the
// program on a token of more than 511 characters, so text is measured before it is scanned.
std::size_t longest_scanner_token(std::string_view text);

}  // namespace dorva::tools
