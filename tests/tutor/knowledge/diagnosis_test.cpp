/*
 * Checks, with tables of examples, the steps that turn a mismatch between a typed token and the
 * expected one into advice for a student. Edit distance and the near-miss test decide whether the
 * typed text is a slip; the wording functions then name the kind of token wanted or say how to
 * mend the one typed, and a last step wraps the text for a message box. The tests share no state,
 * and their loops use EXPECT, so a failing row does not hide the rows after it.
 */
#include "tutor/knowledge/diagnosis.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace dorva::knowledge {
namespace {

// Two exchanged neighbours cost one edit: pritnout becomes printout by swapping t and n, where
// replacing letters one by one would cost 2. Against an empty word the cost is the other's length,
// 3 for abc.
TEST(Diagnosis, EditDistanceCountsSwapsOfNeighboursAsOneEdit) {
  struct Case {
    const char* a;
    const char* b;
    int edits;
  } const cases[] = {
      {"defrule", "defrule", 0}, {"defrul", "defrule", 1}, {"asert", "assert", 1},
      {"pritnout", "printout", 1}, {"", "abc", 3}, {"rain", "cold", 4}, {"=>", "->", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.edits) << c.a << " " << c.b;
}

// Distance alone does not decide. cat and bat are one edit apart and near; on and in are also one
// edit apart but count as different words. go is nine edits from go-at-green and yet near, as its
// first part, while g is not. 2,8 is near 2.8, but 2,9 also changes a digit and is another number.
// An exact match is no near miss.
TEST(Diagnosis, NearMissesOfWordsButNotOtherWords) {
  struct Case {
    const char* typed;
    const char* expected;
    bool near;
  } const cases[] = {
      {"defrul", "defrule", true},     {"asert", "assert", true},     {"printot", "printout", true},
      {"CRLF", "crlf", true},          {"->", "=>", true},            {"=", "=>", true},
      {"pupils", "pupil", true},       {"dublin", "Dublin", true},    {"\"dublin\"", "\"Dublin\"", true},
      {"Defrule", "defrule", true},    {"defrule", "defrule", false}, {"t", "x", false},
      {"cat", "bat", true},            {"on", "in", false},           {"13", "12", false},
      {"rain", "cold", false},         {"(", ")", false},             {"rain", "\"rain\"", false},
      {"ab", "*literal*", false},      {"?nmae", "?name", true},      {"?x", "?y", false},
      {"?colr", "?colour", true},      {"go", "go-at-green", true},   {"go-at", "go-at-green", true},
      {"g", "go-at-green", false},     {"2,8", "2.8", true},           {"2,9", "2.8", false},      {"colour", "?colour", false},  {"$?rest", "?rest", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(near_miss(c.typed, c.expected), c.near) << c.typed << " for " << c.expected;
  }
}

// The neighbours matter as much as the text: ( has four descriptions here, chosen by what stands
// before and after it. Words of the language, such as not or crlf, are named outright, while
// go-at-green is only called the rule's name.
TEST(Diagnosis, CourseWordsNameWhatBelongsWithoutTheTasksWords) {
  struct Case {
    const char* text;
    int type;
    const char* prev;
    const char* next;
    const char* words;
  } const cases[] = {
      {"(", 0, "", "defrule", "a ( that begins the rule"},
      {"(", 0, "?x", "+", "a call such as (+ ?i 1), which begins with a ("},
      {"(", 0, "=>", "assert", "a ( that begins a call of a function"},
      {"(", 0, "", "light", "a ( that begins a fact or a pattern"},
      {"go-at-green", 0, "defrule", "(", "the rule's name"},
      {"light", 0, "(", "green", "the relation's name, a word"},
      {"assert", 0, "(", "(", "the name of the function"},
      {"not", 0, "(", "(", "the word not"},
      {"declare", 0, "(", "(", "the word declare"},
      {"12", 0, "age", ")", "a number"},
      {"crlf", 0, "?x", ")", "crlf, which ends the line"},
      {"=>", 0, "=>", "=>", "the arrow =>, which ends the conditions"},
      {"\"Hello\"", 1, "t", "crlf", "a string, in double quotes"},
      {"?name", 5, "dog", ")", "a variable, a name that begins with ?"},
      {"*literal*", 0, "animal", ")", "a word or a number of your own"},
      {"red", 0, "light", ")", "a word"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(course_words(c.text, c.type, c.prev, c.next), c.words) << c.text;
  }
  // Where the student typed a token of the very kind named, the one expected is another of it:
  // "ann comes later in this statement: first a word" would ask for what was typed.
  struct Typed {
    const char* text;
    int type;
    const char* prev;
    const char* typed;
    const char* words;
  } const typed[] = {
      {"bob", 0, "cy", "ann", "another word"},
      {"12", 0, "age", "7", "another number"},
      {"\"Hello\"", 1, "t", "\"Bye\"", "another string"},
      {"?name", 5, "dog", "?doctor", "another variable"},
      {"bob", 0, "cy", "\"ann\"", "a word"},
      {"12", 0, "age", "twelve", "a number"},
      {"go-at-green", 0, "defrule", "stop", "the rule's name"},
  };
  for (const Typed& c : typed) {
    EXPECT_EQ(course_words(c.text, c.type, c.prev, ")", c.typed), c.words) << c.typed;
  }
}

// These pairs differ in kind, not spelling. The advice repeats the expected word only where the
// student already had it: "rain" in quotes for rain is told to write rain, but "snow" for rain
// just hears that a word comes here. For *literal* the word suggested is the student's own, x.
TEST(Diagnosis, KindAdviceSaysHowToMend) {
  struct Case {
    const char* typed;
    const char* expected;
    int type;
    const char* prev;
    const char* next;
    const char* advice;
  } const cases[] = {
      {"\"rain\"", "rain", 0, "weather", "cold", "Write the word without quotes: rain."},
      {"\"12\"", "12", 0, "age", ")", "A number has no quotes: write 12."},
      {"\"x\"", "*literal*", 0, "animal", ")", "Write the word without quotes: x."},
      {"\"snow\"", "rain", 0, "weather", "cold", "Here comes a word, written without quotes."},
      {"Hello", "\"Hello\"", 1, "t", "crlf",
       "A string is expected here: put the text in double quotes, \"like this\"."},
      {"name", "?name", 5, "dog", ")", "A variable begins with ?: write ?name."},
      {"$?rest", "?rest", 5, "a", ")", "Here comes a single-field variable: ?rest, without the $."},
      {"?x", "(", 0, "", "+", "A ( is expected here: a call such as (+ ?i 1), which begins with a (."},
      {"action", "(", 0, "assert", "action", "A ( comes first: (action ... has its own parentheses."},
      {"(", "go-at-green", 0, "defrule", "(", "Here comes the rule's name, not a (."},
      {"?x", "t", 0, "printout", "?x", "Here comes the logical name t (the screen), not a variable."},
      {"five", "*number*", 0, "", "", "Here comes a number, such as 7, not a word."},
      {"\"5\"", "*number*", 0, "", "", "A number has no quotes: write 5."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_advice(c.typed, c.expected, c.type, c.prev, c.next), c.advice) << c.typed;
  }
}

// A wrong letter case gets one of two messages: Dublin is spelt as the problem has it, crlf as the
// language has it.
TEST(Diagnosis, NearMissAdviceTellsLetterCaseApart) {
  EXPECT_EQ(near_miss_advice("defrul", "defrule"), "Did you mean defrule?");
  EXPECT_EQ(near_miss_advice("dublin", "Dublin"), "Capitals count: write Dublin as the problem has it.");
  EXPECT_EQ(near_miss_advice("go", "go-at-green"),
            "A name is one word: its parts are joined with -, not with blanks.");
  EXPECT_EQ(near_miss_advice("2,8", "2.8"),
            "A number is written with a point, not a comma: 2.8.");
  EXPECT_EQ(near_miss_advice("CRLF", "crlf"), "Capitals count: the language writes crlf in lower case.");
}

TEST(Diagnosis, AdviceLinesFitTheMessageBox) {
  const std::string text =
      "?kid is in no pattern, so it has no value. The value of this field is ?child, the "
      "variable of (child ...).\nA second paragraph.";
  const std::string lines = advice_lines(text);
  std::istringstream in(lines);
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    EXPECT_LE(static_cast<int>(line.size()), kAdviceWidth) << line;
    // Searching backwards from position 0 can match only at the start, so this demands a leading
    // blank, which counts towards the width above.
    EXPECT_EQ(line.rfind(" ", 0), 0u) << line;
  }
  // The next check finds the second paragraph whole on its own line, so three lines in all mean
  // that the first paragraph was wrapped.
  EXPECT_GE(count, 3);
  EXPECT_NE(lines.find("\n A second paragraph."), std::string::npos) << lines;
}

}  // namespace
}  // namespace dorva::knowledge
