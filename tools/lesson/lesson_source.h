// Reading a lesson source: its lines, header, problems and items.
//
// A lesson source (lessons/README.md) is line-oriented and shown by indentation: a header at
// the left margin (`introduction`, or `lesson N: TITLE`), `window N` and `problem NAME ...`
// lines at the margin, a `summary` at the margin with the lesson's reference card indented under
// it, the items of a problem indented under it (`text`, `answer`, `error`,
// `window`, `keep`, `run`), and the body of an item indented deeper than the item. This module only
// finds that structure; what the items mean is the lesson model's affair.
//
// Nothing in a source can make the reader fail: every byte sequence gives a (possibly empty)
// structure, and what is wrong is reported as FILE:LINE diagnostics. Lines hold printable
// ASCII only; a tab or any other byte is reported and read as a blank.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorva::tools {

struct Diagnostic {
  std::string file;
  int line = 0;
  std::string message;
};

// Findings of the checks, reported together at the end, in file and line order.
class Diagnostics {
 public:
  void add(const std::string& file, int line, std::string message);
  bool empty() const { return list_.empty(); }
  std::size_t size() const { return list_.size(); }
  // "FILE:LINE: message" lines (just "FILE: message" for line 0), sorted, without repeats.
  std::vector<std::string> lines() const;

 private:
  std::vector<Diagnostic> list_;
  std::vector<std::string> file_order_;
};

struct SourceLine {
  int number = 0;
  std::string text;
};

// The lines indented deeper than an item. Blank lines between them are kept; blank lines at the
// end are not.
struct Body {
  std::vector<SourceLine> lines;
  bool empty() const { return lines.empty(); }
};

// The indentation common to the body's non-blank lines (npos for a body without any).
std::size_t common_indentation(const Body& body);
// The body's lines with `margin` columns of indentation removed (at most what a line has), and
// with the indentation common to its non-blank lines when no margin is given.
std::vector<SourceLine> dedent(const Body& body, std::size_t margin);
std::vector<SourceLine> dedent(const Body& body);

std::size_t indentation(std::string_view line);
std::string_view trim(std::string_view text);

enum class ItemKind { kText, kAnswer, kError, kWindow, kKeep, kRun };

struct Item {
  ItemKind kind = ItemKind::kText;
  int line = 0;
  std::string head;  // the item line after its keyword, trimmed
  Body body;
};

struct ProblemSource {
  std::string name;
  int line = 0;
  bool extra = false;
  std::string weakness;  // the weakness an extra problem trains
  std::string kind;      // "predict", "debug", "compose", or empty for an ordinary problem
  std::vector<Item> items;
};

struct LessonSource {
  std::string file;
  bool introduction = false;
  bool has_header = false;
  int number = 0;  // the lesson's number, 1 to 10 (0 for the introduction)
  int line = 0;    // the header's line
  int window = 0;  // the lesson's default system window size, 0 when not given
  int window_line = 0;
  Body text;  // the introduction's text
  Body summary;  // the lesson's reference card (`summary` at the margin), as written
  int summary_line = 0;
  std::vector<ProblemSource> problems;
};

// Reads one source. What is wrong goes to `diagnostics`; the result holds what could be read.
LessonSource read_lesson_source(const std::string& file, std::string_view bytes,
                                Diagnostics& diagnostics);

// The title the lesson menu gives lesson `number` (1 to 10), as "JUST THE FACTS"; empty for
// any other number.
std::string_view lesson_menu_title(int number);

// Words as the lesson sources use them: a problem or text name, a weakness.
bool is_name_word(std::string_view word);

// A whole number in `text` (blanks around allowed), or false.
bool parse_integer(std::string_view text, int& value);

}  // namespace dorva::tools
