/*
 * Drives the token reader with typed keys through a fake host and checks the tokens, facts and
 * window text that result. The reader asks the host for one character at a time; the host echoes
 * keys into a real window record and sends back either the character or a backspace, help or
 * end-of-input code. Finished tokens come back to the host as facts, which it appends to one text
 * log, so the order of asserts and retractions can be compared as well as their content. The host
 * must be attached to its reader before keys are read, because it asks the reader for information
 * texts and whether its buffer is full. Small tables cover typing, backspacing and taking tokens
 * back, and a seeded random run checks that token records and live facts agree.
 */
#include "tutor/screen/token_assembly.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/tutor/screen/fake_canvas.h"

namespace dorva::screen {
namespace {

using testing::buffer_lines;
using testing::FakeCanvas;
using Strings = std::vector<std::string>;

// The fake host has a single window and ignores the window number it is given, so the tests all
// pass this one.
constexpr int kWindow = 1;
constexpr char kBackspace = '\b';
constexpr char kHelp = '\x01';         // stands for the help key in typed input
constexpr char kInformation = '\x02';  // ALT-=: record the information text

// The user window as the window reader drives it: keys are echoed into a real scroll buffer
// and backspaces come back as the reader's codes. Facts are kept as text.
class FakeHost : public TokenHost {
 public:
  FakeHost() : window_(kWindow, 5, 76), canvas_(5, 76) {}

  // The reader takes the host in its constructor, so the host can only learn the reader's address
  // afterwards, through this call. read_char dereferences the pointer without a check.
  void attach(TokenInput* input) { input_ = input; }
  void type(std::string_view keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  std::size_t keys_left() const { return keys_.size(); }

  // Loops until a key produces something for the reader: keys handled here (information, a
  // backspace with code 0, refused characters) are used up without returning. An empty queue ends
  // the input instead of waiting, which is what lets a test stop in the middle of a token.
  int read_char(int) override {
    for (;;) {
      if (keys_.empty()) return kEndOfInput;
      const char k = keys_.front();
      keys_.pop_front();
      if (k == kHelp) return kHelpKey;
      if (k == kInformation) {
        // The text has to be fetched here, inside the read, because it exists only while get_token
        // is waiting for a character. The reader itself does not see this key.
        const auto text = input_->information_text();
        information_.push_back(text ? *text : "<none>");
        continue;
      }
      // Backspace is handled before the full-buffer test below, so it still gets through when
      // ordinary characters are refused and can make room again.
      if (k == kBackspace) {
        const int code = window_.type_backspace(canvas_);
        if (code == 0) continue;
        return code;
      }
      // ENTER reaches both the window and the reader as a blank, so "abc\r" ends the token just as
      // "abc " does.
      const char c = (k == '\r' || k == '\n') ? ' ' : k;
      // Tested before the echo, so a refused key appears neither in the window nor in the token
      // and the two stay the same length.
      if (input_->input_buffer_full()) {
        ++refused_;
        continue;
      }
      window_.type_char(static_cast<unsigned char>(c), canvas_);
      // The cast keeps bytes above 127 from turning into negative values where char is signed.
      return static_cast<unsigned char>(c);
    }
  }
  BufferPosition last_position(int) override { return window_.last_position(); }
  int erase_back_to(int, int line, int column) override {
    return window_.erase_back_to(line, column, canvas_);
  }
  void beep() override { ++beeps_; }
  // The handle is the address of the stored text. Facts stay in the deque after retraction, so an
  // address is not used again and a second retraction of the same fact can be told from a valid
  // one.
  FactHandle assert_token_fact(int, int level, int number, std::string_view text) override {
    const std::string fact =
        "(" + std::to_string(level) + " " + std::to_string(number) + " " + std::string(text) + ")";
    log_.push_back(fact);
    facts_.push_back(fact);
    live_.insert(&facts_.back());
    return &facts_.back();
  }
  // Only logged: no handle is returned, so a remove fact does not count among the live facts.
  void assert_remove_fact(int, int level, int number, std::string_view text) override {
    log_.push_back("(remove " + std::to_string(level) + " " + std::to_string(number) + " " +
                   std::string(text) + ")");
  }
  void assert_help_request(int) override { log_.push_back("(help-request)"); }
  void retract_fact(FactHandle fact) override {
    log_.push_back("-" + *static_cast<std::string*>(fact));
    // Erasing nothing means the fact was already retracted or was not asserted here; it is
    // counted, and the random test requires the count to stay at zero.
    if (live_.erase(fact) == 0) ++bad_retracts_;
  }
  void reset_typed_count(int) override { window_.reset_typed_count(); }

  WindowRecord window_;
  FakeCanvas canvas_;
  Strings log_;
  Strings information_;
  int beeps_ = 0;
  int refused_ = 0;
  std::set<FactHandle> live_;  // asserted and not yet retracted
  int bad_retracts_ = 0;       // retractions of facts not live

 private:
  TokenInput* input_ = nullptr;
  std::deque<char> keys_;
  std::deque<std::string> facts_;  // stable addresses serve as fact handles
};

// A token reader on a fake host.
struct TokenSession {
  // host_ is declared before input_ and so is built first, which the reader's constructor argument
  // relies on. The host then holds a pointer to this very object's input_, so a copied session
  // would point back at the original's reader.
  TokenSession() : input_(host_) { host_.attach(&input_); }

  // Types the keys and calls get-token until the input is used up; the host's log.
  Strings run(std::string_view keys) {
    // The returned log is cumulative over the session, not just this call's part; tests that want
    // only the new entries clear log_ first.
    host_.type(keys);
    while (input_.get_token(kWindow) == 1.0) {
    }
    return host_.log_;
  }
  std::string screen_line() const { return buffer_lines(host_.window_).back(); }

  FakeHost host_;
  TokenInput input_;
};

// Each test gets a new session from the second base class. The table tests build one per case
// instead, since token numbers and the log would otherwise carry over from case to case.
class TokenInputTest : public ::testing::Test, public TokenSession {};

// ---- typed input to tokens ----------------------------------------------------------------

TEST_F(TokenInputTest, TypedInputToTokens) {
  struct Case {
    const char* typed;
    Strings facts;
  };
  // A delimiter ends the word before it and becomes a token itself, while blanks only separate.
  // Two-character tokens form only for certain pairs: "<-" and "=>" stay whole but "<=" splits
  // into "<" and "=". Inside a string a backslash takes the next character literally, so in the
  // case with two backslashes the second is the escaped one and the quote after it closes the
  // string.
  const Case cases[] = {
      {"(assert (a b)) ",
       {"(0 0 ()", "(0 1 assert)", "(0 2 ()", "(0 3 a)", "(0 4 b)", "(0 5 ))", "(0 6 ))"}},
      {"   abc\r", {"(0 0 abc)"}},
      {"?x<- ", {"(0 0 ?x)", "(0 1 <-)"}},
      {"<= ", {"(0 0 <)", "(0 1 =)"}},
      {"=> ", {"(0 0 =>)"}},
      {"a&&b ", {"(0 0 a)", "(0 1 &&)", "(0 2 b)"}},
      {"a||b|c ", {"(0 0 a)", "(0 1 ||)", "(0 2 b)", "(0 3 |)", "(0 4 c)"}},
      {"&x ", {"(0 0 &)", "(0 1 x)"}},
      {"a>b-c ", {"(0 0 a>b-c)"}},
      {"\"a b(c)\" ", {"(0 0 \"a b(c)\")"}},
      {"\"a\\\"b\" ", {"(0 0 \"a\\\"b\")"}},
      {"\"a\\\\\"b ", {"(0 0 \"a\\\\\")", "(0 1 b)"}},
      {"abc\"d\" ", {"(0 0 abc)", "(0 1 \"d\")"}},
      {"x;y ", {"(0 0 x)", "(0 1 ;)", "(0 2 y)"}},
  };
  for (const Case& c : cases) {
    TokenSession s;
    EXPECT_EQ(s.run(c.typed), c.facts) << c.typed;
    EXPECT_FALSE(s.input_.token_in_progress(kWindow)) << c.typed;
  }
}

TEST_F(TokenInputTest, DelimiterAfterTextWaitsForTheNextCall) {
  host_.type("assert(");
  ASSERT_EQ(input_.get_token(kWindow), 1.0);
  EXPECT_EQ(host_.log_, (Strings{"(0 0 assert)"}));
  // The "(" had to be read to know that the word was over. It is held back, as one call reports
  // one token, and the next call delivers it before touching the keys.
  EXPECT_TRUE(input_.pending_token(kWindow));
  EXPECT_EQ(host_.keys_left(), 0u);
  ASSERT_EQ(input_.get_token(kWindow), 1.0);  // nothing left to read: it must not read
  EXPECT_EQ(host_.log_, (Strings{"(0 0 assert)", "(0 1 ()"}));
  EXPECT_FALSE(input_.pending_token(kWindow));
}

TEST_F(TokenInputTest, TokensRememberWhereTheyStart) {
  host_.window_.print_to_window("> ", host_.canvas_);
  run("ab  (cd");
  const auto& tokens = input_.tokens(kWindow);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].start_column, 3);  // text index: marker, '>', ' ', then 'a'
  EXPECT_EQ(tokens[1].text, "(");
  // The window text is the marker at 0, "> " at 1 and 2, "ab" at 3 and 4, two blanks at 5 and 6,
  // "(" at 7 and "cd" from 8.
  EXPECT_EQ(tokens[1].start_column, 7);
  ASSERT_TRUE(input_.token_in_progress(kWindow));
  EXPECT_EQ(input_.saved_token(kWindow)->text, "cd");
  EXPECT_EQ(input_.saved_token(kWindow)->start_column, 8);
}

TEST_F(TokenInputTest, HelpKeyKeepsThePartialToken) {
  EXPECT_EQ(run(std::string("ab") + kHelp), (Strings{"(help-request)"}));
  EXPECT_TRUE(input_.token_in_progress(kWindow));
  // The earlier help entry is still in the log because run returns all of it. The "ab" typed
  // before the help key joins the "c" typed after it.
  EXPECT_EQ(run("c "), (Strings{"(help-request)", "(0 0 abc)"}));
  EXPECT_FALSE(input_.token_in_progress(kWindow));
}

// ---- limits -------------------------------------------------------------------------------

TEST_F(TokenInputTest, CharactersBeyondTheLimitAreCountedNotStored) {
  host_.type(std::string(513, 'x'));
  EXPECT_EQ(input_.get_token(kWindow), 0.0);
  ASSERT_TRUE(input_.token_in_progress(kWindow));
  // The length goes on counting past the 512 stored characters so that backspaces match the echoed
  // text. Here one backspace takes it from 513 to 512 and the stored text stays whole; without the
  // count, a stored character would be lost.
  EXPECT_EQ(input_.saved_token(kWindow)->length, 513);
  EXPECT_EQ(input_.saved_token(kWindow)->text.size(), 512u);
  EXPECT_EQ(host_.window_.typed_count(), 513) << "the window echoed all of them";
  host_.type(std::string(1, kBackspace) + " ");
  input_.get_token(kWindow);
  ASSERT_EQ(input_.tokens(kWindow).size(), 1u);
  EXPECT_EQ(input_.tokens(kWindow)[0].text, std::string(512, 'x'));
  EXPECT_EQ(input_.tokens(kWindow)[0].length, 512);
}

TEST_F(TokenInputTest, FullStringBufferRefusesKeysUntilBackspace) {
  // The quote and 510 letters make 511 characters, one short of the limit. The "b" is the 512th
  // and brings the single beep; removing it leaves just enough room for the closing quote. Unlike
  // the overlong word above, a full string stops further keys at the window.
  host_.type("\"" + std::string(510, 'a'));
  input_.get_token(kWindow);
  EXPECT_EQ(host_.beeps_, 0);
  host_.type("bcd");  // b hits the limit; c and d are refused by the window
  input_.get_token(kWindow);
  EXPECT_EQ(host_.beeps_, 1);
  EXPECT_EQ(host_.refused_, 2);
  host_.type(std::string(1, kBackspace) + "\" ");
  input_.get_token(kWindow);
  ASSERT_EQ(input_.tokens(kWindow).size(), 1u);
  EXPECT_EQ(input_.tokens(kWindow)[0].text, "\"" + std::string(510, 'a') + "\"");
}

// ---- backspace into reported tokens -------------------------------------------------------

TEST_F(TokenInputTest, BackspaceIntoReportedTokens) {
  struct Case {
    const char* name;
    std::string typed;
    Strings facts;
  };
  const std::string bs(1, kBackspace);
  // Backspacing into a reported token withdraws its fact, adds a remove fact and gives its number
  // to the next token. Withdrawal runs from the newest token back: in "a(" the "(" goes first,
  // then "a" reopens because nothing separated them. In "x (" the blank stands between, so "x"
  // keeps its fact and "y" becomes token 1. Delimiter and arrow tokens are not reopened when only
  // what follows them is erased.
  const Case cases[] = {
      {"blank after a word reopens it",
       "assert " + bs + bs + " ",
       {"(0 0 assert)", "-(0 0 assert)", "(remove 0 0 assert)", "(0 0 asser)"}},
      {"blank after a string only goes", "\"ab\" " + bs + "c ", {"(0 0 \"ab\")", "(0 1 c)"}},
      {"into a string reopens it",
       "\"ab\" " + bs + bs + "c\" ",
       {"(0 0 \"ab\")", "-(0 0 \"ab\")", "(remove 0 0 \"ab\")", "(0 0 \"abc\")"}},
      {"delimiter after a word reopens the word",
       "a(" + bs + "b ",
       {"(0 0 a)", "(0 1 ()", "-(0 1 ()", "(remove 0 1 ()", "-(0 0 a)", "(remove 0 0 a)",
        "(0 0 ab)"}},
      {"a lone delimiter token is not reopened", "( " + bs + "x ", {"(0 0 ()", "(0 1 x)"}},
      {"a delimiter token removed itself is withdrawn",
       "x (" + bs + "y ",
       {"(0 0 x)", "(0 1 ()", "-(0 1 ()", "(remove 0 1 ()", "(0 1 y)"}},
      {"kept quote goes back into the word",
       "ab\"" + bs + "c ",
       {"(0 0 ab)", "-(0 0 ab)", "(remove 0 0 ab)", "(0 0 abc)"}},
      {"a two-character arrow is not reopened", "<-\"" + bs + "x ", {"(0 0 <-)", "(0 1 x)"}},
      {"inside the token only shortens it", "abc" + bs + "d ", {"(0 0 abd)"}},
      {"a backslash left before the cursor escapes again",
       "\"a\\\"" + bs + "\"b\" ",
       {"(0 0 \"a\\\"b\")"}},
      {"removing the opening quote leaves the string", "\"" + bs + "ab ", {"(0 0 ab)"}},
  };
  for (const Case& c : cases) {
    TokenSession s;
    EXPECT_EQ(s.run(c.typed), c.facts) << c.name;
  }
}

// ---- taking tokens back -------------------------------------------------------------------

TEST_F(TokenInputTest, UngetTokenErasesAndWithdraws) {
  // Taking back token 1 takes back every later one too, here in ascending order, unlike
  // backspacing. The erased window text starts at the token's own start, so the blank after "a"
  // stays, and the next token typed is number 1 again.
  run("a bc d ");
  host_.log_.clear();
  EXPECT_TRUE(input_.unget_token(kWindow, 1));
  EXPECT_EQ(host_.log_, (Strings{"-(0 1 bc)", "(remove 0 1 bc)", "-(0 2 d)", "(remove 0 2 d)"}));
  EXPECT_EQ(screen_line(), "a ");
  EXPECT_EQ(input_.token_counter(kWindow), 1);
  EXPECT_FALSE(input_.token_in_progress(kWindow));
  // Only token 0 is left, so the index equals the token count and the call reports failure.
  EXPECT_FALSE(input_.unget_token(kWindow, 1)) << "no token 1 any more";
  host_.log_.clear();
  EXPECT_EQ(run("e "), (Strings{"(0 1 e)"}));
}

TEST_F(TokenInputTest, UngetTokenReopensATouchingToken) {
  // No blank separates the word from the string, so once the string is gone the cursor stands
  // right after "abc". The word therefore loses its fact as well and goes on as a partial token,
  // which "x " completes as "abcx".
  run("abc\"d\"");
  host_.log_.clear();
  EXPECT_TRUE(input_.unget_token(kWindow, 1));
  EXPECT_EQ(host_.log_,
            (Strings{"-(0 0 abc)", "(remove 0 0 abc)", "-(0 1 \"d\")", "(remove 0 1 \"d\")"}));
  EXPECT_EQ(screen_line(), "abc");
  ASSERT_TRUE(input_.token_in_progress(kWindow));
  host_.log_.clear();
  EXPECT_EQ(run("x "), (Strings{"(0 0 abcx)"}));
}

TEST_F(TokenInputTest, UngetAfterClearBufferErasesNothing) {
  run("ab cd ");
  // After this call the token records are still there, but taking them back must drop them without
  // erasing window text.
  input_.clear_buffer(kWindow);
  const auto before = buffer_lines(host_.window_);
  EXPECT_TRUE(input_.unget_token(kWindow, 0));
  EXPECT_EQ(buffer_lines(host_.window_), before);
  EXPECT_TRUE(input_.tokens(kWindow).empty());
}

TEST_F(TokenInputTest, StopTokenInProgressErasesIt) {
  run("ab cd");
  EXPECT_EQ(screen_line(), "ab cd");
  input_.stop_token_in_progress(kWindow);
  EXPECT_EQ(screen_line(), "ab ");
  EXPECT_FALSE(input_.token_in_progress(kWindow));
}

// ---- responses ----------------------------------------------------------------------------

TEST_F(TokenInputTest, NewResponseAndResetLevel) {
  run("a b c");
  host_.log_.clear();
  input_.new_response(kWindow);
  // Only retractions appear, with no remove facts, unlike unget_token and backspacing. The partial
  // "c" had no fact, so it leaves no entry.
  EXPECT_EQ(host_.log_, (Strings{"-(0 0 a)", "-(0 1 b)"})) << "withdrawn silently";
  EXPECT_EQ(screen_line(), "a b ") << "the partial token is erased";
  EXPECT_EQ(input_.response_level(kWindow), 1);
  EXPECT_EQ(host_.window_.typed_count(), 0);
  host_.log_.clear();
  run("x y(");
  // The new level starts numbering from 0 again, so a token is identified by level and number
  // together.
  EXPECT_EQ(host_.log_, (Strings{"(1 0 x)", "(1 1 y)", "(1 2 ()"}));
  host_.log_.clear();
  host_.type("z");  // a partial token has no fact to re-assert
  input_.get_token(kWindow);
  // Each fact is retracted and asserted again with the new level, one token at a time, while
  // numbers and texts stay the same.
  input_.reset_response_level(kWindow, 7);
  EXPECT_EQ(host_.log_,
            (Strings{"-(1 0 x)", "(7 0 x)", "-(1 1 y)", "(7 1 y)", "-(1 2 ()", "(7 2 ()"}));
  EXPECT_EQ(input_.response_level(kWindow), 7);
}

TEST_F(TokenInputTest, ClearAllWithdrawsSilently) {
  host_.type("a b(");
  // Two calls report "a" and "b"; the "(" that ended "b" is read but still waiting, so it has no
  // fact to withdraw.
  input_.get_token(kWindow);
  input_.get_token(kWindow);
  ASSERT_TRUE(input_.pending_token(kWindow));
  host_.log_.clear();
  input_.clear_all();
  EXPECT_EQ(host_.log_, (Strings{"-(0 0 a)", "-(0 1 b)"}));
  EXPECT_FALSE(input_.pending_token(kWindow)) << "the pending ( went with its record";
  EXPECT_EQ(input_.token_counter(kWindow), 0);
}

// ---- information texts --------------------------------------------------------------------

TEST_F(TokenInputTest, InformationTexts) {
  const std::string waiting = "\n   Waiting for current token to be completed   \n";
  const std::string heading = "      by one of the following delimiters :   \n\n";
  struct Case {
    std::string typed;
    std::string text;
  };
  // The delimiters listed depend on the token so far: after "<" a "-" is added because it would
  // complete "<-", and after "=" a ">" for "=>". In a string only a quote counts, and an escaped
  // quote leaves the string open, so the last case gives the same text as an ordinary open string.
  const Case cases[] = {
      {"", "\n   Awaiting input for next token...   \n"},
      {"ab", waiting + heading + "  ' ', ';', '&', '|', '<', '=', '\"', '(', ')'  \n"},
      {"<", waiting + heading + "  ' ', ';', '&', '|', '<', '=', '\"', '(', ')', '-' \n"},
      {"=", waiting + heading + "  ' ', ';', '&', '|', '<', '>', '=', '\"', '(', ')' \n"},
      {"|", waiting + "           by any printable character.   \n"},
      {"\"a b", waiting + heading + "                      '\"'         \n"},
      {"\"a\\", "\n Literal storage of next character forced by backslash. \n"},
      {"\"a\\\"", waiting + heading + "                      '\"'         \n"},
  };
  for (const Case& c : cases) {
    TokenSession s;
    s.host_.type(c.typed + kInformation);
    s.input_.get_token(kWindow);
    ASSERT_EQ(s.host_.information_.size(), 1u) << c.typed;
    EXPECT_EQ(s.host_.information_[0], c.text) << c.typed;
  }
  EXPECT_FALSE(input_.information_text().has_value()) << "no token is being read";
}

// Random typing, taking back and new responses: the token records and the facts must stay
// in step whatever the order.
TEST(TokenInputRandomTest, RecordsAndFactsStayInStep) {
  // Backspace fills 3 of the 19 places, so tokens are often reopened and withdrawn during typing.
  const std::string alphabet = "ab?$ ()&|<=->;\"\\\b\b\b";
  for (unsigned seed = 1; seed <= 20; ++seed) {
    TokenSession s;
    FakeHost& host = s.host_;
    TokenInput& input = s.input_;
    // The generator's output is fixed by the standard, and plain remainders are used on it, so a
    // seed named in a failure replays the same keys and actions.
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
      std::string keys;
      for (int k = 0; k < 4; ++k) keys += alphabet[random() % alphabet.size()];
      s.run(keys);
      // Values 4 to 19 do nothing, so about four rounds in five only type and tokens can build up
      // between the disruptive calls.
      const int action = static_cast<int>(random() % 20);
      if (action == 0) input.new_response(kWindow);
      if (action == 1 && !input.tokens(kWindow).empty()) {
        input.unget_token(kWindow, static_cast<int>(random() % input.tokens(kWindow).size()));
      }
      if (action == 2) input.stop_token_in_progress(kWindow);
      if (action == 3) input.reset_response_level(kWindow, static_cast<int>(random() % 5));

      const auto& tokens = input.tokens(kWindow);
      ASSERT_EQ(input.token_counter(kWindow), static_cast<int>(tokens.size())) << seed;
      std::set<FactHandle> held;
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        ASSERT_EQ(tokens[i].number, static_cast<int>(i)) << seed;
        ASSERT_FALSE(tokens[i].text.empty()) << seed;
        // A record may be without a fact; such records are left out of the comparison with the
        // host's live facts.
        if (tokens[i].fact != nullptr) held.insert(tokens[i].fact);
      }
      // Equality checks both directions: a fact left live after its token went, and a record
      // holding a fact already retracted, each make the sets differ.
      ASSERT_EQ(held, host.live_) << "seed " << seed << " round " << round;
      ASSERT_EQ(host.bad_retracts_, 0) << seed;
      ASSERT_GE(host.window_.typed_count(), 0) << seed;
    }
  }
}

TEST(TutorTokenTypeTest, Classifies) {
  const std::pair<const char*, double> cases[] = {
      {"?x", 5.0},  {"$?x", 4.0}, {"?", 3.0}, {"$?", 2.0}, {"\"s\"", 1.0},
      {"abc", 0.0}, {"", 0.0},    {"$", 0.0}, {"??", 5.0},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(tutor_token_type(text), type) << text;
}

// What ALT-= adds once the answer window is open: the statements the answer leaves open,
// innermost first; comments and strings (with their parentheses) do not count.
TEST(OpenStatementsTest, NamesWhatIsStillOpen) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  } const cases[] = {
      {{"; a fact about a dog:", "(animal dog \"Rex\")"}, ""},
      {{"(animal dog"}, "   One ) closes the fact (animal ...).   \n"},
      {{"(defrule go", "  (light green)", "  =>", "  (assert (action go))"},
       "   One ) closes the rule.   \n"},
      {{"(defrule go", "  (light green)", "  =>", "  (assert (action go"},
       "   Still open: the fact (action ...), the call of assert, the rule.   \n"
       "   3 ) close them, one each.   \n"},
      {{"(defrule go", "  (light"}, "   Still open: the pattern (light ...), the rule.   \n"
                                    "   2 ) close them, one each.   \n"},
      {{"(deffacts start ; (not this one", "  (printout t \"(\\\" ;\" ("},
       "   Still open: a (, the fact (printout ...), the deffacts.   \n"
       "   3 ) close them, one each.   \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(open_statements_text(c.lines), c.text) << c.lines.back();
}

}  // namespace
}  // namespace dorva::screen
