// Token input: turns the characters the window reader delivers into rule-language tokens,
// one token per `get_token`, and keeps the tokens of the current response so that the rules
// can take them back and the student's backspace can reach into them.
//
// Per window (0 system, 1 user): the token list (oldest first), the token counter (number of
// the next token; falls by one for every record withdrawn), the response level, an optional
// token in progress kept across calls, and the pending flag (a delimiter token recorded whose
// fact is asserted by the next get_token without reading). While a get_token runs there is
// one input token buffer; `information_text` describes it.
//
// Delimiters: blank ( ) ; separate; & < = | are operators; the double quote opens and closes
// strings (backslash escapes). "<-", "=>", "&&", "||" are two-character tokens. At most 512
// characters are stored (511 inside a string); beyond that they are only counted.
//
// The module touches neither the screen nor the fact list: the `TokenHost` reads characters
// (echo and command keys happen there), erases window text and asserts / retracts the
// response facts. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tutor/screen/scroll_buffer.h"

namespace dorva::screen {

inline constexpr int kHelpKey = 137;
inline constexpr int kEndOfInput = -1;
inline constexpr int kTokenLimit = 512;
inline constexpr int kStringTokenLimit = 511;

// An asserted response fact as the host knows it; nullptr when nothing was asserted (a fact
// equal to one already present).
using FactHandle = void*;

class TokenHost {
 public:
  virtual ~TokenHost() = default;
  // The router getc of the window: a character (Enter already a blank), a kBackspace* code,
  // kHelpKey, or kEndOfInput.
  virtual int read_char(int window) = 0;
  virtual BufferPosition last_position(int window) = 0;
  // WindowRecord::erase_back_to on the window; the character now last.
  virtual int erase_back_to(int window, int line, int column) = 0;
  virtual void beep() = 0;
  // (S level number "text"), S = "system-response" for window 0, "user-response" for 1.
  virtual FactHandle assert_token_fact(int window, int level, int number,
                                       std::string_view text) = 0;
  // (S remove level number "text").
  virtual void assert_remove_fact(int window, int level, int number, std::string_view text) = 0;
  // (S help-request).
  virtual void assert_help_request(int window) = 0;
  // Called only with handles this module got from assert_token_fact, never nullptr.
  virtual void retract_fact(FactHandle fact) = 0;
  // new-response starts the window's typed count afresh (WindowRecord::reset_typed_count).
  virtual void reset_typed_count(int /*window*/) {}
};

struct TypedToken {
  bool on_screen = true;  // false once clear-buffer removed its text from the window
  int16_t number = 0;
  int16_t start_line = -1;
  int16_t start_column = -1;
  std::string text;
  int16_t length = 0;  // characters typed into it (may exceed what text holds)
  FactHandle fact = nullptr;
  bool asserted = false;  // its fact was asserted (fact may still be nullptr: a duplicate)
};

// The work area of one get_token (and the saved token in progress).
struct InputTokenBuffer {
  int16_t window = 0;
  std::string text;    // stored characters, at most kTokenLimit
  int16_t length = 0;  // characters typed; may exceed kTokenLimit
  bool in_string = false;
  bool escape = false;
  int16_t start_line = -1;
  int16_t start_column = -1;
};

class TokenInput {
 public:
  explicit TokenInput(TokenHost& host) : host_(host) {}
  TokenInput(const TokenInput&) = delete;
  TokenInput& operator=(const TokenInput&) = delete;

  // Reads until one token is complete (its fact asserted) or the help key arrives: 1.0.
  // 0.0 when the host reports end of input (the partial token is kept in progress).
  double get_token(int window);
  // Withdraws token n and every later one, reopening a touching predecessor; false when no
  // token n exists.
  bool unget_token(int window, int n);
  bool token_in_progress(int window) const;
  // Abandons the token in progress, erasing its characters (also the print path's duty
  // before printing into the window).
  void stop_token_in_progress(int window);
  void new_response(int window);
  void reset_response_level(int window, int level);
  // The host has emptied the window: drop the token in progress without erasing and mark
  // every token off-screen. The facts stay.
  void clear_buffer(int window);
  // init-tutor: both levels 0. end-tutor (and a failed init-tutor): every token withdrawn
  // silently, tokens in progress dropped, counters 0.
  void reset_levels();
  void clear_all();

  // Read by the window reader: printable keys are refused while set.
  bool input_buffer_full() const { return buffer_full_; }
  // The ALT-= text for the get_token running now; nullopt when none is.
  std::optional<std::string> information_text() const;
  // The window the running get_token reads (-1 when none runs), and whether it is inside a
  // string there.
  int reading_window() const { return active_ ? active_->window : -1; }
  bool in_string() const { return active_ && active_->in_string; }

  int response_level(int window) const { return state(window).level; }
  int token_counter(int window) const { return state(window).counter; }
  bool pending_token(int window) const { return state(window).pending; }
  const std::vector<TypedToken>& tokens(int window) const { return state(window).tokens; }
  const std::optional<InputTokenBuffer>& saved_token(int window) const {
    return state(window).in_progress;
  }

 private:
  struct WindowTokens {
    std::vector<TypedToken> tokens;
    int16_t counter = 0;
    int16_t level = 0;
    std::optional<InputTokenBuffer> in_progress;
    bool pending = false;
  };
  enum class Step { kContinue, kComplete };

  WindowTokens& state(int window) { return windows_[window == 0 ? 0 : 1]; }
  const WindowTokens& state(int window) const { return windows_[window == 0 ? 0 : 1]; }

  Step take_char(InputTokenBuffer& buffer, int c);
  Step operator_rule(InputTokenBuffer& buffer, int c, bool delimiter);
  void take_backspace(InputTokenBuffer& buffer, int code);
  void judge(InputTokenBuffer& buffer);
  static void load(InputTokenBuffer& buffer, const TypedToken& token);
  static void empty(InputTokenBuffer& buffer);
  void record(InputTokenBuffer& buffer, bool assert_now);
  void assert_current(int window);
  void withdraw_tokens(int window, std::size_t first, int mode);
  void keep_in_progress(int window, char c, BufferPosition at);

  TokenHost& host_;
  WindowTokens windows_[2];
  const InputTokenBuffer* active_ = nullptr;  // the buffer of the running get_token
  bool escaped_quote_ = false;
  bool buffer_full_ = false;
};

// 5 "?x", 4 "$?x", 3 "?", 2 "$?", 1 text beginning with a quote, 0 otherwise.
double tutor_token_type(std::string_view text);

// What the answer typed so far (the user window's lines: comments after ";" and strings
// skipped) leaves open, for ALT-= once the answer window is open: "   One ) closes the rule.\n"
// or, with several open, each named from the innermost out ("the fact (action ...)", "the call
// of assert", "the pattern (light ...)", "the rule") and how many ) close them. Empty when
// nothing is open.
std::string open_statements_text(const std::vector<std::string>& lines);

}  // namespace dorva::screen
