#include "engine/text/scanner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/utilities.h"
#include "engine/text/router.h"

namespace dorva::io {

namespace {

constexpr int kEndOfInput = -1;

// What the scanner reads: a logical name through the routers, or a text in memory served as the
// routers would serve it (a carriage return read as a newline).
class Input {
 public:
  explicit Input(const char* name) : name_(name) {}
  explicit Input(TextCursor* cursor) : cursor_(cursor) {}

  bool wants_number_text() const { return cursor_ == nullptr || cursor_->number_text; }
  // The text in memory being read, or null when reading a router.
  TextCursor* text_cursor() const { return cursor_; }

  int get() {
    if (cursor_ == nullptr) return getc_router(name_);
    TextCursor& t = *cursor_;
    if (t.position >= t.size) return t.last_read = kEndOfInput;
    const int c = static_cast<unsigned char>(t.text[t.position++]);
    if (c == '\n') ++t.line;
    t.last_read = c;
    return c == 13 ? 10 : c;
  }
  void unget(int c) {
    if (cursor_ == nullptr) {
      ungetc_router(c, name_);
      return;
    }
    TextCursor& t = *cursor_;
    if (c >= 0 && t.position > 0) {
      --t.position;
      if (t.text[t.position] == '\n') --t.line;
    }
  }

 private:
  const char* name_ = nullptr;
  TextCursor* cursor_ = nullptr;
};

// The token buffer (words, strings, numbers are assembled here) and the printed-form buffer.
// The printed-form buffer has room for the "$?" of a variable in front of a 511-character name.
char token_buffer[kMaxTokenLength];
char printed_buffer[kMaxTokenLength + 2];

bool is_ascii_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_word_char(int c) {
  if (c < '!' || c > '}') return false;
  switch (c) {
    case '"':
    case '&':
    case '(':
    case ')':
    case ';':
    case '<':
    case '|':
      return false;
    default:
      return true;
  }
}

// Characters that complete a number; anything else after a number makes it bad.
bool is_number_delimiter(int c) {
  return c == kEndOfInput || c == '(' || c == ')' || c == '&' || c == '|' || c == ' ' || c == ';' ||
         (c >= 0 && c < 32) || c > 126;
}

[[noreturn]] void token_too_long() {
  print_router("werror", "SYSTEM ERROR\n");
  char message[64];
  std::snprintf(message, sizeof message, "Maximum token length of %d exceeded\n", kMaxTokenLength);
  print_router("werror", message);
  exit_router(2);
}

// Appends to the token buffer; 511 characters is the most a token may hold.
class TokenText {
 public:
  void add(int c) {
    if (length_ >= kMaxTokenLength - 1) token_too_long();
    token_buffer[length_++] = static_cast<char>(c);
  }
  const char* text() {
    token_buffer[length_] = '\0';
    return token_buffer;
  }
  bool empty() const { return length_ == 0; }

 private:
  int length_ = 0;
};

// For a text in memory, how `get` would have left the cursor after reading the byte at `end`
// (or the end of input) and pushing it back: the bytes before it were read, no newline among
// them.
void stop_before(TextCursor& t, std::size_t end) {
  t.position = end;
  t.last_read = end < t.size ? static_cast<unsigned char>(t.text[end]) : kEndOfInput;
}

// Reads word characters after those already in `text`; the first other character is pushed
// back. Returns the interned word.
core::HashNode* read_word(Input& in, TokenText& text) {
  // From a text in memory a word starting here is interned where it lies, without the copy,
  // when it fits in a token (a longer one takes the path below, which reports it).
  if (TextCursor* t = in.text_cursor(); t != nullptr && text.empty()) {
    std::size_t end = t->position;
    while (end < t->size && is_word_char(static_cast<unsigned char>(t->text[end]))) ++end;
    if (end > t->position && end - t->position < static_cast<std::size_t>(kMaxTokenLength)) {
      const std::string_view word(t->text + t->position, end - t->position);
      stop_before(*t, end);
      return core::add_symbol(word);
    }
  }
  for (;;) {
    int c = in.get();
    if (!is_word_char(c)) {
      if (c != kEndOfInput) in.unget(c);
      break;
    }
    text.add(c);
  }
  return core::add_symbol(text.text());
}

void set_symbol_token(Token* token, int16_t kind, core::HashNode* symbol) {
  token->kind = kind;
  token->symbol = symbol;
  token->text = core::symbol_text(symbol);
  token->printed_form = token->text;
}

void set_variable_token(Token* token, int16_t kind, core::HashNode* symbol) {
  token->kind = kind;
  token->symbol = symbol;
  token->text = core::symbol_text(symbol);
  std::snprintf(printed_buffer, sizeof printed_buffer, kind == kTokVariable ? "?%s" : "$?%s",
                token->text);
  token->printed_form = printed_buffer;
}

void read_string(Input& in, Token* token) {
  TokenText text;
  for (;;) {
    int c = in.get();
    if (c == kEndOfInput || c == '"') break;
    if (c == '\\') {
      c = in.get();
      if (c == kEndOfInput) break;
    }
    text.add(c);
  }
  core::HashNode* symbol = core::add_symbol(text.text());
  token->kind = kTokString;
  token->symbol = symbol;
  token->text = core::symbol_text(symbol);
  token->printed_form = printed_representation(token->text);
}

void set_number_token(Input& in, Token* token, float number) {
  token->kind = kTokNumber;
  token->number = number;
  if (!in.wants_number_text()) {
    token->text = "";
    token->printed_form = "";
    return;
  }
  // The number's text lives in the token buffer, like every assembled token.
  const char* printed = core::format_number(number);
  std::memcpy(token_buffer, printed, std::strlen(printed) + 1);
  token->text = token_buffer;
  token->printed_form = token_buffer;
}

// From a text in memory, a plain integer of up to nine digits ended by a delimiter: what the
// state machine below would make of it, without its steps. False, touching nothing, for any
// other number.
bool read_plain_integer(TextCursor& t, Token* token, bool negative, Input& in) {
  std::size_t end = t.position;
  long whole = 0;
  while (end < t.size && end - t.position < 10 &&
         is_digit(static_cast<unsigned char>(t.text[end]))) {
    whole = whole * 10 + (t.text[end] - '0');
    ++end;
  }
  const std::size_t digits = end - t.position;
  if (digits == 0 || digits > 9) return false;
  int next = end < t.size ? static_cast<unsigned char>(t.text[end]) : kEndOfInput;
  if (next == 13) next = 10;                     // as get() reads it
  if (!is_number_delimiter(next)) return false;  // a fraction, an exponent or a bad number
  stop_before(t, end);
  const double value = static_cast<double>(whole);
  set_number_token(in, token, static_cast<float>(negative ? -value : value));
  return true;
}

// The number state machine. The sign, if any, has been consumed by the caller.
void read_number(Input& in, Token* token, bool negative) {
  if (TextCursor* t = in.text_cursor();
      t != nullptr && read_plain_integer(*t, token, negative, in)) {
    return;
  }
  enum class State { kInteger, kFraction, kExponentSign, kExponent };
  State state = State::kInteger;
  TokenText text;
  // The value of a plain integer of up to nine digits, exact in a double: strtod would give the
  // same, so only other numbers are parsed by it.
  long whole = 0;
  int digits = 0;
  for (;;) {
    int c = in.get();
    bool stays = false;
    switch (state) {
      case State::kInteger:
        if (is_digit(c)) {
          stays = true;
          if (++digits <= 9) whole = whole * 10 + (c - '0');
        } else if (c == '.') {
          stays = true;
          state = State::kFraction;
        } else if (c == 'E' || c == 'e') {
          stays = true;
          state = State::kExponentSign;
        }
        break;
      case State::kFraction:
        if (is_digit(c)) {
          stays = true;
        } else if (c == 'E' || c == 'e') {
          stays = true;
          state = State::kExponentSign;
        }
        break;
      case State::kExponentSign:
        if (is_digit(c) || c == '+' || c == '-') {
          stays = true;
          state = State::kExponent;
        }
        break;
      case State::kExponent:
        stays = is_digit(c);
        break;
    }
    if (stays) {
      text.add(c);
      continue;
    }
    if (is_number_delimiter(c)) {
      if (c != kEndOfInput) in.unget(c);
      const double value = state == State::kInteger && digits <= 9
                               ? static_cast<double>(whole)
                               : std::strtod(text.text(), nullptr);
      set_number_token(in, token, static_cast<float>(negative ? -value : value));
      return;
    }
    // A bad number keeps the offending character and scanning resumes after it.
    text.add(c);
    std::snprintf(printed_buffer, sizeof printed_buffer, "%s", text.text());
    token->kind = kTokUnknown;
    token->text = "unknown";
    token->printed_form = printed_buffer;
    return;
  }
}

void set_fixed(Token* token, int16_t kind, const char* text) {
  token->kind = kind;
  token->text = text;
  token->printed_form = text;
}

// The next character, pushed back at once (the end of input is not pushed back).
int peek_char(Input& in) {
  const int c = in.get();
  if (c != kEndOfInput) in.unget(c);
  return c;
}

// After "?" or "$?": a letter starts the variable's name, anything else leaves the wildcard.
void variable_or_wildcard(Input& in, Token* token, int16_t variable_kind,
                          int16_t wildcard_kind, const char* wildcard_text) {
  if (is_ascii_letter(peek_char(in))) {
    TokenText text;
    set_variable_token(token, variable_kind, read_word(in, text));
  } else {
    set_fixed(token, wildcard_kind, wildcard_text);
  }
}

void scan(Input& in, Token* token) {
  token->kind = kTokUnknown;
  token->number = 0.0f;
  token->text = "unknown";
  token->symbol = nullptr;
  token->printed_form = "unknown";

  for (;;) {
    int c = in.get();
    switch (c) {
      case kEndOfInput:
      case 0:
      case 3:
        token->kind = kTokStop;
        token->text = "stop";
        token->printed_form = "";
        return;
      case '\t':
      case '\n':
      case '\f':
      case '\r':
      case ' ':
        continue;
      case ';':
        for (c = in.get(); c != kEndOfInput && c != '\n' && c != '\r';
             c = in.get()) {
        }
        continue;
      case '"':
        read_string(in, token);
        return;
      case '(':
        set_fixed(token, kTokLeftParen, "(");
        return;
      case ')':
        set_fixed(token, kTokRightParen, ")");
        return;
      case '~':
        set_fixed(token, kTokNot, "~");
        return;
      case '&':
      case '|': {
        int d = in.get();
        if (d == c) {
          set_symbol_token(token, kTokWord, core::add_symbol(c == '&' ? "&&" : "||"));
        } else {
          if (d != kEndOfInput) in.unget(d);
          set_fixed(token, c == '&' ? kTokAnd : kTokOr, c == '&' ? "&" : "|");
        }
        return;
      }
      case '=':
      case '<': {
        int d = in.get();
        if ((c == '=' && d == '>') || (c == '<' && d == '-')) {
          set_fixed(token, c == '=' ? kTokArrow : kTokBinder, c == '=' ? "=>" : "<-");
          return;
        }
        if (d != kEndOfInput) in.unget(d);
        TokenText text;
        text.add(c);
        set_symbol_token(token, kTokWord, read_word(in, text));
        return;
      }
      case '?':
        variable_or_wildcard(in, token, kTokVariable, kTokWildcard, "?");
        return;
      case '$': {
        int d = in.get();
        if (d != '?') {
          if (d != kEndOfInput) in.unget(d);
          TokenText text;
          text.add('$');
          set_symbol_token(token, kTokWord, read_word(in, text));
          return;
        }
        variable_or_wildcard(in, token, kTokMultiVariable, kTokMultiWildcard, "$?");
        return;
      }
      case '+':
      case '-': {
        const int d = peek_char(in);
        if (is_digit(d) || d == '.') {
          read_number(in, token, c == '-');
        } else {
          TokenText text;
          text.add(c);
          set_symbol_token(token, kTokWord, read_word(in, text));
        }
        return;
      }
      default:
        break;
    }
    if (is_digit(c) || c == '.') {
      in.unget(c);
      read_number(in, token, false);
      return;
    }
    TokenText text;
    if (is_ascii_letter(c) || c == ':') {
      in.unget(c);
    } else {
      text.add(c);  // any other character starts a word of its own
    }
    set_symbol_token(token, kTokWord, read_word(in, text));
    return;
  }
}

}  // namespace

void scan_token(const char* name, Token* token) {
  Input in(name);
  scan(in, token);
}

void scan_text(TextCursor* cursor, Token* token) {
  // A parenthesis is a token on its own whatever follows: half the tokens of a rule file.
  if (cursor->position < cursor->size) {
    const char c = cursor->text[cursor->position];
    if (c == '(' || c == ')') {
      ++cursor->position;
      cursor->last_read = c;
      token->number = 0.0f;
      token->symbol = nullptr;
      set_fixed(token, c == '(' ? kTokLeftParen : kTokRightParen, c == '(' ? "(" : ")");
      return;
    }
  }
  Input in(cursor);
  // The other common starts go straight to their readers, as scan() would send them.
  if (cursor->position < cursor->size) {
    const int c = static_cast<unsigned char>(cursor->text[cursor->position]);
    if (is_digit(c)) {
      // read_number tries the plain integer first; a number it is not goes on to the state
      // machine from here, not back through scan() to be tried again.
      token->number = 0.0f;
      token->symbol = nullptr;
      read_number(in, token, false);
      return;
    }
    if (is_ascii_letter(c) || c == ':') {
      TokenText text;
      token->number = 0.0f;
      set_symbol_token(token, kTokWord, read_word(in, text));
      return;
    }
  }
  scan(in, token);
}

const char* printed_representation(const char* text) {
  std::size_t length = 2;
  for (const char* p = text; *p; ++p) length += (*p == '"' || *p == '\\') ? 2 : 1;
  if (length > kMaxTokenLength - 2) {
    print_router("werror", "SYSTEM ERROR\n");
    print_router("werror", "Printed representation of string\n");
    char message[64];
    std::snprintf(message, sizeof message, "exceeds maximum token length of %d\n", kMaxTokenLength);
    print_router("werror", message);
    exit_router(2);
  }
  char* out = printed_buffer;
  *out++ = '"';
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') *out++ = '\\';
    *out++ = *p;
  }
  *out++ = '"';
  *out = '\0';
  return printed_buffer;
}

}  // namespace dorva::io
