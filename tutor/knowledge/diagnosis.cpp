/*
 * Compares a token the student typed with the one expected and puts the difference into a sentence
 * of advice. token_kind sorts tokens by their first characters; near_miss uses that to tell a
 * misspelling from a different token. near_miss_advice words the first case, kind_advice the
 * second, and the latter builds on the phrase course_words gives for the expected token.
 * near_miss_advice does not test whether the tokens are close, so near_miss has to be asked first.
 * The dv_ functions at the end offer all this to the rule language: they read their arguments by
 * position and break advice into lines with advice_lines before making it a symbol. Nothing is
 * remembered between calls.
 */
#include "tutor/knowledge/diagnosis.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/function_registry.h"
#include "engine/core/utilities.h"

namespace dorva::knowledge {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The whole token must be used up: 2.8 and -3 pass, while 12a fails because strtod stops at the a.
// The copy gives strtod the closing null a string_view may lack, and the empty text is refused
// first because its end would equal its start.
bool is_number(std::string_view s) {
  if (s.empty()) return false;
  std::string text(s);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// Looks at the opening quote alone, so a string left unclosed still counts as a string.
bool quoted(std::string_view s) { return !s.empty() && s.front() == '"'; }

// "2,8" for "2.8": a decimal comma.
bool decimal_comma(std::string_view typed, std::string_view expected) {
  // 2,8 becomes 2.8 and matches. A token without a comma stays unchanged and is refused by the
  // first test, so equal tokens do not count.
  std::string dotted(typed);
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  return dotted != typed && dotted == expected;
}

// "go" for "go-at-green": the student wrote the name's first word and a blank.
bool first_part_of_name(std::string_view typed, std::string_view expected) {
  // The size test comes first and keeps the last index in range. For "go" and "go-at-green" the
  // prefix matches and expected[2] is the dash.
  return typed.size() < expected.size() && expected.substr(0, typed.size()) == typed &&
         expected[typed.size()] == '-';
}

// Each end is stripped on its own, so an unclosed string loses just its opening quote. A lone
// quote is empty after the first step, hence the second check for empty.
std::string unquoted(std::string_view s) {
  if (quoted(s)) s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

// The constructs and functions a student meets in the course, and the other words of the
// language that stand in its statements.
constexpr std::array<std::string_view, 60> kLanguageWords = {
    "defrule", "deffacts", "assert",  "retract", "printout", "bind",   "crlf",    "if",
    "then",    "else",     "while",   "do",      "test",     "not",    "and",     "or",
    "read",    "readline", "fprintout", "open",  "close",    "str-cat", "member", "nth",
    "length",  "eq",       "neq",     "numberp", "stringp",  "wordp",  "mod",     "max",
    "min",     "abs",      "sqrt",    "halt",    "declare",  "salience", "=>",    "<-",
    "+",       "-",        "*",       "/",       "=",        "!=",     ">",       "<",
    ">=",      "<=",       "t",       "progn",   "format",   "facts",  "reset",   "run",
    "subset",  "gensym",   "str-index", "sub-string"};

// All of these are in kLanguageWords too, so words_of has to ask is_call_name before
// language_word.
constexpr std::array<std::string_view, 10> kCalls = {"+", "-", "*", "/", "mod", "max", "min",
                                                     "abs", "sqrt", "str-cat"};

bool is_call_name(std::string_view w) {
  return std::find(kCalls.begin(), kCalls.end(), w) != kCalls.end();
}

bool construct(std::string_view w) { return w == "defrule" || w == "deffacts"; }

// Takes the numbers token_kind returns; the two wildcards, 2 and 3, share one phrase.
std::string article_of(int kind) {
  switch (kind) {
    case 1:
      return "a string";
    case 2:
    case 3:
      return "a wildcard";
    case 4:
      return "a multi-field variable";
    case 5:
      return "a variable";
    default:
      return "a word";
  }
}

// How a typed token is named in "..., not X".
std::string typed_as(std::string_view typed) {
  // Parentheses and numbers have kind 0 like words, so they are singled out before article_of
  // would call them a word.
  if (typed == "(") return "a (";
  if (typed == ")") return "a )";
  int kind = token_kind(typed);
  if (kind == 0 && is_number(typed)) return "a number";
  return article_of(kind);
}

}  // namespace

// d[i][j] is the least number of edits that turns the first i characters of a into the first j of
// b. Inserting, deleting or replacing a character costs one, and so does swapping two neighbours:
// "pritnout" is 1 away from "printout", not 2.
int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  // Against an empty text the distance is the length of the other one.
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // The swap looks two characters back in both texts, so it needs i and j above 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// The tests run from exact cases to the general distance, and their order matters: the special
// slips must be accepted before the later tests on numbers and length refuse them.
bool near_miss(std::string_view typed, std::string_view expected) {
  if (typed.empty() || expected.empty() || typed == expected) return false;
  if (typed == "(" || typed == ")" || expected == "(" || expected == ")") return false;
  if (token_kind(typed) != token_kind(expected)) return false;  // a kind of its own: not a typo
  // These stand for any token of their sort, so there is no spelling to be close to.
  if (expected == "*literal*" || expected == "*string*" || expected == "*number*") return false;
  // Wrong capitals count at any length, so T for t is a near miss although the length rule below
  // allows no edits in so short a word.
  if (lower(typed) == lower(expected)) return true;
  // "go" is 9 edits from "go-at-green", and 2.8 is a number; both would be refused further down.
  if (first_part_of_name(typed, expected) || decimal_comma(typed, expected)) return true;
  // An arrow is too short for the length rule, so it has its own. For => both = and >= are one
  // edit away and pass; <- needs two and does not.
  if (expected == "=>" || expected == "<-") return typed.size() <= 2 && edit_distance(typed, expected) == 1;
  // The quotes do not count towards the length: "go" in quotes has length 2, not 4, and so allows
  // no edits.
  const std::string_view core_text =
      quoted(expected) ? expected.substr(1, expected.size() >= 2 ? expected.size() - 2 : 0)
                       : expected;
  const int length = static_cast<int>(core_text.size());
  if (is_number(core_text)) return false;  // 12 and 13 are two numbers, not a misspelling
  // Six characters or more allow two edits, three to five allow one, fewer allow none. So "bidn"
  // passes for "bind" with one swap, while "?y" for "?x" does not pass.
  const int allowed = length >= 6 ? 2 : length >= 3 ? 1 : 0;
  // Lower case on both sides keeps capitals from using up the allowed edits.
  return allowed > 0 && edit_distance(lower(typed), lower(expected)) <= allowed;
}

// The comparison is exact, so "Assert" is not a language word.
bool language_word(std::string_view word) {
  return std::find(kLanguageWords.begin(), kLanguageWords.end(), word) != kLanguageWords.end();
}

bool number_token(std::string_view text) { return !quoted(text) && is_number(text); }

// The numbers are the same codes words_of and kind_advice take as type. The size tests leave the
// bare ? and $? to the wildcards: ?x is 5, ? is 3, $?rest is 4, $? is 2. Numbers, parentheses,
// arrows and the empty text all give 0, so callers must tell these apart themselves.
int token_kind(std::string_view text) {
  if (text.size() > 1 && text[0] == '?') return 5;
  if (text.size() > 2 && text[0] == '$' && text[1] == '?') return 4;
  if (text == "?") return 3;
  if (text == "$?") return 2;
  if (quoted(text)) return 1;
  return 0;
}

namespace {

// "a word" where the student has typed a word says nothing: the one expected is another.
std::string another_of_the_kind(const std::string& words, std::string_view typed) {
  // With nothing typed there is nothing to contrast with, and a parenthesis, being of kind 0,
  // would wrongly turn "a word" into "another word".
  if (typed.empty() || typed == "(" || typed == ")") return words;
  const int kind = token_kind(typed);
  const bool number = is_number(typed);
  // These phrases are compared letter for letter with what words_of returns; a change of wording
  // there must be made here too.
  if (words == "a word" && kind == 0 && !number) return "another word";
  if (words == "a number" && kind == 0 && number) return "another number";
  if (words == "a string, in double quotes" && kind == 1) return "another string";
  if (words == "a variable, a name that begins with ?" && kind == 5) return "another variable";
  return words;
}

// Declared ahead because course_words calls it before its definition below.
std::string words_of(std::string_view text, int type, std::string_view prev,
                     std::string_view next);

}  // namespace

std::string course_words(std::string_view text, int type, std::string_view prev,
                         std::string_view next, std::string_view typed) {
  return another_of_the_kind(words_of(text, type, prev, next), typed);
}

namespace {

// Goes from the exact text to the type and last to the neighbouring tokens, and the first match
// wins. Type 0 covers words and numbers alike, so these fall out of the switch and are told apart
// by what stands around them.
std::string words_of(std::string_view text, int type, std::string_view prev,
                     std::string_view next) {
  // A parenthesis says nothing by itself, so the token after it decides the phrase.
  if (text == "(") {
    if (next == "defrule") return "a ( that begins the rule";
    if (next == "deffacts") return "a ( that begins the deffacts";
    if (is_call_name(next)) return "a call such as (+ ?i 1), which begins with a (";
    if (language_word(next)) return "a ( that begins a call of a function";
    return "a ( that begins a fact or a pattern";
  }
  if (text == ")") return "a ) that closes what is open";
  if (text == "=>") return "the arrow =>, which ends the conditions";
  if (text == "<-") return "the arrow <-, which gives the fact to the variable";
  if (text == "crlf") return "crlf, which ends the line";
  if (text == "*literal*") return "a word or a number of your own";
  if (text == "*number*") return "a number, such as 7";
  if (text == "*string*") return "a string of your own, in double quotes";
  switch (type) {
    case 1:
      return "a string, in double quotes";
    case 2:
      return "the wildcard $?";
    case 3:
      return "the wildcard ?";
    case 4:
      return "a multi-field variable, a name that begins with $?";
    case 5:
      return "a variable, a name that begins with ?";
    default:
      break;
  }
  if (is_number(text)) return "a number";
  // Asked before the language words, so that a rule named "run" is described as the rule's name
  // and not as the word run.
  if (prev == "defrule") return "the rule's name";
  if (prev == "deffacts") return "the name of the deffacts";
  if (prev == "printout" && text == "t") return "the logical name t (the screen)";
  // defrule follows a ( and is a language word, so without this line it would be called the name
  // of a function.
  if (construct(text)) return "the word " + std::string(text);
  // Words that open a not pattern, a test or a declaration, which are no calls of a function.
  if (text == "not" || text == "test" || text == "declare" || text == "salience") {
    return "the word " + std::string(text);
  }
  if (prev == "(" && language_word(text)) return "the name of the function";
  if (prev == "(") return "the relation's name, a word";
  if (language_word(text)) return "the word " + std::string(text);
  return "a word";
}

}  // namespace

// The first case that fits gives the sentence, and the last line serves whatever is left. The
// expected token's phrase is fetched without the typed one, so it never reads "another word".
std::string kind_advice(std::string_view typed, std::string_view expected, int type,
                        std::string_view prev, std::string_view next) {
  const std::string here = course_words(expected, type, prev, next);
  const int typed_kind = token_kind(typed);
  const std::string plain = unquoted(typed);
  if (expected == "(") {
    // The student left out the parenthesis and went on: typing assert where (assert is due gives
    // "A ( comes first: (assert ...".
    if (!next.empty() && typed == next) {
      return "A ( comes first: (" + std::string(typed) + " ... has its own parentheses.";
    }
    return "A ( is expected here: " + here + ".";
  }
  if (type == 0 && typed_kind == 1) {
    if (is_number(plain)) return "A number has no quotes: write " + plain + ".";
    if (expected == "*number*") return "Here comes " + here + ", not a string.";
    // The typed word is repeated as the thing to write only where it would be accepted without its
    // quotes; otherwise the advice would lead to another wrong token.
    if (plain == expected || expected == "*literal*") {
      return "Write the word without quotes: " + plain + ".";
    }
    return "Here comes " + here + ", written without quotes.";
  }
  // An opening parenthesis also has kind 0, but advice about quotes would not help there, so it
  // goes on to the last line.
  if (type == 1 && typed_kind == 0 && typed != "(") {
    return "A string is expected here: put the text in double quotes, \"like this\".";
  }
  if (type == 5 && typed_kind == 0 && typed != "(" && !is_number(typed)) {
    return "A variable begins with ?: write ?" + std::string(typed) + ".";
  }
  if (type == 5 && typed_kind == 4) {
    // Cutting two characters removes the $?, so $?rest is shown as ?rest.
    return "Here comes a single-field variable: ?" + std::string(typed.substr(2)) +
           ", without the $.";
  }
  if (type == 4 && typed_kind == 5) return "Here comes a multi-field variable: $" + std::string(typed) + ".";
  if (type == 4 && typed_kind == 0 && typed != "(" && !is_number(typed)) {
    return "A multi-field variable begins with $?: write $?" + std::string(typed) + ".";
  }
  // For a ( typed where a variable is due this reads "Here comes a variable, a name that begins
  // with ?, not a (."
  return "Here comes " + here + ", not " + typed_as(typed) + ".";
}

// The particular slips are tested before the general question, since "Did you mean" would not tell
// the student which rule was broken.
std::string near_miss_advice(std::string_view typed, std::string_view expected) {
  if (first_part_of_name(typed, expected)) {
    return "A name is one word: its parts are joined with -, not with blanks.";
  }
  if (decimal_comma(typed, expected)) {
    return "A number is written with a point, not a comma: " + std::string(expected) + ".";
  }
  if (lower(typed) == lower(expected)) {
    if (language_word(expected)) {
      return "Capitals count: the language writes " + std::string(expected) + " in lower case.";
    }
    return "Capitals count: write " + std::string(expected) + " as the problem has it.";
  }
  return "Did you mean " + std::string(expected) + "?";
}

// Breaks text into lines of at most kAdviceWidth characters, counting the blank that starts each
// line, which is why the test below uses one less. Runs of blanks shrink to one and empty lines
// vanish: "a\n\nb" gives two lines. A word too long for the width is left whole on its own line.
std::string advice_lines(std::string_view text) {
  std::string out;
  std::string line;
  // The newline is put before a further line, not after the finished one, so the result never ends
  // in one.
  auto flush = [&] {
    if (!out.empty()) out += '\n';
    out += " " + line;
    line.clear();
  };
  std::size_t i = 0;
  bool any = false;
  // Runs one step past the last character, so that the end of the text closes the final line
  // through the same branch as a newline.
  while (i <= text.size()) {
    if (i == text.size() || text[i] == '\n') {
      if (any || !line.empty()) flush();
      any = false;
      ++i;
      continue;
    }
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find_first_of(" \n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > kAdviceWidth - 1) {
      flush();
    }
    if (!line.empty()) line += ' ';
    line += word;
    any = true;
    i = end;
  }
  return out;
}

// ---- rule-language functions ------------------------------------------------------------------

namespace {

// An argument that cannot be read, or is neither number, string nor word, becomes empty text.
// Numbers are turned back into text because the comparisons work on characters.
std::string text_arg(int n) {
  core::Value v{};
  if (core::runknown(n, &v) == nullptr) return {};
  if (v.type == core::kNumber) return core::format_number(v.value.number);
  if (v.type == core::kString || v.type == core::kWord) return core::symbol_text(v.value.symbol);
  return {};
}

bool args_exactly(const char* name, int count) {
  return core::arg_num_check(name, core::kExactly, count) != -1;
}

}  // namespace

// The answer is a number, 1 for yes and 0 for no; a wrong count of arguments also gives 0.
double dv_near_miss() {
  if (!args_exactly("near-miss", 2)) return 0.0;
  return near_miss(text_arg(1), text_arg(2)) ? 1.0 : 0.0;
}

double dv_number_token() {
  if (!args_exactly("number-token", 1)) return 0.0;
  return number_token(text_arg(1)) ? 1.0 : 0.0;
}

double dv_language_word() {
  if (!args_exactly("language-word", 1)) return 0.0;
  return language_word(text_arg(1)) ? 1.0 : 0.0;
}

// The arguments are text, type, previous token, next token and, if given, the token typed. Without
// the fifth the phrase never says "another". A wrong count gives an empty symbol.
core::HashNode* dv_course_words() {
  if (core::arg_num_check("course-words", core::kAtLeast, 4) == -1 ||
      core::arg_num_check("course-words", core::kNoMoreThan, 5) == -1) {
    return core::add_symbol("");
  }
  const std::string typed = core::num_args() == 5 ? std::string(text_arg(5)) : std::string();
  // The temporary string lives until the whole expression ends, so its characters are still there
  // while add_symbol runs.
  return core::add_symbol(advice_lines(course_words(text_arg(1),
                                                    static_cast<int>(core::rfloat(2)),
                                                    text_arg(3), text_arg(4), typed))
                              .c_str());
}

core::HashNode* dv_kind_advice() {
  // The third argument is read as a number, the type; the other four are read as text.
  if (!args_exactly("kind-advice", 5)) return core::add_symbol("");
  return core::add_symbol(advice_lines(kind_advice(text_arg(1), text_arg(2),
                                                   static_cast<int>(core::rfloat(3)), text_arg(4),
                                                   text_arg(5)))
                              .c_str());
}

core::HashNode* dv_near_miss_advice() {
  if (!args_exactly("near-miss-advice", 2)) return core::add_symbol("");
  return core::add_symbol(advice_lines(near_miss_advice(text_arg(1), text_arg(2))).c_str());
}

// Joins any number of arguments with no blank between them, so the caller must write the blanks.
// They are wrapped after joining, so a line break need not fall where an argument ends.
core::HashNode* dv_advice() {
  std::string text;
  for (int n = 1; n <= core::num_args(); ++n) {
    core::Value v{};
    if (core::runknown(n, &v) == nullptr) continue;
    // The word crlf forces a new line, whereas the string "crlf" is kept as text.
    if (v.type == core::kWord && std::string_view(core::symbol_text(v.value.symbol)) == "crlf") {
      text += '\n';
    } else if (v.type == core::kNumber) {
      text += core::format_number(v.value.number);
    } else if (v.type == core::kString || v.type == core::kWord) {
      text += core::symbol_text(v.value.symbol);
    }
  }
  return core::add_symbol(advice_lines(text).c_str());
}

}  // namespace dorva::knowledge
