// The answer model of a problem, as the tutor's rules use it, derived from its lesson source.
//
// A problem's answer is a list of levels (the statements the student types), each a list of
// tokens cut by the tutor's token reader. Every number of the tutor's problem file is counted
// here: level identifiers and their order, positions, the last position of each level, token
// identifiers (one per distinct literal or variable of a group, one per occurrence of a wildcard
// or a placeholder, one per token of a combination or a follower), groups (one per rule, one per
// deffacts, one shared by the facts and calls typed on their own), fields, and the lines of the
// user window on which the display texts are keyed. Everything the tutor would run into is
// checked on the way and reported as diagnostics; a problem with diagnostics must not be written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/sandbox.h"
#include "tools/lesson/lesson_source.h"

namespace dorva::tools {

// Limits that come from the tutor's 80-column screen.
inline constexpr std::size_t kTextColumns = 72;           // a lesson text line, behind its margin
inline constexpr std::size_t kCardColumns = 74;           // a reference card line, in its box
inline constexpr std::size_t kAdviceColumns = 77;         // a line of a foreseen error's advice
inline constexpr std::size_t kPrintedColumns = 74;        // printed text on a user window line
inline constexpr std::size_t kTypedColumns = 65;          // a typed line, leaving room for spacing
inline constexpr std::size_t kLongestExpectedToken = 37;  // its suggestion box fits the screen
inline constexpr int kDefaultWindow = 12;
inline constexpr int kSmallestWindow = 5;
inline constexpr int kLargestWindow = 15;  // larger leaves no user window on 25 lines

enum class TextMode { kHold, kScroll, kPrompt };

// A program a lesson text shows and says what it prints.
struct Example {
  int line = 0;         // the @example line
  std::string program;  // on its source lines, for messages
  std::string input;
  std::vector<std::string> prints;
  int prints_line = 0;
};

struct LessonText {
  std::string entry;  // the entry name in the problem's text file
  int line = 0;
  std::vector<std::string> lines;  // as shown, margin included, no trailing blanks
  std::vector<Example> examples;
};

struct TextUse {
  int level = 0;  // level identifier
  std::string entry;
  TextMode mode = TextMode::kHold;
  int order = 0;  // 1 and 2 for a held pair, 0 otherwise
  int line = 0;
};

struct Token {
  std::string text;  // as typed; "*literal*", "*string*", "*number*" for any one of the student's
  int type = 0;
  std::size_t start = 0;  // in the level's text
  std::size_t end = 0;
  std::vector<int> ids;  // its own first, then the others of a combination
  std::string field;
  int variable = -1;  // index in Problem::variables
  bool combination = false;
};

struct Level {
  int id = 0;  // identifier; levels are typed in the order of their identifiers
  int line = 0;
  int window_line = 0;  // the user window line it is typed on
  int group = 0;        // index in Problem::groups
  std::string text;     // what the student types
  std::vector<Token> tokens;
  bool needs_blank = false;  // its last token is completed by a following blank
  bool complete = false;     // its parentheses balance
};

struct Variable {
  std::string name;  // "?x" or "$?x"
  int type = 5;
  int group = 0;
  int id = 0;
  bool kept = false;  // the student must use this name
  int first_level = 0;
  int first_position = 0;
  int occurrences = 0;
};

struct Expert {
  int group = 0;
  int uses = 0;
  int id = 0;
  int type = 0;
  std::string text;
};

enum class WrongKind { kLiteral, kAnyVariable, kVariable };

struct Foreseen {
  int line = 0;
  int level = 0;
  int position = -1;  // -1: anywhere in the level
  WrongKind kind = WrongKind::kLiteral;
  std::string wrong;  // as the student types it (a variable: the problem's name for it)
  int variable_id = 0;
  std::string weakness;
  std::vector<std::string> advice;
};

struct Related {
  int used_level = 0;
  int used_id = 0;
  int level = 0;
  int id = 0;
};

struct Display {
  bool at_end = false;  // display-at-end (else display-at-beginning)
  int line = 0;
  int lines_before = 0;
  int spaces_before = 0;
  std::vector<std::string> text;
  int lines_after = 0;
  int spaces_after = 0;
};

// What the answer is run with, and what the run must print and leave (the `run` item).
struct RunSection {
  int line = 0;
  std::string facts;                // facts or deffacts, on their source lines
  std::vector<std::string> prints;  // the output, as compared
  int prints_line = 0;
  std::vector<std::string> leaves;  // facts that must be in working memory at the end
  int leaves_line = 0;
  std::vector<io::RunFile> files;  // made in the run's directory before it starts (@file)
};

struct Problem {
  std::string file;
  int lesson = 0;
  std::string name;
  int line = 0;
  int number = 0;  // given by the course
  bool extra = false;
  std::string weakness;
  std::string kind;  // "predict", "debug", "compose", or empty
  int window = kDefaultWindow;
  std::vector<std::string> groups;
  std::vector<Level> levels;
  std::vector<Expert> experts;
  std::vector<Variable> variables;
  std::vector<std::vector<int>> interchangeable;
  std::vector<Related> related;
  std::vector<Foreseen> errors;
  std::vector<LessonText> texts;
  std::vector<TextUse> text_uses;
  std::vector<Display> displays;
  // The whole answer (typed and shown lines) on its source lines, closed at the end.
  std::string program;
  bool whole_program = false;  // only deffacts and rules
  bool holds_rule = false;     // a defrule of the answer's own
  std::optional<RunSection> run;
};

// Builds a problem's model. `lesson_window` is the lesson's default size (0 for none).
Problem build_problem(const std::string& file, int lesson, int lesson_window,
                      const ProblemSource& source, Diagnostics& diagnostics);

// A text body as shown (margin, directives), with its examples; used for the introduction too.
// What the student presses after a text: ENTER for what comes next, ENTER to open the answer
// window, or nothing (the tutor reads on). `close_text` adds the closing line that says so to a
// text whose last sentence does not name ENTER; it returns why the text cannot be closed so
// (it asks for ENTER where no key is awaited, or says ENTER starts the typing where it shows
// the next text), with the text unchanged.
enum class TextClosing { kNone, kGoOn, kStartTyping };
std::optional<std::string> close_text(LessonText& text, TextClosing closing);

LessonText build_text(const std::string& file, int line, std::string entry, const Body& body,
                      Diagnostics& diagnostics);

}  // namespace dorva::tools
