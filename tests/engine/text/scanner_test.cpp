/*
 * Checks the scanner through its two entrances: scan_token, which reads characters from a named
 * router, and scan_text, which reads from a cursor over a text in memory. The helper scan_all
 * collects the tokens of an input either way, and one shared table of cases is used to check the
 * tokens themselves and then that both ways agree. Other tests look at what remains unread after a
 * token, at reading a fact file, and at the length limits, where the scanner ends the program with
 * code 2.
 */
#include "engine/text/scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/text/router.h"

namespace dorva::io {
namespace {

// What one token looked like; number tokens are compared by value.
struct Seen {
  int kind;
  std::string text;
  std::string printed;
  // Stays 0 for tokens that are not numbers, so the defaulted comparison, which is exact, also
  // works for them.
  float number = 0.0f;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this function by its argument type and uses it to show the tokens when a
// comparison fails.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << s.kind << " '" << s.text << "' '" << s.printed << "' " << s.number << "}";
}

// Every token of the input, read through a string router, or with `in_memory` by scan_text (number
// texts are kept with `keep_numbers`).
std::vector<Seen> scan_all(const std::string& input, bool in_memory = false,
                           bool keep_numbers = false) {
  init_standard_routers();
  // Opened in both modes, though with in_memory only the cursor is read.
  open_string_router("scan-test", input.c_str(), 0);
  TextCursor cursor{input.data(), input.size()};
  std::vector<Seen> seen;
  // Bounds the loop in case a stop token never comes. An input must give fewer than 50 tokens, or
  // the rest is silently left out.
  for (int guard = 0; guard < 50; ++guard) {
    Token t;
    if (in_memory) {
      scan_text(&cursor, &t);
    } else {
      scan_token("scan-test", &t);
    }
    if (t.kind == kTokStop) {
      EXPECT_STREQ(t.text, "stop");
      EXPECT_STREQ(t.printed_form, "");
      break;
    }
    Seen s{t.kind, t.text, t.printed_form, t.number};
    // Drops the texts so that the result equals what number() builds from a value alone.
    if (t.kind == kTokNumber && !keep_numbers) s.text = s.printed = "";
    // Only kinds whose text varies carry a symbol; numbers, punctuation and unknown tokens must
    // have a null one.
    bool has_symbol = t.kind == kTokWord || t.kind == kTokString || t.kind == kTokVariable ||
                      t.kind == kTokMultiVariable;
    EXPECT_EQ(t.symbol != nullptr, has_symbol) << input;
    seen.push_back(s);
  }
  close_string_router("scan-test");
  return seen;
}

Seen word(const char* w) { return {kTokWord, w, w}; }
Seen number(float x) { return {kTokNumber, "", "", x}; }
Seen fixed(int kind, const char* t) { return {kind, t, t}; }

struct Case {
  const char* input;
  std::vector<Seen> tokens;
};

// Shared by the router test and the comparison of both ways, so a case added here is checked in
// each. Some less obvious rules: '<' ends a word but '=' does not, so "a<b" gives two tokens and
// "x=>y" one; a lone "." is the number 0; "5e" is 5; an unclosed string ends with the input and is
// printed with its closing quote; the character \x03 ends the input, while \x01 ends a word and
// starts the next.
const std::vector<Case>& every_kind() {
  static const std::vector<Case> cases = {
      {"abc;comment\ndef", {word("abc"), word("def")}},
      {"a<b x=>y", {word("a"), word("<b"), word("x=>y")}},
      {"=> <- = <= <",
       {fixed(kTokArrow, "=>"), fixed(kTokBinder, "<-"), word("="), word("<="), word("<")}},
      {"?x ?1 ? $? $?rest $x",
       {{kTokVariable, "x", "?x"},
        fixed(kTokWildcard, "?"),
        number(1),
        fixed(kTokWildcard, "?"),
        fixed(kTokMultiWildcard, "$?"),
        {kTokMultiVariable, "rest", "$?rest"},
        word("$x")}},
      {"&&x &x || |y",
       {word("&&"), word("x"), fixed(kTokAnd, "&"), word("x"), word("||"), fixed(kTokOr, "|"),
        word("y")}},
      {"-5 -x +.5 . 5e3 5e 2.5E-1",
       {number(-5), word("-x"), number(0.5f), number(0), number(5000), number(5), number(0.25f)}},
      {"1.2.3 12abc",
       {{kTokUnknown, "unknown", "1.2."}, number(3), {kTokUnknown, "unknown", "12a"}, word("bc")}},
      {"-1.2.", {{kTokUnknown, "unknown", "1.2."}}},
      {"(~a)",
       {fixed(kTokLeftParen, "("), fixed(kTokNot, "~"), word("a"), fixed(kTokRightParen, ")")}},
      {":(>= ?n 3)",
       {word(":"),
        fixed(kTokLeftParen, "("),
        word(">="),
        {kTokVariable, "n", "?n"},
        number(3),
        fixed(kTokRightParen, ")")}},
      {"12(", {number(12), fixed(kTokLeftParen, "(")}},
      {"#x !=a _b", {word("#x"), word("!=a"), word("_b")}},
      {R"("a\"b\\c\n")", {{kTokString, "a\"b\\cn", R"("a\"b\\cn")"}}},
      {"\"open string", {{kTokString, "open string", "\"open string\""}}},
      {"a\x01z b", {word("a"), word("\x01z"), word("b")}},
      {"x\x03y", {word("x")}},
  };
  return cases;
}

TEST(Scanner, TokensOfEveryKind) {
  for (const Case& c : every_kind()) {
    EXPECT_EQ(scan_all(c.input), c.tokens) << "input: " << c.input;
  }
}

// The rule-file reader's way: a text in memory gives the tokens a router serving it gives, a
// carriage return read as a newline; the cursor counts the newlines read and stops after the
// token, past the character that made a number bad but before any other.
TEST(Scanner, TextInMemoryGivesTheTokensOfARouter) {
  std::vector<std::string> inputs;
  for (const Case& c : every_kind()) inputs.push_back(c.input);
  inputs.insert(inputs.end(), {"a\r\nb;c\rd\n\"e\rf\"", "7.0 -2 100000 0.0001 1e40 -0", "",
                               "123456789 1234567890 0012 -99999(12\r5\r\n7\x03", "x\x00y 5\x00"});
  for (const std::string& input : inputs) {
    // Number texts are kept here, so both ways must agree on the format as well as on the value.
    EXPECT_EQ(scan_all(input, true, true), scan_all(input, false, true)) << "input: " << input;
  }
  struct Stop {
    const char* text;
    std::size_t position;  // after the first token
    int line;
    int last_read;
  };
  const Stop stops[] = {{"abc def", 3, 1, ' '}, {"\n\n12)", 4, 3, ')'}, {"1.2.3", 4, 1, '.'},
                        {"x\ry", 1, 1, '\r'},   {"12\r", 2, 1, '\r'},   {"5\n", 1, 1, '\n'},
                        {"42", 2, 1, -1},       {"abc", 3, 1, -1},      {"1234567890 ", 10, 1, ' '},
                        {"(x", 1, 1, '('},      {")", 1, 1, ')'}};
  for (const Stop& stop : stops) {
    TextCursor cursor{stop.text, std::char_traits<char>::length(stop.text)};
    Token t;
    scan_text(&cursor, &t);
    EXPECT_EQ(cursor.position, stop.position) << stop.text;
    EXPECT_EQ(cursor.line, stop.line) << stop.text;
    EXPECT_EQ(cursor.last_read, stop.last_read) << stop.text;
  }
  TextCursor at_end{"x", 1};
  Token t;
  // The first call takes "x" and reaches the end; the second must then give the stop token.
  scan_text(&at_end, &t);
  scan_text(&at_end, &t);
  EXPECT_EQ(t.kind, kTokStop);
  EXPECT_EQ(at_end.last_read, -1);
}

// What a token leaves behind: the character that ended it is pushed back, except the one that
// makes a number bad, which belongs to the unknown token.
TEST(Scanner, TheCharacterAfterATokenIsLeftForTheNextRead) {
  struct Left {
    const char* input;
    int kind;
    int next;  // the next character read from the source, -1 for the end
  };
  // Compare "12ab", where the 'a' is swallowed and 'b' comes next, with "12)", where the ')' is
  // still there. In "1.5~" the '~' is swallowed, so the source is at its end.
  const Left cases[] = {
      {"abc(", kTokWord, '('},
      {"12)", kTokNumber, ')'},
      {"12ab", kTokUnknown, 'b'},
      {"1.5~", kTokUnknown, -1},
      {"?x&", kTokVariable, '&'},
      {"?1", kTokWildcard, '1'},
      {"? ", kTokWildcard, ' '},
      {"$?(", kTokMultiWildcard, '('},
      {"$?ab|", kTokMultiVariable, '|'},
      {"$x)", kTokWord, ')'},
      {"&x", kTokAnd, 'x'},
      {"&&x", kTokWord, 'x'},
      {"|(", kTokOr, '('},
      {"=>x", kTokArrow, 'x'},
      {"<-?", kTokBinder, '?'},
      {"<x;", kTokWord, ';'},
      {"-x\"", kTokWord, '"'},
      {"+5 ", kTokNumber, ' '},
      {"\"s\"t", kTokString, 't'},
      {"; note\nz)", kTokWord, ')'},
  };
  init_standard_routers();
  for (const Left& c : cases) {
    open_string_router("scan-test", c.input, 0);
    Token t;
    scan_token("scan-test", &t);
    EXPECT_EQ(t.kind, c.kind) << c.input;
    // Reads the raw source after the token, so a character lost or pushed back twice would show.
    EXPECT_EQ(getc_router("scan-test"), c.next) << c.input;
    // The next case opens the same name again, which is refused while it is still open.
    close_string_router("scan-test");
  }
}

// Under the fact file bypass the scanner reads a plain stream, which promises one character
// of push-back at a time.
TEST(Scanner, ReadsAFactFileThroughTheBypass) {
  std::FILE* file = std::tmpfile();
  std::fputs("(a ?x $?y 1.5 \"q\")\r\n", file);
  std::rewind(file);
  set_fact_input_file(file);
  std::vector<int> kinds;
  // No router needs to know this name, because the bypass serves every read. The comma expression
  // scans first and then tests the kind, so the stop token is not added; the line end after the
  // ')' gives no token of its own.
  for (Token t; scan_token("** TeMp FiLe **", &t), t.kind != kTokStop;) kinds.push_back(t.kind);
  set_fact_input_file(nullptr);
  std::fclose(file);
  EXPECT_EQ(kinds, (std::vector<int>{kTokLeftParen, kTokWord, kTokVariable, kTokMultiVariable,
                                     kTokNumber, kTokString, kTokRightParen}));
}

TEST(Scanner, NumberTextIsTheEngineFormat) {
  init_standard_routers();
  open_string_router("scan-test", "7.0 -2", 0);
  Token t;
  scan_token("scan-test", &t);
  // The text is made from the value, not copied from the input, so "7.0" becomes "7".
  EXPECT_STREQ(t.text, "7");
  scan_token("scan-test", &t);
  EXPECT_STREQ(t.printed_form, "-2");
  close_string_router("scan-test");
}

// The longest word accepted, one character below the length that ends the program. The space after
// it makes the scanner finish the word by a delimiter instead of the end of input.
TEST(Scanner, WordOf511CharactersIsAccepted) {
  std::string w(511, 'w');
  for (bool in_memory : {false, true}) {
    EXPECT_EQ(scan_all(w + " ", in_memory), std::vector<Seen>{word(w.c_str())});
  }
}

// A reader that needs only the numbers' values: their texts are left empty, nothing else moves.
TEST(Scanner, NumbersWithoutTheirTexts) {
  const std::string input = "12 -3.5 1e2 x \"s\" 9)";
  TextCursor with{input.data(), input.size()};
  TextCursor without{input.data(), input.size()};
  // Has to be set before the first scan, since the very first token is a number.
  without.number_text = false;
  for (;;) {
    Token a, b;
    scan_text(&with, &a);
    scan_text(&without, &b);
    // An assertion rather than an expectation: it leaves the test at the first difference, so the
    // loop cannot go on with two cursors out of step.
    ASSERT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(without.position, with.position);
    if (a.kind == kTokNumber) {
      EXPECT_STREQ(b.text, "");
    } else {
      EXPECT_STREQ(b.text, a.text);
    }
    if (a.kind == kTokStop) break;
  }
}

// Words and strings have the same limit, and both entrances enforce it. The 512 characters of the
// string are counted without its quotes in the input.
TEST(ScannerDeathTest, LongerTokensEndTheProgramWithCode2) {
  const std::string word_512(512, 'w');
  const std::string string_512 = "\"" + std::string(512, 's') + "\"";
  for (const std::string& input : {word_512, string_512}) {
    for (bool in_memory : {false, true}) {
      EXPECT_EXIT(
          {
            set_standard_streams(stderr, stdin);  // "werror" to where the death test looks
            scan_all(input, in_memory);
          },
          ::testing::ExitedWithCode(2), "SYSTEM ERROR\nMaximum token length of 512 exceeded\n");
    }
  }
}

// Wraps the text in quotes and puts a backslash before each quote and backslash inside it. Plain
// characters grow only by the outer quotes, so 508 become 510.
TEST(Scanner, PrintedRepresentation) {
  EXPECT_STREQ(printed_representation(R"(A:\ "q")"), R"("A:\\ \"q\"")");
  EXPECT_STREQ(printed_representation(""), "\"\"");
  std::string fits(508, 'x');
  EXPECT_EQ(std::string(printed_representation(fits.c_str())).size(), 510u);
}

// The limit applies to the result, not the input: each of the 255 quotes takes two characters, and
// the outer pair brings the total to 512.
TEST(ScannerDeathTest, OverlongPrintedRepresentationEndsTheProgram) {
  std::string quotes(255, '"');  // 2 + 510 characters
  EXPECT_EXIT(
      {
        init_standard_routers();
        set_standard_streams(stderr, stdin);
        printed_representation(quotes.c_str());
      },
      ::testing::ExitedWithCode(2),
      "SYSTEM ERROR\nPrinted representation of string\nexceeds maximum token length of 512\n");
}

}  // namespace
}  // namespace dorva::io
