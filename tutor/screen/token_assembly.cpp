/*
 * Runs the state machine that cuts typed characters into tokens. get_token keeps a local buffer
 * and hands each character to take_char, which defers operators to operator_rule, and each
 * backspace code to take_backspace. A finished buffer passes through record into the window's
 * list, and assert_current asserts its fact through the host. A character that ends one token and
 * starts another is saved in in_progress or as a pending token, where the next get_token begins.
 * unget_token, new_response and clear_all shrink the list through withdraw_tokens, which keeps
 * list, counter and facts in step. The free functions at the end share none of this state.
 */
#include "tutor/screen/token_assembly.h"

namespace dorva::screen {

namespace {

int16_t i16(int v) { return static_cast<int16_t>(v); }

bool is_separator(int c) { return c == ' ' || c == '(' || c == ')' || c == ';'; }
bool is_operator(int c) { return c == '&' || c == '<' || c == '=' || c == '|'; }
// The double quote is left out on purpose: take_char deals with it before it asks for delimiters,
// and the other callers test for it separately.
bool is_delimiter(int c) { return is_separator(c) || is_operator(c); }

// Withdrawal modes of the response facts.
constexpr int kWithRemove = 0;
// Facts are retracted without a matching remove fact, for resets where the whole response goes.
constexpr int kSilently = 1;

constexpr std::string_view kWaiting = "\n   Waiting for current token to be completed   \n";
constexpr std::string_view kDelimiterHeading = "      by one of the following delimiters :   \n\n";

}  // namespace

// ---- recording and withdrawing ------------------------------------------------------------

void TokenInput::record(InputTokenBuffer& buffer, bool assert_now) {
  WindowTokens& w = state(buffer.window);
  TypedToken t;
  t.number = w.counter;
  // The token takes the counter's value and the counter moves on, so it always holds the next free
  // number: after tokens 0 and 1 it is 2.
  w.counter = i16(w.counter + 1);
  t.start_line = buffer.start_line;
  t.start_column = buffer.start_column;
  t.text = buffer.text;
  t.length = buffer.length;
  w.tokens.push_back(std::move(t));
  if (assert_now) assert_current(buffer.window);
}

// Works on the last token of the list, so a token must be asserted before another is recorded
// behind it; only then can a pending delimiter be asserted later.
void TokenInput::assert_current(int window) {
  WindowTokens& w = state(window);
  if (w.tokens.empty()) return;
  TypedToken& t = w.tokens.back();
  t.fact = host_.assert_token_fact(window, w.level, t.number, t.text);
  t.asserted = true;
}

void TokenInput::withdraw_tokens(int window, std::size_t first, int mode) {
  WindowTokens& w = state(window);
  for (std::size_t i = first; i < w.tokens.size(); ++i) {
    TypedToken& t = w.tokens[i];
    if (t.asserted) {
      if (t.fact != nullptr) host_.retract_fact(t.fact);
      if (mode == kWithRemove) host_.assert_remove_fact(window, w.level, t.number, t.text);
    } else {
      // An unasserted token is the pending delimiter. It has no fact to take back, but the flag
      // must fall, or the next get_token would assert whatever token is then last.
      w.pending = false;
    }
    // One step back per record, so the freed numbers are used again: withdrawing the last two of
    // tokens 0, 1 and 2 leaves the counter at 1.
    w.counter = i16(w.counter - 1);
  }
  if (first < w.tokens.size()) w.tokens.resize(first);
}

void TokenInput::keep_in_progress(int window, char c, BufferPosition at) {
  InputTokenBuffer b;
  b.window = i16(window);
  b.text.assign(1, c);
  b.length = 1;
  // take_char will not see this character again, so a quote kept here must already put the buffer
  // inside a string.
  b.in_string = c == '"';
  b.start_line = at.line;
  b.start_column = at.column;
  state(window).in_progress = std::move(b);
}

// ---- one character ------------------------------------------------------------------------

TokenInput::Step TokenInput::operator_rule(InputTokenBuffer& buffer, int c, bool delimiter) {
  const int window = buffer.window;
  const int length = buffer.length;
  const char last = buffer.text.empty() ? '\0' : buffer.text.back();
  auto store_and_record = [&] {
    buffer.text.push_back(static_cast<char>(c));
    buffer.length = i16(buffer.length + 1);
    record(buffer, true);
    return Step::kComplete;
  };
  // With `delimiter` set, c is an operator; otherwise it is an ordinary character following stored
  // text. kComplete means c has been used, either in the recorded token or as the start of the
  // next. kContinue for an ordinary character leaves it to the caller to append.
  if (delimiter) {
    if (length == 0) {
      buffer.start_line = host_.last_position(window).line;
      buffer.start_column = host_.last_position(window).column;
      buffer.text.push_back(static_cast<char>(c));
      buffer.length = 1;
      return Step::kContinue;
    }
    // Only a doubled & or | pairs up here. "abc" followed by & records "abc" and keeps "&" for the
    // next call; "<" followed by = records "<" and keeps "=".
    if ((c == '&' || c == '|') && last == c && length == 1) return store_and_record();
    record(buffer, true);
    keep_in_progress(window, static_cast<char>(c), host_.last_position(window));
    return Step::kComplete;
  }
  // An ordinary character after a lone operator.
  if (length == 1 && (last == '&' || last == '|')) {
    record(buffer, true);
    keep_in_progress(window, static_cast<char>(c), host_.last_position(window));
    return Step::kComplete;
  }
  // The - and > are no delimiters, so the second halves of "<-" and "=>" arrive as ordinary
  // characters and are joined here.
  if (length == 1 && ((last == '<' && c == '-') || (last == '=' && c == '>'))) {
    return store_and_record();
  }
  return Step::kContinue;
}

TokenInput::Step TokenInput::take_char(InputTokenBuffer& buffer, int c) {
  const int window = buffer.window;
  // An escaped quote leaves `escape` set while it is handled itself, so that it is stored and does
  // not close the string; the flag is cleared only now, on the character after it. In "a\"b" that
  // happens at the b.
  if (escaped_quote_) {
    buffer.escape = false;
    escaped_quote_ = false;
  }
  if (buffer.escape) {
    if (c == '"') {
      escaped_quote_ = true;
    } else {
      // Any other escaped character uses up the backslash at once, so the second of two
      // backslashes does not escape what follows.
      buffer.escape = false;
    }
  } else if (c == '\\' && buffer.in_string) {
    buffer.escape = true;
  } else if (c == '"') {
    buffer.in_string = !buffer.in_string;
  }
  const bool outside = !buffer.in_string && !buffer.escape;
  const int length = buffer.length;

  // A quote that closes a string or begins one after some text.
  if (c == '"' && !buffer.escape && length != 0) {
    if (buffer.text.front() == '"') {
      // Strings stop storing at 511 characters, which leaves the 512th place for this closing
      // quote.
      if (buffer.text.size() < static_cast<std::size_t>(kTokenLimit)) buffer.text.push_back('"');
      buffer.length = i16(buffer.length + 1);
      record(buffer, true);
    } else {
      // The quote ends a word typed directly before it: abc" records "abc" and leaves a string
      // already opened for the next get_token.
      keep_in_progress(window, '"', host_.last_position(window));
      record(buffer, true);
    }
    return Step::kComplete;
  }

  if (is_delimiter(c) && outside) {
    if (is_operator(c)) return operator_rule(buffer, c, true);
    buffer.in_string = false;
    buffer.escape = false;
    const bool recorded_text = length > 0;
    if (recorded_text) record(buffer, true);
    // A blank is never a token: after text it completes that text, otherwise it is skipped and
    // reading goes on.
    if (c == ' ') return recorded_text ? Step::kComplete : Step::kContinue;
    InputTokenBuffer own;
    own.window = i16(window);
    own.text.assign(1, static_cast<char>(c));
    own.length = 1;
    const BufferPosition at = host_.last_position(window);
    own.start_line = at.line;
    own.start_column = at.column;
    // Each get_token asserts one token. For "abc)" the "abc" is asserted now and the ")" is only
    // recorded, to be asserted by the next call through `pending`; a ")" on its own is asserted at
    // once.
    record(own, !recorded_text);
    if (recorded_text) state(window).pending = true;
    return Step::kComplete;
  }

  // An ordinary character.
  const int limit = buffer.in_string ? kStringTokenLimit : kTokenLimit;
  if (length >= limit) {
    if (buffer.in_string) {
      host_.beep();
      buffer_full_ = true;
    } else if (length > 0 && outside && operator_rule(buffer, c, false) == Step::kComplete) {
      return Step::kComplete;
    }
    buffer.length = i16(buffer.length + 1);
    return Step::kContinue;
  }
  // The position is taken for the first character only, because erase_back_to later needs the
  // start of the token.
  if (length == 0) {
    const BufferPosition at = host_.last_position(window);
    buffer.start_line = at.line;
    buffer.start_column = at.column;
  } else if (outside && operator_rule(buffer, c, false) == Step::kComplete) {
    return Step::kComplete;
  }
  buffer.text.push_back(static_cast<char>(c));
  buffer.length = i16(buffer.length + 1);
  return Step::kContinue;
}

// ---- backspace ----------------------------------------------------------------------------

void TokenInput::load(InputTokenBuffer& buffer, const TypedToken& token) {
  buffer.text = token.text;
  buffer.length = token.length;
  buffer.start_line = token.start_line;
  buffer.start_column = token.start_column;
  // A loaded token counts as closed; take_backspace sets in_string again itself when it removes a
  // closing quote.
  buffer.in_string = false;
  buffer.escape = false;
}

void TokenInput::empty(InputTokenBuffer& buffer) {
  buffer.text.clear();
  buffer.length = 0;
  buffer.start_line = -1;
  buffer.start_column = -1;
  buffer.in_string = false;
  buffer.escape = false;
}

// Decides whether the last recorded token, now loaded in the buffer, is reopened. A separator or a
// token such as "<-" stays recorded and the buffer is emptied. A word, or a lone operator that may
// still find its partner, is withdrawn and typing goes on in the buffer. The list must not be
// empty.
void TokenInput::judge(InputTokenBuffer& buffer) {
  WindowTokens& w = state(buffer.window);
  // A token whose only character went is off the screen: it is withdrawn whatever it was.
  const bool gone = buffer.text.empty();
  const char first = gone ? '\0' : buffer.text.front();
  if (!gone && (is_separator(first) || (is_operator(first) && buffer.text.size() > 1))) {
    empty(buffer);
    return;
  }
  withdraw_tokens(buffer.window, w.tokens.size() - 1, kWithRemove);
}

void TokenInput::take_backspace(InputTokenBuffer& buffer, int code) {
  WindowTokens& w = state(buffer.window);
  const int length = buffer.length;
  if (length > 0) {
    // Only characters that were stored can be looked at; beyond the limit only the count
    // changes.
    const bool stored = static_cast<std::size_t>(length) <= buffer.text.size();
    if (stored) {
      const char removed = buffer.text[static_cast<std::size_t>(length - 1)];
      if (length > 2 && buffer.in_string &&
          buffer.text[static_cast<std::size_t>(length - 2)] == '\\') {
        // Counts the backslashes before the removed character; an odd run means the last one still
        // escapes. Deleting the quote of "a\" leaves one, so the next character is escaped again;
        // after two backslashes it is not.
        int run = 0;
        for (int i = length - 2; i >= 0 && buffer.text[static_cast<std::size_t>(i)] == '\\'; --i) {
          ++run;
        }
        buffer.escape = run % 2 == 1;
        if (buffer.escape) escaped_quote_ = false;
      } else {
        if (removed == '\\' && buffer.in_string) buffer.escape = false;
        // Quotes inside a string follow a backslash and take the branch above, so this one is the
        // opening quote.
        if (removed == '"') buffer.in_string = false;
      }
    }
    if (length == 1 && code == kBackspaceCharAfterChar) {
      empty(buffer);
      if (w.tokens.empty()) return;
      const TypedToken& previous = w.tokens.back();
      const char last = previous.text.empty() ? ' ' : previous.text.back();
      // "<-" and "=>" are named because their last characters are no delimiters. After any of
      // these endings the previous token is complete and stays recorded.
      if (is_delimiter(last) || last == '"' || previous.text == "<-" || previous.text == "=>") {
        return;
      }
      // With "abc" recorded and "&" in progress, deleting the & makes "abc" the buffer again, and
      // its fact is withdrawn.
      load(buffer, previous);
      withdraw_tokens(buffer.window, w.tokens.size() - 1, kWithRemove);
      return;
    }
    if (stored) buffer.text.pop_back();
    buffer.length = i16(length - 1);
    return;
  }
  if (code == kBackspaceBlank || w.tokens.empty()) return;

  load(buffer, w.tokens.back());
  if (!buffer.text.empty() && buffer.text.back() == '"') {
    if (code == kBackspaceBlankAfterChar) {
      // Only the blank behind a closed string went, so the string token stays complete.
      empty(buffer);
      return;
    }
    // The closing quote went, so the token is open again as a string without it.
    buffer.in_string = true;
    buffer.text.pop_back();
    buffer.length = i16(buffer.length - 1);
    judge(buffer);
    return;
  }
  if (code == kBackspaceBlankAfterChar) {
    judge(buffer);
  } else if (code == kBackspaceChar) {
    if (!buffer.text.empty()) buffer.text.pop_back();
    buffer.length = i16(buffer.length - 1);
    judge(buffer);
  } else {
    const int token_length = buffer.length;
    // The deleted character belonged to the last token. If that was its only one, the token before
    // it becomes the candidate: deleting the ) of "abc)" withdraws ")" and then reopens "abc".
    withdraw_tokens(buffer.window, w.tokens.size() - 1, kWithRemove);
    if (token_length > 1) {
      if (!buffer.text.empty()) buffer.text.pop_back();
      buffer.length = i16(buffer.length - 1);
      return;
    }
    if (w.tokens.empty()) {
      empty(buffer);
      return;
    }
    load(buffer, w.tokens.back());
    judge(buffer);
  }
}

// ---- the rule-language operations ---------------------------------------------------------

double TokenInput::get_token(int window) {
  WindowTokens& w = state(window);
  // A delimiter recorded by the previous call is delivered before anything is read.
  if (w.pending) {
    w.pending = false;
    assert_current(window);
    return 1.0;
  }
  InputTokenBuffer buffer;
  if (w.in_progress) {
    buffer = std::move(*w.in_progress);
    w.in_progress.reset();
  }
  buffer.window = i16(window == 0 ? 0 : 1);
  // Lets information_text and in_string describe this local buffer while the host is reading; each
  // way out of the loop must clear it, since the buffer dies with the call.
  active_ = &buffer;
  for (;;) {
    const int c = host_.read_char(window);
    buffer_full_ = false;
    // End of input is negative like the backspace codes, so it has to be tested before them.
    if (c == kEndOfInput || c == kHelpKey) {
      if (c == kHelpKey) host_.assert_help_request(window);
      if (buffer.length > 0) w.in_progress = std::move(buffer);
      active_ = nullptr;
      return c == kHelpKey ? 1.0 : 0.0;
    }
    if (c < 0) {
      take_backspace(buffer, c);
      continue;
    }
    if (take_char(buffer, c) == Step::kComplete) {
      active_ = nullptr;
      return 1.0;
    }
  }
}

bool TokenInput::unget_token(int window, int n) {
  WindowTokens& w = state(window);
  if (w.tokens.empty() || w.tokens.back().number < n) return false;
  std::size_t index = w.tokens.size();
  while (index > 0 && w.tokens[index - 1].number != n) --index;
  if (index == 0) return false;
  --index;
  // Its characters come after token n on the screen and go with the erasing below.
  w.in_progress.reset();

  bool erased = false;
  int now_last = 0;
  for (std::size_t j = index; j < w.tokens.size(); ++j) {
    // Erasing back to the first token still on screen removes all later text as well; tokens
    // marked off-screen by clear_buffer have nothing to erase.
    if (w.tokens[j].on_screen) {
      now_last = host_.erase_back_to(window, w.tokens[j].start_line, w.tokens[j].start_column);
      erased = true;
      break;
    }
  }
  // A string's closing quote touches nothing: a string token is complete in itself.
  const bool touching = index > 0 && erased && now_last > 32 && now_last < 127 &&
                        !is_delimiter(now_last) && now_last != '"';
  // Taking back the ")" of "abc)" leaves c as the last character, so "abc" is reopened and
  // withdrawn too. After "abc )" the last character is a blank and "abc" keeps its fact.
  if (touching) {
    const TypedToken& previous = w.tokens[index - 1];
    InputTokenBuffer b;
    b.window = i16(window == 0 ? 0 : 1);
    // Copies the token before withdraw_tokens shrinks the list that `previous` refers into.
    load(b, previous);
    w.in_progress = std::move(b);
    withdraw_tokens(window, index - 1, kWithRemove);
  } else {
    withdraw_tokens(window, index, kWithRemove);
  }
  return true;
}

bool TokenInput::token_in_progress(int window) const {
  return state(window).in_progress.has_value();
}

void TokenInput::stop_token_in_progress(int window) {
  WindowTokens& w = state(window);
  if (!w.in_progress) return;
  const InputTokenBuffer& b = *w.in_progress;
  if (b.start_line >= 0 && b.start_column >= 0) {
    host_.erase_back_to(window, b.start_line, b.start_column);
  }
  w.in_progress.reset();
}

void TokenInput::new_response(int window) {
  WindowTokens& w = state(window);
  host_.reset_typed_count(window);
  // Erases the unfinished text first; the recorded tokens lose their facts but their text stays in
  // the window.
  stop_token_in_progress(window);
  withdraw_tokens(window, 0, kSilently);
  w.counter = 0;
  w.level = i16(w.level + 1);
}

void TokenInput::reset_response_level(int window, int level) {
  WindowTokens& w = state(window);
  w.level = i16(level);
  for (TypedToken& t : w.tokens) {
    if (!t.asserted) continue;  // a pending delimiter gets the new level when it is asserted
    // The level is part of the fact, so each one is retracted and asserted anew; numbers and texts
    // stay.
    if (t.fact != nullptr) host_.retract_fact(t.fact);
    t.fact = host_.assert_token_fact(window, w.level, t.number, t.text);
  }
}

void TokenInput::clear_buffer(int window) {
  WindowTokens& w = state(window);
  w.in_progress.reset();
  for (TypedToken& t : w.tokens) t.on_screen = false;
}

void TokenInput::reset_levels() {
  windows_[0].level = 0;
  windows_[1].level = 0;
}

// Leaves the response levels alone; reset_levels sets those.
void TokenInput::clear_all() {
  for (int window = 0; window < 2; ++window) {
    withdraw_tokens(window, 0, kSilently);
    WindowTokens& w = state(window);
    w.in_progress.reset();
    w.counter = 0;
    w.pending = false;
  }
  buffer_full_ = false;
  escaped_quote_ = false;
}

std::optional<std::string> TokenInput::information_text() const {
  if (active_ == nullptr) return std::nullopt;
  const InputTokenBuffer& b = *active_;
  if (b.length == 0) return std::string("\n   Awaiting input for next token...   \n");
  std::string text;
  if (b.in_string) {
    // After an escaped quote `escape` is still set although the backslash is spent, hence the
    // second test.
    if (b.escape && !escaped_quote_) {
      return std::string("\n Literal storage of next character forced by backslash. \n");
    }
    text.append(kWaiting).append(kDelimiterHeading).append("                      '\"'         \n");
    return text;
  }
  const char last = b.text.empty() ? ' ' : b.text.back();
  text.append(kWaiting);
  if (last == '&' || last == '|') {
    text.append("           by any printable character.   \n");
    return text;
  }
  text.append(kDelimiterHeading);
  if (last == '<') {
    text.append("  ' ', ';', '&', '|', '<', '=', '\"', '(', ')', '-' \n");
  } else if (last == '=') {
    text.append("  ' ', ';', '&', '|', '<', '>', '=', '\"', '(', ')' \n");
  } else {
    text.append("  ' ', ';', '&', '|', '<', '=', '\"', '(', ')'  \n");
  }
  return text;
}

namespace {

// One open parenthesis of the answer: the word after it and what it is.
struct Open {
  std::string word;
  bool arrow_seen = false;  // a defrule past its =>
};

// Names an open parenthesis by its word and the one around it. In "(defrule r (light" the inner
// one is a pattern; past the => it would be a call, while inside assert or deffacts it is a fact.
std::string name_of(const std::vector<Open>& stack, std::size_t i) {
  const Open& o = stack[i];
  if (o.word == "defrule") return "the rule";
  if (o.word == "deffacts") return "the deffacts";
  if (o.word.empty()) return "a (";
  const Open* parent = i > 0 ? &stack[i - 1] : nullptr;
  if (parent == nullptr || parent->word == "deffacts" || parent->word == "assert") {
    return "the fact (" + o.word + " ...)";
  }
  if (parent->word == "defrule" && !parent->arrow_seen) return "the pattern (" + o.word + " ...)";
  return "the call of " + o.word;
}

}  // namespace

std::string open_statements_text(const std::vector<std::string>& lines) {
  // The stack carries over from line to line, while a comment or an unclosed string ends with its
  // line.
  std::vector<Open> stack;
  bool want_word = false;
  for (const std::string& line : lines) {
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == ';') break;  // a comment to the end of the line
      if (c == '"') {       // a string: skipped, escapes included
        for (++i; i < line.size() && line[i] != '"'; ++i) {
          // Steps over the escaped character, so that an escaped quote does not end the string.
          if (line[i] == '\\') ++i;
        }
        ++i;
        want_word = false;
        continue;
      }
      if (c == '(') {
        stack.push_back({});
        want_word = true;
        ++i;
        continue;
      }
      if (c == ')') {
        // A surplus ) is ignored.
        if (!stack.empty()) stack.pop_back();
        want_word = false;
        ++i;
        continue;
      }
      if (c == ' ') {
        ++i;
        continue;
      }
      std::size_t end = line.find_first_of(" ();\"", i);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(i, end - i);
      // Only the word directly after a ( names it; a string or another parenthesis in between
      // cancels that.
      if (want_word && !stack.empty()) stack.back().word = word;
      // Counts only directly inside the rule, not within a nested parenthesis.
      if (word == "=>" && stack.size() == 1 && stack[0].word == "defrule") stack[0].arrow_seen = true;
      want_word = false;
      i = end;
    }
  }
  if (stack.empty()) return {};
  if (stack.size() == 1) return "   One ) closes " + name_of(stack, 0) + ".   \n";
  std::string names;
  // Runs from the innermost out. "(defrule r => (assert (action go" gives the fact (action ...),
  // the call of assert, the rule, and the count 3.
  for (std::size_t i = stack.size(); i-- > 0;) {
    names += name_of(stack, i) + (i > 0 ? ", " : "");
  }
  return "   Still open: " + names + ".   \n   " + std::to_string(stack.size()) +
         " ) close them, one each.   \n";
}

double tutor_token_type(std::string_view text) {
  // The length tests keep a bare "?" or "$?" for the exact comparisons below, so "?x" gives 5 and
  // "?" gives 3.
  if (text.size() >= 2 && text[0] == '?') return 5.0;
  if (text.size() >= 3 && text.substr(0, 2) == "$?") return 4.0;
  if (text == "?") return 3.0;
  if (text == "$?") return 2.0;
  if (!text.empty() && text[0] == '"') return 1.0;
  return 0.0;
}

}  // namespace dorva::screen
