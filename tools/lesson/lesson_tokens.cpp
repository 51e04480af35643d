/*
 * Cuts a text into tokens the way typed keys would be cut, and compares that cut with the one the
 * rule language's scanner makes. A small host hands the characters to the screen layer's token
 * reader; a new host and reader serve each call, so no typing state passes from one call to the
 * next. The comparison walks both token lists by character offset, so it must be given the same
 * text the cut was made from. The length estimate runs ahead of the scanner there, because too
 * long a token ends the program.
 */
#include "tools/lesson/lesson_tokens.h"

#include <algorithm>

#include "engine/core/symbol_table.h"
#include "language/source_reader.h"
#include "tutor/screen/token_assembly.h"

namespace dorva::tools {

namespace {

constexpr int kUserWindow = 1;

// Feeds the characters of a text to the token reader as a student's keys. Nothing is ever
// erased or taken back, so the host only has to count characters.
class TypingHost : public screen::TokenHost {
 public:
  // Keeps only a view, so the characters must outlive the host.
  explicit TypingHost(std::string_view keys) : keys_(keys) {}

  int read_char(int) override {
    if (next_ >= keys_.size()) return screen::kEndOfInput;
    // The cast keeps bytes above 127 from coming out negative where char is signed.
    return static_cast<unsigned char>(keys_[next_++]);
  }
  // The position of the character just read: the scroll buffer's text index, 1 for the first.
  screen::BufferPosition last_position(int) override { return {0, static_cast<int16_t>(next_)}; }
  int erase_back_to(int, int, int) override { return ' '; }
  void beep() override {}
  screen::FactHandle assert_token_fact(int, int, int, std::string_view) override {
    return &facts_;  // any non-null handle: the reader never retracts here
  }
  void assert_remove_fact(int, int, int, std::string_view) override {}
  void assert_help_request(int) override {}
  void retract_fact(screen::FactHandle) override {}

 private:
  std::string_view keys_;
  std::size_t next_ = 0;
  int facts_ = 0;
};

Cut cut_keys(std::string_view keys) {
  TypingHost host(keys);
  screen::TokenInput input(host);
  while (input.get_token(kUserWindow) > 0.0) {
  }
  Cut cut;
  // The saved token is looked at only while one is in progress, so the order of the two tests
  // matters.
  cut.unterminated_string =
      input.token_in_progress(kUserWindow) && input.saved_token(kUserWindow)->in_string;
  for (const screen::TypedToken& t : input.tokens(kUserWindow)) {
    CutToken token;
    token.text = t.text;
    // Columns count from 1 and offsets from 0: a token starting in column 1 gets offset 0.
    token.start = t.start_column > 0 ? static_cast<std::size_t>(t.start_column - 1) : 0;
    token.end = token.start + static_cast<std::size_t>(t.length);
    cut.tokens.push_back(std::move(token));
  }
  return cut;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

Cut cut_as_typed(std::string_view typed) {
  std::string keys(typed);
  // A word such as abc stays in progress until another character follows it; the blank completes
  // it.
  keys.push_back(' ');
  Cut cut = cut_keys(keys);
  // The blank that completes a last word stays outside it; an unterminated string swallowed it.
  if (!cut.tokens.empty() && cut.tokens.back().end > typed.size()) {
    cut.tokens.back().end = typed.size();
  }
  return cut;
}

// No blank is added here, so a plain word is still in progress at the end and gives false.
// Comparing the last token with the whole text also gives false for a text the reader splits, such
// as <=.
bool completes_itself(std::string_view token) {
  TypingHost host(token);
  screen::TokenInput input(host);
  while (input.get_token(kUserWindow) > 0.0) {
  }
  return !input.token_in_progress(kUserWindow) && !input.tokens(kUserWindow).empty() &&
         input.tokens(kUserWindow).back().text == token;
}

int token_type(std::string_view token) { return static_cast<int>(screen::tutor_token_type(token)); }

std::optional<std::string> cut_difference(std::string_view text, const Cut& cut) {
  struct Span {
    std::size_t start, end;
    int16_t kind;
    std::string printed;
  };
  if (longest_scanner_token(text) > kLongestScannedToken) {
    return "a token longer than " + std::to_string(kLongestScannedToken) + " characters";
  }
  std::vector<Span> scanned;
  {
    language::SourceReader reader("", std::string(text));
    for (;;) {
      language::SourceToken t = reader.next();
      if (t.kind == io::kTokStop) break;
      scanned.push_back({t.start, t.end, t.kind, t.printed_form()});
    }
  }
  // The spans hold their own strings, so the comparison below needs none of the scanner's symbols.
  core::remove_ephemeral_symbols();

  auto quoted = [](std::string_view s) { return std::string("\"").append(s).append("\""); };
  // Moves only forward, so both lists must be in text order.
  std::size_t s = 0;
  for (const CutToken& token : cut.tokens) {
    while (s < scanned.size() && scanned[s].end <= token.start) ++s;
    if (s < scanned.size() && scanned[s].start < token.start) {
      return "the tutor's token reader cuts the language's token " + quoted(scanned[s].printed) +
             " into pieces, so it cannot be typed as one token";
    }
    std::size_t first = s;
    while (s < scanned.size() && scanned[s].end <= token.end) ++s;
    // In "(<= 1 2)" the reader's < covers offsets 1 to 2 and the scanner's <= covers 1 to 3: the
    // scanner's token starts inside and ends beyond, so it is reported here.
    if (s < scanned.size() && scanned[s].start < token.end) {
      return "the tutor's token reader cuts the language's token " + quoted(scanned[s].printed) +
             " into pieces, so it cannot be typed as one token";
    }
    const std::size_t count = s - first;
    if (count == 1 && scanned[first].start == token.start && scanned[first].end == token.end) {
      continue;
    }
    // For ~red the scanner gives ~ at 0 to 1 and red at 1 to 4; the two must touch and fill the
    // reader's token exactly.
    const bool negation =
        count == 2 && scanned[first].kind == io::kTokNot && scanned[first].start == token.start &&
        scanned[first].end == scanned[first + 1].start && scanned[first + 1].end == token.end;
    if (negation) continue;
    std::string pieces;
    for (std::size_t i = first; i < s; ++i) {
      pieces += (i == first ? "" : " and ") + quoted(scanned[i].printed);
    }
    if (pieces.empty()) pieces = "nothing";
    return "the tutor takes " + quoted(token.text) + " as one token where the language reads " +
           pieces;
  }
  return std::nullopt;
}

std::size_t longest_scanner_token(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Counts the opening quote, and the closing one is added after the loop, so "ab" measures 4.
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      std::size_t length = 1;
      ++i;
      for (; i < text.size() && text[i] != '"'; ++i, ++length) {
        if (text[i] == '\\' && i + 1 < text.size()) {
          ++i;
          ++length;
        }
      }
      longest = std::max(longest, length + 1);
      run = 0;
    } else if (c == ';') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
      run = 0;
    } else if (is_blank(c) || c == '(' || c == ')') {
      run = 0;
    } else {
      // Connectives do not end a run: ?x&~red counts as 7, although the scanner cuts it into
      // shorter tokens.
      longest = std::max(longest, ++run);
    }
  }
  return longest;
}

}  // namespace dorva::tools
